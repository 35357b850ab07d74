// The formula picture (IDB_FORMULA): the model y = a·exp{−(x − c)²/(2b²)} + d in black on
// white, the exponent written as a fraction, inside a red border, in exactly three
// colours. At scale 1 it is the 168 × 48 picture of the resources (kurvalin-make-pictures
// writes it); at a larger whole scale the same design is drawn with that many device
// pixels per pixel, border included, for high-DPI screens.
//
// The formula is typeset with QPainter in DejaVu Math TeX Gyre (Debian's
// fonts-dejavu-extra), its braces drawn by hand; the grey edges of the glyphs are then
// forced to pure black or pure white, and the ink is centred inside the border.
#pragma once

#include <QImage>

// A null image when the formula does not fit its border (a font other than the one
// designed for).
QImage DrawFormulaPicture(int scale);

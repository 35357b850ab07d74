// A small checker of the SVG documents that SvgCanvas writes.
//
// It reads the document as XML of the narrow kind the canvas promises: the XML
// declaration, one <svg> root in the SVG namespace whose width, height and viewBox are
// the canvas's size, and inside it only empty <rect>, <ellipse> and <path> elements.
// Tags must balance, attributes are name="value" pairs, each named once; every numeric
// attribute is a finite number, colours are #rrggbb, a path's data is moves and lines
// to finite coordinates, starting with a move. Widths and heights of rectangles are
// positive, radii not negative, stroke widths at least one pixel.
#pragma once

#include <string>
#include <string_view>

struct SvgSummary {
    int rects = 0;
    int ellipses = 0;
    int paths = 0;
    int curvePaths = 0;  // paths in the curve's red
};

// Empty when the document is sound; else what is wrong with it. Counts the elements
// into `summary`.
std::string CheckSvg(std::string_view document, int width, int height, SvgSummary& summary);

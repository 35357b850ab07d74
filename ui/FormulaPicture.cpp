#include "FormulaPicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <vector>

namespace {

constexpr int kFormulaWidth = 168;
constexpr int kFormulaHeight = 48;
// Anti-aliased glyphs forced to black where their grey is darker than this: the strokes
// come out whole and as heavy as the font means them, which glyphs rendered without
// anti-aliasing at these sizes are not.
constexpr int kInkThreshold = 180;

// DejaVu Math TeX Gyre: its mathematical italic letters (U+1D44E ...) are the variables,
// its upright glyphs the digits, operators and "exp".
QFont MathFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Math TeX Gyre"));
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// A variable in mathematical italic, from its Latin letter (not 'h', whose italic form
// lies elsewhere in Unicode).
QString Italic(char letter)
{
    const char32_t code = U'\U0001D44E' + static_cast<char32_t>(letter - 'a');
    return QString::fromUcs4(&code, 1);
}

// One piece of a line of the formula: a run of text in one font, raised by `rise`
// pixels, with extra space before and after it.
struct Piece {
    QString text;
    QFont font;
    int rise = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
};

using Line = std::vector<Piece>;

int Advance(const Piece& piece)
{
    return piece.spaceBefore + QFontMetrics(piece.font).horizontalAdvance(piece.text) +
           piece.spaceAfter;
}

int Width(const Line& line)
{
    int width = 0;
    for (const Piece& piece : line) width += Advance(piece);
    return width;
}

// The ink of a line drawn with its baseline at y = 0 and its left end at x = 0.
QRect Ink(const Line& line)
{
    QRect ink;
    int x = 0;
    for (const Piece& piece : line) {
        x += piece.spaceBefore;
        QRect r = QFontMetrics(piece.font).tightBoundingRect(piece.text);
        r.translate(x, -piece.rise);
        ink = ink.united(r);
        x += QFontMetrics(piece.font).horizontalAdvance(piece.text) + piece.spaceAfter;
    }
    return ink;
}

// Draws the line with its left end at x and its baseline at y; returns the x after it.
int DrawLine(QPainter& painter, const Line& line, int x, int y)
{
    for (const Piece& piece : line) {
        x += piece.spaceBefore;
        painter.setFont(piece.font);
        painter.drawText(x, y - piece.rise, piece.text);
        x += QFontMetrics(piece.font).horizontalAdvance(piece.text) + piece.spaceAfter;
    }
    return x;
}

// A curly brace two pixels thick between the rows top and bottom (inclusive), its
// point on the middle row: `open` draws "{", otherwise "}". It is kBraceWidth wide.
constexpr int kBraceWidth = 6;

void DrawBrace(QPainter& painter, int left, int top, int bottom, bool open)
{
    const int middle = (top + bottom) / 2;
    // Columns counted from the point's side: 0 is the point, 2 and 3 the stem,
    // 4 and 5 the ends of the hooks.
    auto pair = [&](int c, int y) {
        const int x = open ? left + c : left + kBraceWidth - 2 - c;
        painter.fillRect(x, y, 2, 1, Qt::black);
    };
    pair(4, top);
    pair(3, top + 1);
    for (int y = top + 2; y <= middle - 2; ++y) pair(2, y);
    pair(1, middle - 1);
    pair(0, middle);
    pair(1, middle + 1);
    for (int y = middle + 2; y <= bottom - 2; ++y) pair(2, y);
    pair(3, bottom - 1);
    pair(4, bottom);
}

}  // namespace

QImage DrawFormulaPicture(int scale)
{
    const QFont main = MathFont(14);
    const QFont part = MathFont(12);
    const QFont script = MathFont(9);

    const QString minus = QStringLiteral("\u2212");
    const Line before = {
        {Italic('y'), main, 0, 0, 2},           {QStringLiteral("="), main, 0, 0, 2},
        {Italic('a'), main, 0, 0, 0},           {QStringLiteral("\u00B7"), main, 0, 0, 0},
        {QStringLiteral("exp"), main, 0, 0, 0},
    };
    const Line sign = {{minus, main, 0, 0, 0}};
    const Line numerator = {
        {QStringLiteral("("), part, 0, 0, 0},
        {Italic('x'), part, 0, 0, 1},
        {minus, part, 0, 0, 1},
        {Italic('c'), part, 0, 0, 0},
        {QStringLiteral(")"), part, 0, 0, 0},
        {QStringLiteral("2"), script, 6, 0, 0},
    };
    const Line denominator = {
        {QStringLiteral("2"), part, 0, 0, 0},
        {Italic('b'), part, 0, 0, 0},
        {QStringLiteral("2"), script, 6, 0, 0},
    };
    const Line after = {
        {QStringLiteral("+"), main, 0, 1, 1},
        {Italic('d'), main, 0, 0, 0},
    };

    // Vertical, relative to the main baseline at y = 0: the fraction bar lies on the
    // height of the minus sign's stroke, with two blank rows between it and the ink of
    // the numerator above and of the denominator below.
    const QRect minusInk = QFontMetrics(main).tightBoundingRect(minus);
    const int barY = minusInk.top();
    const QRect numInk = Ink(numerator);
    const QRect denInk = Ink(denominator);
    const int numBaseline = barY - 3 - numInk.bottom();
    const int denBaseline = barY + 3 - denInk.top();
    const int fracWidth = std::max(Width(numerator), Width(denominator)) + 2;

    // The braces reach two rows beyond the fraction on either side.
    const int braceTop = numBaseline + numInk.top() - 2;
    const int braceBottom = denBaseline + denInk.bottom() + 2;
    const int gap = 1;  // between a brace and what it encloses

    // Typeset on a larger scratch image, origin (kMargin, kMargin + baseline) ...
    constexpr int kMargin = 64;
    const int s = std::max(1, scale);
    QImage scratch((kFormulaWidth + 2 * kMargin) * s, (kFormulaHeight + 2 * kMargin) * s,
                   QImage::Format_RGB32);
    scratch.fill(Qt::white);
    {
        QPainter painter(&scratch);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(Qt::black);
        // The design is in pixels of the 1× picture; a larger scale draws the same
        // design with more pixels.
        painter.scale(s, s);
        painter.translate(kMargin, kMargin + kFormulaHeight / 2);

        int x = DrawLine(painter, before, 0, 0) + 1;
        DrawBrace(painter, x, braceTop, braceBottom, true);
        x += kBraceWidth + gap;
        x = DrawLine(painter, sign, x, 0) + 1;
        painter.fillRect(x, barY, fracWidth, 1, Qt::black);
        DrawLine(painter, numerator, x + (fracWidth - Width(numerator)) / 2, numBaseline);
        DrawLine(painter, denominator, x + (fracWidth - Width(denominator)) / 2, denBaseline);
        x += fracWidth + gap;
        DrawBrace(painter, x, braceTop, braceBottom, false);
        x += kBraceWidth + 1;
        DrawLine(painter, after, x, 0);
    }

    // ... then forced to pure black or white and its ink centred inside the red border.
    auto ink = [&](int x, int y) {
        return scratch.valid(x, y) && qGray(scratch.pixel(x, y)) < kInkThreshold;
    };
    QRect box;
    for (int y = 0; y < scratch.height(); ++y) {
        for (int x = 0; x < scratch.width(); ++x) {
            if (ink(x, y)) box = box.united(QRect(x, y, 1, 1));
        }
    }
    // At least one white pixel between the ink and the border.
    const int width = kFormulaWidth * s, height = kFormulaHeight * s;
    if (box.width() > width - 4 * s || box.height() > height - 4 * s) return QImage();
    const int dx = box.left() - (width - box.width()) / 2;
    const int dy = box.top() - (height - box.height()) / 2;

    QImage out(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool border = x < s || y < s || x >= width - s || y >= height - s;
            QRgb color = ink(x + dx, y + dy) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            if (border) color = qRgb(255, 0, 0);
            out.setPixel(x, y, color);
        }
    }
    return out;
}

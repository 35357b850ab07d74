/*
 * Builds an SVG document from canvas calls. Lines collect into one open path, while rectangles,
 * ellipses and mapping changes write elements straight into the body. Consecutive LineTo calls
 * append to m_path. FlushPath turns it into a path element stroked with the current pen whenever
 * the pen changes, the mapping changes, a rectangle or ellipse is drawn, or Document is called.
 * Points are mapped to pixels as they are appended, but the stroke width is computed only at
 * flush. Flushing first keeps each path in the pen and mapping it was drawn with, and keeps the
 * elements in drawing order.
 */
#include "SvgCanvas.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void AppendNumber(std::string& out, double value)
{
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    // Trailing zeros say nothing: 12.50 → 12.5, 3.00 → 3.
    char* end = result.ptr;
    while (end[-1] == '0') --end;
    // Fixed format with two decimals always prints a point, so the zero loop stops there and never
    // removes integer zeros: 100.00 becomes 100.
    if (end[-1] == '.') --end;
    out.append(text, end);
}

void AppendInt(std::string& out, int value) { out += std::to_string(value); }

}  // namespace

SvgCanvas::SvgCanvas(int width, int height) : m_width(width), m_height(height) {}

// SVG coordinates name the pixel's centre, so one-pixel lines stay crisp.
double SvgCanvas::PixelX(int x) const { return m_mapping.PixelX(x) + 0.5; }
double SvgCanvas::PixelY(int y) const { return m_mapping.PixelY(y) + 0.5; }
// The pen's logical width as the mapping in force right now converts it, which is why a path is
// flushed before the mapping changes.
double SvgCanvas::PenPixels() const { return m_mapping.PenPixels(m_pen.width); }

void SvgCanvas::FlushPath()
{
    // With nothing drawn since the last flush, no empty path element is written.
    if (m_path.empty()) return;
    m_body += "<path d=\"";
    m_body += m_path;
    m_body += "\" fill=\"none\" stroke=\"" + ColorText(m_pen.color) + "\" stroke-width=\"";
    AppendNumber(m_body, PenPixels());
    m_body += "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
    m_path.clear();
    // The next LineTo must open a new subpath with M at the current position.
    m_pathAtCurrent = false;
}

void SvgCanvas::FillSolidRect(const PixelRect& rect, Rgb color)
{
    FlushPath();
    // An empty or inverted rectangle writes nothing. Its coordinates are pixels and bypass the
    // mapping.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    m_body += "<rect x=\"";
    AppendInt(m_body, rect.left);
    m_body += "\" y=\"";
    AppendInt(m_body, rect.top);
    m_body += "\" width=\"";
    AppendInt(m_body, rect.right - rect.left);
    m_body += "\" height=\"";
    AppendInt(m_body, rect.bottom - rect.top);
    m_body += "\" fill=\"" + ColorText(color) + "\"/>\n";
}

void SvgCanvas::SetWindowExt(int cx, int cy)
{
    // Path points already stored keep their pixels, but the stroke width would be taken from the
    // new mapping without this flush.
    FlushPath();
    m_mapping.SetWindowExt(cx, cy);
}

void SvgCanvas::SetViewportExt(int cx, int cy)
{
    FlushPath();
    m_mapping.SetViewportExt(cx, cy);
}

void SvgCanvas::SetViewportOrg(int x, int y)
{
    FlushPath();
    m_mapping.SetViewportOrg(x, y);
}

Pen SvgCanvas::SelectPen(const Pen& pen)
{
    Pen old = m_pen;
    // Selecting an equal pen keeps the path open, so reselecting the same pen still yields a
    // single path element.
    if (!(pen == m_pen)) FlushPath();
    m_pen = pen;
    return old;
}

Brush SvgCanvas::SelectBrush(const Brush& brush)
{
    Brush old = m_brush;
    m_brush = brush;
    return old;
}

void SvgCanvas::MoveTo(int x, int y)
{
    m_currentX = x;
    m_currentY = y;
    // Only the position changes. No path data is written until a LineTo follows, so a lone move
    // leaves no trace.
    m_pathAtCurrent = false;
}

void SvgCanvas::LineTo(int x, int y)
{
    // Consecutive lines of one pen share a path element; each move starts a subpath.
    if (!m_pathAtCurrent) {
        // The first subpath starts with "M", later ones with " M", inside the same d attribute.
        m_path += m_path.empty() ? "M" : " M";
        AppendNumber(m_path, PixelX(m_currentX));
        m_path += ' ';
        AppendNumber(m_path, PixelY(m_currentY));
    }
    m_path += " L";
    AppendNumber(m_path, PixelX(x));
    m_path += ' ';
    AppendNumber(m_path, PixelY(y));
    m_currentX = x;
    m_currentY = y;
    m_pathAtCurrent = true;
}

void SvgCanvas::Ellipse(int left, int top, int right, int bottom)
{
    // The lines drawn so far are written first, so they stay underneath the ellipse.
    FlushPath();
    const double x0 = PixelX(left), x1 = PixelX(right);
    const double y0 = PixelY(top), y1 = PixelY(bottom);
    m_body += "<ellipse cx=\"";
    AppendNumber(m_body, (x0 + x1) / 2);
    m_body += "\" cy=\"";
    AppendNumber(m_body, (y0 + y1) / 2);
    m_body += "\" rx=\"";
    // fabs keeps the radii positive when the mapping flips an axis and the mapped top lies below
    // the mapped bottom.
    AppendNumber(m_body, std::fabs(x1 - x0) / 2);
    m_body += "\" ry=\"";
    AppendNumber(m_body, std::fabs(y1 - y0) / 2);
    m_body += "\" fill=\"" + ColorText(m_brush.color) + "\" stroke=\"" + ColorText(m_pen.color) +
              "\" stroke-width=\"";
    AppendNumber(m_body, PenPixels());
    m_body += "\"/>\n";
}

void SvgCanvas::DrawPicture(int, int) {}

std::string SvgCanvas::Document()
{
    // The lines drawn last are flushed here. Width, height and viewBox match, so one user unit is
    // one pixel. Drawing after this call keeps appending to the same body.
    FlushPath();
    std::string doc;
    doc.reserve(m_body.size() + 256);
    doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    doc += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
    AppendInt(doc, m_width);
    doc += "\" height=\"";
    AppendInt(doc, m_height);
    doc += "\" viewBox=\"0 0 ";
    AppendInt(doc, m_width);
    doc += ' ';
    AppendInt(doc, m_height);
    doc += "\">\n";
    doc += m_body;
    doc += "</svg>\n";
    return doc;
}

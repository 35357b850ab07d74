#include "QtCanvas.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

QColor ToQColor(Rgb color) { return QColor(color.r, color.g, color.b); }

}  // namespace

QtCanvas::QtCanvas(QPainter& painter, int width, int height, const QImage* picture,
                   qreal devicePixelRatio)
    : m_painter(painter), m_width(width), m_height(height), m_picture(picture)
{
    m_painter.save();
    m_painter.resetTransform();
    // The painter's coordinates become the device's pixels.
    if (devicePixelRatio != 1.0) m_painter.scale(1.0 / devicePixelRatio, 1.0 / devicePixelRatio);
    // Pixels keep their exact colours: a one-pixel line is one row of the pen's colour.
    m_painter.setRenderHint(QPainter::Antialiasing, false);
}

QtCanvas::~QtCanvas() { m_painter.restore(); }

// QPainter's pixel (i, j) spans i .. i + 1 and j .. j + 1: a line through the centres
// covers exactly the pixels it passes, the same on both sides.
QPointF QtCanvas::Centre(int x, int y) const
{
    return QPointF(m_mapping.PixelX(x) + 0.5, m_mapping.PixelY(y) + 0.5);
}

double QtCanvas::PenPixels() const { return m_mapping.PenPixels(m_pen.width); }

void QtCanvas::FillSolidRect(const PixelRect& rect, Rgb color)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    m_painter.fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
                       ToQColor(color));
}

void QtCanvas::SetWindowExt(int cx, int cy) { m_mapping.SetWindowExt(cx, cy); }
void QtCanvas::SetViewportExt(int cx, int cy) { m_mapping.SetViewportExt(cx, cy); }
void QtCanvas::SetViewportOrg(int x, int y) { m_mapping.SetViewportOrg(x, y); }

Pen QtCanvas::SelectPen(const Pen& pen)
{
    Pen old = m_pen;
    m_pen = pen;
    return old;
}

Brush QtCanvas::SelectBrush(const Brush& brush)
{
    Brush old = m_brush;
    m_brush = brush;
    return old;
}

void QtCanvas::MoveTo(int x, int y)
{
    m_currentX = x;
    m_currentY = y;
}

void QtCanvas::LineTo(int x, int y)
{
    // The width follows the mapping, so the pen is made anew for every line.
    m_painter.setPen(
        QPen(ToQColor(m_pen.color), PenPixels(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Each segment gets round caps; consecutive segments thus meet as with round joins.
    m_painter.drawLine(QLineF(Centre(m_currentX, m_currentY), Centre(x, y)));
    m_currentX = x;
    m_currentY = y;
}

namespace {

// The pixels of row `row` whose centres lie inside the ellipse, filled with `color`.
void FillEllipseRow(QPainter& painter, int row, int width, const QPointF& centre, double rx,
                    double ry, const QColor& color)
{
    const double dy = (row + 0.5 - centre.y()) / ry;
    if (!(rx > 0 && ry > 0) || dy * dy > 1.0) return;
    const double half = rx * std::sqrt(1.0 - dy * dy);
    const double first = std::max(std::ceil(centre.x() - half - 0.5), 0.0);
    const double last = std::min(std::floor(centre.x() + half - 0.5), width - 1.0);
    if (first > last) return;
    painter.fillRect(QRect(static_cast<int>(first), row, static_cast<int>(last - first) + 1, 1),
                     color);
}

}  // namespace

// The outline is the band of the pen's width centred on the ellipse: the ellipse grown by
// half the pen in the pen's colour, then the ellipse shrunk by half the pen in the brush's.
// Both are filled as paths, which keeps a disc of a pixel or two solid; QPainter's own
// drawEllipse without anti-aliasing leaves such small ones hollow.
void QtCanvas::Ellipse(int left, int top, int right, int bottom)
{
    const QPointF a = Centre(left, top), b = Centre(right, bottom);
    const QPointF centre = (a + b) / 2.0;
    const double rx = std::fabs(b.x() - a.x()) / 2.0;
    const double ry = std::fabs(b.y() - a.y()) / 2.0;
    const double halfPen = PenPixels() / 2.0;
    const double reachX = rx + halfPen, reachY = ry + halfPen;

    // Nothing of it on the surface.
    if (centre.x() + reachX < 0 || centre.x() - reachX > m_width || centre.y() + reachY < 0 ||
        centre.y() - reachY > m_height) {
        return;
    }
    // Larger than the surface: a picture of it would be larger still, and paths that
    // large are drawn with visible error. Only the rows of the surface are filled, each
    // with the span that the pixel centres of the ellipse cover.
    if (reachX > m_width || reachY > m_height) {
        const bool filled = rx > halfPen && ry > halfPen;
        for (int row = 0; row < m_height; ++row) {
            FillEllipseRow(m_painter, row, m_width, centre, reachX, reachY, ToQColor(m_pen.color));
            if (filled) {
                FillEllipseRow(m_painter, row, m_width, centre, rx - halfPen, ry - halfPen,
                               ToQColor(m_brush.color));
            }
        }
        return;
    }

    const double wholeX = std::floor(centre.x()), wholeY = std::floor(centre.y());
    const double fracX = centre.x() - wholeX, fracY = centre.y() - wholeY;

    Stamp& s = m_stamp;
    if (!(s.image && s.rx == rx && s.ry == ry && s.halfPen == halfPen && s.fracX == fracX &&
          s.fracY == fracY && s.penColor == m_pen.color && s.brushColor == m_brush.color)) {
        const int marginX = static_cast<int>(std::ceil(reachX)) + 2;
        const int marginY = static_cast<int>(std::ceil(reachY)) + 2;
        s = Stamp{rx,
                  ry,
                  halfPen,
                  fracX,
                  fracY,
                  m_pen.color,
                  m_brush.color,
                  QPoint(marginX, marginY),
                  std::make_unique<QImage>(2 * marginX + 1, 2 * marginY + 1,
                                           QImage::Format_ARGB32_Premultiplied)};
        s.image->fill(Qt::transparent);
        QPainter stamp(s.image.get());
        stamp.setRenderHint(QPainter::Antialiasing, false);
        const QPointF at(marginX + fracX, marginY + fracY);
        QPainterPath outer;
        outer.addEllipse(at, reachX, reachY);
        stamp.fillPath(outer, ToQColor(m_pen.color));
        if (rx > halfPen && ry > halfPen) {
            QPainterPath inner;
            inner.addEllipse(at, rx - halfPen, ry - halfPen);
            stamp.fillPath(inner, ToQColor(m_brush.color));
        }
    }
    m_painter.drawImage(QPoint(static_cast<int>(wholeX), static_cast<int>(wholeY)) - s.origin,
                        *s.image);
}

void QtCanvas::DrawPicture(int x, int y)
{
    if (m_picture == nullptr) return;
    m_painter.drawImage(QPoint(x, y), *m_picture);
}

// QtCanvas: the graph's canvas on a QPainter, for the window's graph area and its formula
// picture.
//
// Coordinates handed to the painter are the client's pixels: while the canvas lives the
// painter's own transform is set aside, and the painter's state comes back as it was when
// the canvas is destroyed. A logical point lands on the pixel
// (orgX + X·viewportX/windowX, orgY + Y·viewportY/windowY), rounded to the nearest, and is
// drawn at that pixel's centre, without anti-aliasing, so that lines and discs keep their
// exact colours. Rectangles are filled in whole pixels whatever the mapping. Pens keep
// their width in logical units, scaled as the x axis is and rounded to whole pixels,
// never thinner than one pixel, with round caps and joins; ellipses are filled with the
// current brush and outlined with the current pen. The picture, if one was given, is
// copied unscaled and whole, even where it reaches beyond width × height. An ellipse of
// any size costs no more memory than the surface: one larger than the surface is painted
// row by row, only where it lies on the surface.
#pragma once

#include "Canvas.h"
#include "DeviceMapping.h"

#include <QPoint>
#include <QtGlobal>
#include <memory>

class QImage;
class QPainter;
class QPointF;

class QtCanvas : public Canvas {
public:
    // `painter` is active on the widget or image; `picture`, if any, must outlive the
    // canvas. On a device of `devicePixelRatio` device pixels per pixel (a high-DPI
    // screen), width and height count device pixels and the drawing uses them all.
    QtCanvas(QPainter& painter, int width, int height, const QImage* picture = nullptr,
             qreal devicePixelRatio = 1.0);
    ~QtCanvas() override;

    QtCanvas(const QtCanvas&) = delete;
    QtCanvas& operator=(const QtCanvas&) = delete;

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void FillSolidRect(const PixelRect& rect, Rgb color) override;
    void SetWindowExt(int cx, int cy) override;
    void SetViewportExt(int cx, int cy) override;
    void SetViewportOrg(int x, int y) override;
    Pen SelectPen(const Pen& pen) override;
    Brush SelectBrush(const Brush& brush) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void DrawPicture(int x, int y) override;

private:
    // That pixel's centre, in the painter's coordinates.
    QPointF Centre(int x, int y) const;
    double PenPixels() const;

    QPainter& m_painter;
    int m_width;
    int m_height;
    const QImage* m_picture;
    DeviceMapping m_mapping;
    Pen m_pen;
    Brush m_brush;
    int m_currentX = 0, m_currentY = 0;

    // The last ellipse as a picture: the points of a graph are thousands of equal discs,
    // which are copied instead of filled anew. Rasterising is the same at every whole
    // pixel offset, so the copy has exactly the pixels a fill there would have.
    struct Stamp {
        double rx = -1, ry = -1, halfPen = -1, fracX = -1, fracY = -1;
        Rgb penColor, brushColor;
        QPoint origin;  // the image pixel on which the centre's whole part falls
        std::unique_ptr<QImage> image;
    };
    Stamp m_stamp;
};

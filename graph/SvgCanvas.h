// SvgCanvas: the graph surface as an SVG 1.1 document of width × height pixels.
//
// A logical point lands where the window puts it: on the pixel
// (orgX + X·viewportX/windowX, orgY + Y·viewportY/windowY), rounded to the nearest, at
// that pixel's centre. Pens keep their width in logical units (scaled as the x axis is,
// in whole pixels), never thinner than one pixel, with round caps and joins; ellipses are filled
// with the current brush and outlined with the current pen. The document holds no text, and the
// formula picture belongs to another surface, so DrawPicture leaves no trace here.
#pragma once

#include "Canvas.h"
#include "DeviceMapping.h"

#include <string>

class SvgCanvas : public Canvas {
public:
    SvgCanvas(int width, int height);

    // The complete document, closing any open path.
    std::string Document();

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
    double PixelX(int x) const;
    double PixelY(int y) const;
    double PenPixels() const;
    void FlushPath();

    int m_width;
    int m_height;
    DeviceMapping m_mapping;
    Pen m_pen;
    Brush m_brush;
    int m_currentX = 0, m_currentY = 0;
    bool m_pathAtCurrent = false;  // the open path already ends at the current position
    std::string m_path;            // the open path's data, drawn with m_pen
    std::string m_body;
};

// NullCanvas: a canvas that draws nothing, for the surface a drawing does not paint
// this time (the window paints its graph and its formula picture one widget at a time).
#pragma once

#include "Canvas.h"

class NullCanvas : public Canvas {
public:
    NullCanvas(int width, int height) : m_width(width), m_height(height) {}

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void FillSolidRect(const PixelRect&, Rgb) override {}
    void SetWindowExt(int, int) override {}
    void SetViewportExt(int, int) override {}
    void SetViewportOrg(int, int) override {}
    Pen SelectPen(const Pen& pen) override
    {
        Pen old = m_pen;
        m_pen = pen;
        return old;
    }
    Brush SelectBrush(const Brush& brush) override
    {
        Brush old = m_brush;
        m_brush = brush;
        return old;
    }
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void Ellipse(int, int, int, int) override {}
    void DrawPicture(int, int) override {}

private:
    int m_width;
    int m_height;
    Pen m_pen;
    Brush m_brush;
};

// Canvas: the drawing surface that the plotter draws onto.
//
// It offers what a drawing of the graph needs and nothing more: filling a rectangle in
// pixels, the anisotropic mapping from logical units to pixels, solid pens and brushes
// selected into the surface, moves, lines, ellipses, and copying the formula picture
// unscaled to a pixel position. Whoever supplies a canvas also supplies the picture.
//
// Implementations: RecordingCanvas (tests), SvgCanvas (files), and the window's canvas.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// The colour as "#rrggbb", as the SVG file and the recorded commands write it.
inline std::string ColorText(Rgb color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.r, color.g, color.b);
    return text;
}

// Pixels left <= x < right, top <= y < bottom; (0, 0) is the top-left client pixel.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PixelRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// A solid pen; its width is in logical units (0: the thinnest line the surface draws).
struct Pen {
    int width = 0;
    Rgb color;
    bool operator==(const Pen& o) const { return width == o.width && color == o.color; }
};

// A solid fill.
struct Brush {
    Rgb color{255, 255, 255};
    bool operator==(const Brush& o) const { return color == o.color; }
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // The client area in pixels: width and height.
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Fills the pixels of the rectangle, whatever pen, brush or mapping is current.
    virtual void FillSolidRect(const PixelRect& rect, Rgb color) = 0;

    // The anisotropic mapping: a logical point (X, Y) falls on the pixel
    // (orgX + X·viewportX/windowX, orgY + Y·viewportY/windowY); a negative viewport
    // extent makes that axis grow the other way.
    virtual void SetWindowExt(int cx, int cy) = 0;
    virtual void SetViewportExt(int cx, int cy) = 0;
    virtual void SetViewportOrg(int x, int y) = 0;

    // Make the pen or brush current; return the one it replaces.
    virtual Pen SelectPen(const Pen& pen) = 0;
    virtual Brush SelectBrush(const Brush& brush) = 0;

    // In logical units.
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;

    // Copies the formula picture, unscaled, with its top-left corner at pixel (x, y).
    virtual void DrawPicture(int x, int y) = 0;
};

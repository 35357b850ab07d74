// DeviceMapping: the anisotropic mapping of a pixel surface, as the window's surfaces
// apply it, shared by the canvases that draw pixels (the window's and the SVG file's).
//
// A logical point (X, Y) falls on the pixel (orgX + X·viewportX/windowX,
// orgY + Y·viewportY/windowY), rounded to the nearest; a negative viewport extent makes
// that axis grow the other way. Pens keep their width in logical units, scaled as the x
// axis is, in whole pixels and never thinner than one.
#pragma once

#include <cmath>

struct DeviceMapping {
    int windowX = 1, windowY = 1;
    int viewportX = 1, viewportY = 1;
    int originX = 0, originY = 0;

    void SetWindowExt(int cx, int cy)
    {
        windowX = cx != 0 ? cx : 1;
        windowY = cy != 0 ? cy : 1;
    }
    void SetViewportExt(int cx, int cy)
    {
        viewportX = cx;
        viewportY = cy;
    }
    void SetViewportOrg(int x, int y)
    {
        originX = x;
        originY = y;
    }

    double PixelX(int x) const
    {
        return std::floor(originX + static_cast<double>(x) * viewportX / windowX + 0.5);
    }
    double PixelY(int y) const
    {
        return std::floor(originY + static_cast<double>(y) * viewportY / windowY + 0.5);
    }
    double PenPixels(int width) const
    {
        const double pixels = std::floor(
            std::fabs(static_cast<double>(width) * viewportX / windowX) + 0.5);
        return pixels < 1.0 ? 1.0 : pixels;
    }
};

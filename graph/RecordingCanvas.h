// RecordingCanvas: a canvas that draws nothing and records every command with its
// arguments, so that a test states what was drawn as a list. Commands are kept as
// plain values and turned into text lines ("LineTo 9700 300", "SelectPen 5 #000000")
// only when asked. It starts with the pen and brush a fresh surface holds: a thin
// black pen and a white brush.
#pragma once

#include "Canvas.h"

#include <string>
#include <vector>

class RecordingCanvas : public Canvas {
public:
    enum class Op {
        FillSolidRect,
        SetWindowExt,
        SetViewportExt,
        SetViewportOrg,
        SelectPen,
        SelectBrush,
        MoveTo,
        LineTo,
        Ellipse,
        DrawPicture,
    };

    struct Command {
        Op op;
        int args[4];  // as many as the operation takes; the rest 0
        Rgb color;    // FillSolidRect, SelectPen, SelectBrush
        std::string Text() const;
    };

    RecordingCanvas(int width, int height) : m_width(width), m_height(height) {}

    const std::vector<Command>& commands() const { return m_commands; }
    // Every command as its text line, in order.
    std::vector<std::string> Lines() const;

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
    void Record(Op op, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0, Rgb color = Rgb{})
    {
        m_commands.push_back(Command{op, {a0, a1, a2, a3}, color});
    }

    int m_width;
    int m_height;
    Pen m_pen;
    Brush m_brush;
    std::vector<Command> m_commands;
};

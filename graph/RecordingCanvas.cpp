/*
 * Records each canvas call as a Command value and turns commands into text lines only on request.
 * Each drawing method stores its operation with up to four integers and, for fills, pens and
 * brushes, a colour. Info tells Text how many of the four slots to print and whether to add the
 * colour, so the unused zero slots never appear. SelectPen and SelectBrush also swap the held pen
 * or brush and return the previous one, as a drawing surface would.
 */
#include "RecordingCanvas.h"

#include <cstdio>

namespace {

struct OpInfo {
    const char* name;
    int argCount;
    bool hasColor;
};

OpInfo Info(RecordingCanvas::Op op)
{
    using Op = RecordingCanvas::Op;
    switch (op) {
    case Op::FillSolidRect:
        return {"FillSolidRect", 4, true};
    case Op::SetWindowExt:
        return {"SetWindowExt", 2, false};
    case Op::SetViewportExt:
        return {"SetViewportExt", 2, false};
    case Op::SetViewportOrg:
        return {"SetViewportOrg", 2, false};
    case Op::SelectPen:
        // A pen prints one argument, its width, then its colour, e.g. "SelectPen 5 #000000".
        return {"SelectPen", 1, true};
    case Op::SelectBrush:
        // A brush prints only its colour; Record stores zeros in all four slots, and none of them
        // is printed.
        return {"SelectBrush", 0, true};
    case Op::MoveTo:
        return {"MoveTo", 2, false};
    case Op::LineTo:
        return {"LineTo", 2, false};
    case Op::Ellipse:
        return {"Ellipse", 4, false};
    case Op::DrawPicture:
        return {"DrawPicture", 2, false};
    }
    // Reached only when op holds a value outside the enumerators listed above.
    return {"?", 0, false};
}

}  // namespace

std::string RecordingCanvas::Command::Text() const
{
    const OpInfo info = Info(op);
    std::string line = info.name;
    // Only the first argCount slots are printed: Ellipse 10 20 30 40 shows all four, MoveTo only
    // two.
    for (int i = 0; i < info.argCount; ++i) line += " " + std::to_string(args[i]);
    if (info.hasColor) line += " " + ColorText(color);
    return line;
}

std::vector<std::string> RecordingCanvas::Lines() const
{
    std::vector<std::string> lines;
    lines.reserve(m_commands.size());
    for (const Command& command : m_commands) lines.push_back(command.Text());
    return lines;
}

void RecordingCanvas::FillSolidRect(const PixelRect& rect, Rgb color)
{
    Record(Op::FillSolidRect, rect.left, rect.top, rect.right, rect.bottom, color);
}

void RecordingCanvas::SetWindowExt(int cx, int cy) { Record(Op::SetWindowExt, cx, cy); }
void RecordingCanvas::SetViewportExt(int cx, int cy) { Record(Op::SetViewportExt, cx, cy); }
void RecordingCanvas::SetViewportOrg(int x, int y) { Record(Op::SetViewportOrg, x, y); }

Pen RecordingCanvas::SelectPen(const Pen& pen)
{
    Record(Op::SelectPen, pen.width, 0, 0, 0, pen.color);
    Pen old = m_pen;
    m_pen = pen;
    return old;
}

Brush RecordingCanvas::SelectBrush(const Brush& brush)
{
    Record(Op::SelectBrush, 0, 0, 0, 0, brush.color);
    Brush old = m_brush;
    m_brush = brush;
    return old;
}

void RecordingCanvas::MoveTo(int x, int y) { Record(Op::MoveTo, x, y); }
void RecordingCanvas::LineTo(int x, int y) { Record(Op::LineTo, x, y); }

void RecordingCanvas::Ellipse(int left, int top, int right, int bottom)
{
    Record(Op::Ellipse, left, top, right, bottom);
}

void RecordingCanvas::DrawPicture(int x, int y) { Record(Op::DrawPicture, x, y); }

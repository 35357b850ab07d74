// The widgets our templates need that Qt does not have as such.
//
// UpDownControl: the small pair of arrows beside its buddy edit. It is a control of its
// own, not a spin box: the buddy takes any text and the data exchange judges it. With
// the buddy-integer style the arrows write their position into the buddy as plain
// decimal text (never with a thousands separator, which the exchange would reject).
//
// TrackBar: a horizontal slider that reports the user's moves, not the program's own
// SetPos, as the dialog's horizontal-scroll notification.
//
// PaintSurface: a static control that the window paints into (the graph area and the
// formula picture's anchor).
//
// SunkenText: a sunken static text of several lines whose tabs stop every eight average
// character widths, as static texts expand them (the fit's progress text is aligned
// with tabs). Read-only, never takes the focus; its text can be selected and copied.
// FitColumns moves the tab stops past the widest first column a text will have and
// lets scroll bars appear when a text is larger than the box, so that every text shows
// whole with its columns apart. PaintNow paints the current text at once, while the
// program is still busy.
#pragma once

#include <QFrame>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

class UpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent);

    void SetBuddy(QLineEdit* buddy, bool setBuddyInt, bool arrowKeys);
    QLineEdit* buddy() const { return m_buddy; }

    void SetRange(int lower, int upper);
    void SetPos(int pos);
    // The position: the buddy's number when it holds one within the range.
    int GetPos() const;

    // One step up (+1) or down (−1), as an arrow click or key does.
    void Step(int direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
    QLineEdit* m_buddy = nullptr;
    bool m_setBuddyInt = false;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};

class TrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TrackBar(QWidget* parent);

    // Changes the position without a notification, as the program's own calls do.
    void SetPosQuietly(int pos);
    void SetRangeQuietly(int lower, int upper);

signals:
    // A move by the user (keys, mouse, thumb): the new position.
    void Scrolled(int pos);

private:
    bool m_quiet = false;
};

class PaintSurface : public QFrame {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&)>;

    explicit PaintSurface(QWidget* parent) : QFrame(parent) {}
    void SetPainter(Painter painter) { m_painter = std::move(painter); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter m_painter;
};

class SunkenText : public QPlainTextEdit {
    Q_OBJECT
public:
    SunkenText(QWidget* parent, int averageCharWidth);

    // Tab stops at least two average character widths past the widest of these texts,
    // kept on the grid of whole average widths; scroll bars as needed.
    void FitColumns(const QStringList& widestFirstCells);
    void PaintNow();

private:
    int m_averageCharWidth;
};

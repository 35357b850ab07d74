/*
 * Small Qt widgets: an arrow pair that steps a clamped integer and can write it into a buddy line
 * edit, a slider that signals only user moves, a frame painted by a supplied callback, and a
 * read-only text box with tab stops on a character-width grid. UpDownControl reads its position
 * back from the buddy's text when that holds an in-range integer, and takes the buddy's arrow keys
 * through an event filter.
 */
#include "Widgets.h"

#include "FrameworkStrings.h"
#include "NumberText.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    m_up->setAccessibleName(QString::fromUtf8(kUpArrowName));
    m_down->setAccessibleName(QString::fromUtf8(kDownArrowName));
    // Both buttons auto-repeat, so holding one calls Step once per repeated click.
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDownControl::resizeEvent(QResizeEvent*)
{
    // With an odd height the lower arrow gets the extra pixel: height 21 gives 10 and 11.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

void UpDownControl::SetBuddy(QLineEdit* buddy, bool setBuddyInt, bool arrowKeys)
{
    m_buddy = buddy;
    m_setBuddyInt = setBuddyInt;
    // Without arrowKeys no filter is installed, so the buddy keeps its own Up and Down handling.
    if (m_buddy != nullptr && arrowKeys) m_buddy->installEventFilter(this);
}

void UpDownControl::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
}

void UpDownControl::SetPos(int pos)
{
    // Clamped whichever end is larger: with range 10 to 0, SetPos(12) gives 10.
    m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    if (m_buddy != nullptr && m_setBuddyInt) m_buddy->setText(QString::number(m_pos));
}

int UpDownControl::GetPos() const
{
    // Falls back to the stored position when there is no buddy, the style is off, or the text is
    // not an integer inside the range.
    int value = 0;
    // The buddy's text as a whole decimal integer, blanks around it allowed.
    if (m_buddy != nullptr && m_setBuddyInt &&
        ParseWholeInt(m_buddy->text().trimmed().toStdString(), value) &&
        value >= std::min(m_lower, m_upper) && value <= std::max(m_lower, m_upper)) {
        return value;
    }
    return m_pos;
}

void UpDownControl::Step(int direction)
{
    // A reversed range makes the up arrow lower the number: range 100 to 0 at 40, Step(+1) gives
    // 39.
    const int increment = m_lower <= m_upper ? direction : -direction;
    SetPos(GetPos() + increment);
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Consumed, so the edit does not also act on them; other keys pass on.
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

TrackBar::TrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTickPosition(QSlider::NoTicks);
    connect(this, &QSlider::valueChanged, this, [this](int value) {
        if (!m_quiet) emit Scrolled(value);
    });
}

void TrackBar::SetPosQuietly(int pos)
{
    // setValue and setRange emit valueChanged synchronously, so the flag around them suppresses
    // Scrolled for these calls only.
    m_quiet = true;
    setValue(pos);
    m_quiet = false;
}

void TrackBar::SetRangeQuietly(int lower, int upper)
{
    m_quiet = true;
    setRange(lower, upper);
    m_quiet = false;
}

void PaintSurface::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (m_painter) {
        QPainter painter(this);
        m_painter(painter);
    }
}

SunkenText::SunkenText(QWidget* parent, int averageCharWidth)
    : QPlainTextEdit(parent), m_averageCharWidth(std::max(1, averageCharWidth))
{
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setTabStopDistance(8.0 * averageCharWidth);
    document()->setDocumentMargin(1);
    // The dialog's face, not an edit field's white.
    QPalette p = palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    setPalette(p);
}

void SunkenText::FitColumns(const QStringList& widestFirstCells)
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString& cell : widestFirstCells) {
        widest = std::max(widest, metrics.horizontalAdvance(cell));
    }
    const qreal grid = m_averageCharWidth;
    // With average width 7 and widest cell 30, (30 + 14) / 7 rounds up to 7, giving stops every
    // 49; the max below never narrows them.
    const qreal stop = std::ceil((widest + 2 * grid) / grid) * grid;
    setTabStopDistance(std::max(tabStopDistance(), stop));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// repaint draws at once instead of queueing, so text shows while the caller keeps the event loop
// busy.
void SunkenText::PaintNow() { viewport()->repaint(); }

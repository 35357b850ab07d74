/*
 * Forwards each control object's operations to the Qt widget it is attached to, after casting it
 * to the kind the operation needs. With no widget attached, or with a widget of another kind, the
 * setters do nothing and the getters return 0 or false.
 */
#include "ControlObjects.h"

#include "Widgets.h"

#include <QAbstractButton>

void CWnd::EnableWindow(bool enable)
{
    if (m_widget != nullptr) m_widget->setEnabled(enable);
}

bool CWnd::IsWindowEnabled() const { return m_widget != nullptr && m_widget->isEnabled(); }

void CButton::SetCheck(int state)
{
    // Any nonzero state ticks the box; the state is reduced to checked or not.
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget)) button->setChecked(state != 0);
}

int CButton::GetCheck() const
{
    auto* button = qobject_cast<QAbstractButton*>(m_widget);
    // 1 only for an attached button that is checked.
    return button != nullptr && button->isChecked() ? 1 : 0;
}

TrackBar* CSliderCtrl::bar() const { return qobject_cast<TrackBar*>(m_widget); }

// The redraw flag is accepted and ignored.
void CSliderCtrl::SetRange(int lower, int upper, bool)
{
    if (TrackBar* b = bar()) b->SetRangeQuietly(lower, upper);
}

void CSliderCtrl::SetPageSize(int size)
{
    if (TrackBar* b = bar()) b->setPageStep(size);
}

void CSliderCtrl::SetLineSize(int size)
{
    if (TrackBar* b = bar()) b->setSingleStep(size);
}

void CSliderCtrl::SetPos(int pos)
{
    if (TrackBar* b = bar()) b->SetPosQuietly(pos);
}

int CSliderCtrl::GetPos() const
{
    TrackBar* b = bar();
    return b != nullptr ? b->value() : 0;
}

UpDownControl* CSpinButtonCtrl::arrows() const { return qobject_cast<UpDownControl*>(m_widget); }

void CSpinButtonCtrl::SetRange(int lower, int upper)
{
    if (UpDownControl* a = arrows()) a->SetRange(lower, upper);
}

void CSpinButtonCtrl::SetPos(int pos)
{
    if (UpDownControl* a = arrows()) a->SetPos(pos);
}

int CSpinButtonCtrl::GetPos() const
{
    UpDownControl* a = arrows();
    // Without an attached up-down control this reads 0, which cannot be told apart from a real
    // position of 0.
    return a != nullptr ? a->GetPos() : 0;
}

/*
 * Tests CDialog, which builds Qt widgets from a DialogTemplate laid out in dialog units taken from
 * the template's font, with a FakeShell in place of the shell. One template holding each control
 * kind is checked for widget types, geometry, styles, buddy placement, focus order, message-map
 * dispatch, track-bar notifications and the handling of Enter and Escape; a second small template
 * checks radio grouping and Enter on its single default button. Each test makes its own shell and
 * dialog, and all but the units test call Create before reading controls.
 */
#include "CDialog.h"

#include "Widgets.h"

#include "../FakeShell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace {

// Shared edit style; the right-align bit is what the disabled edit's alignment check reads back.
constexpr unsigned kEdit = kBorder | kTabStop | kRightAlign | kAutoHScroll;

// One control of every kind, with two push buttons marked default, as the main window.
DialogTemplate EveryKind()
{
    // 200 × 160 dialog units in a 9-point font; IDOK and control 27 are both marked default, which
    // is why Enter in an edit presses neither.
    return DialogTemplate{
        901,
        "すべての種類",
        "IPAPGothic",
        9,
        200,
        160,
        kSystemMenu | kAppWindow,
        {
            {IDOK, ControlKind::PushButton, "終了", 150, 7, 43, 14, kDefPushButton | kTabStop},
            {20, ControlKind::EtchedFrame, "", 7, 7, 60, 60, kSunken},
            {21, ControlKind::Edit, "", 70, 7, 40, 14, kEdit},
            {22, ControlKind::Edit, "", 70, 27, 40, 14, kEdit | kDisabled},
            {IDC_STATIC, ControlKind::Label, "a=", 60, 30, 8, 8, kGroup},
            {23, ControlKind::CheckBox, "データを表示", 7, 80, 52, 9, kTabStop},
            {24, ControlKind::Edit, "", 70, 80, 26, 14, kEdit},
            {25, ControlKind::UpDown, "Spin1", 95, 80, 6, 14,
             kSetBuddyInt | kAlignRight | kAutoBuddy | kArrowKeys},
            {IDC_STATIC, ControlKind::GroupBox, "初期値", 65, 0, 60, 100, kNoStyle},
            {26, ControlKind::TrackBar, "Slider1", 7, 100, 86, 16, kNoTicks | kTabStop},
            {27, ControlKind::PushButton, "開 く", 150, 27, 43, 14, kDefPushButton | kTabStop},
            {28, ControlKind::Label, "", 100, 120, 90, 30, kSunken | kGroup},
        }};
}

class EveryKindDialog : public CDialog {
public:
    explicit EveryKindDialog(Shell& shell) : CDialog(EveryKind(), shell) {}
    int opened = 0;
    std::vector<int> scrolled;

protected:
    const MessageMap& GetMessageMap() const override
    {
        // Built once; links a click on control 27 to OnOpen.
        static const MessageMap map = {OnBnClicked(27, &EveryKindDialog::OnOpen)};
        return map;
    }
    // Records each position the track bar reports, so a test can tell a user's move from a quiet
    // one.
    void OnHScroll(int, int pos, QWidget*) override { scrolled.push_back(pos); }

private:
    void OnOpen() { ++opened; }
};

TEST(DialogUnits, ComeFromTheTemplateFont)
{
    FakeShell shell;
    EveryKindDialog dialog(shell);
    EXPECT_EQ(QFontInfo(dialog.font()).family(), "IPAPGothic");
    // IPAPGothic 9 pt at 96 DPI: 7 × 13 pixels, 1.75 × 1.625 pixels per dialog unit.
    EXPECT_EQ(dialog.units().baseX, 7);
    EXPECT_EQ(dialog.units().baseY, 13);
    // 200 × 1.75 = 350 and 160 × 1.625 = 260 pixels, read without calling Create.
    EXPECT_EQ(dialog.size(), QSize(350, 260));
}

TEST(CDialog, BuildsEveryControlOfTheTemplate)
{
    FakeShell shell;
    EveryKindDialog dialog(shell);
    dialog.Create();
    // The IDC_STATIC entries become controls too; they are reached by index in template order,
    // since they share one id.
    ASSERT_EQ(dialog.controls().size(), 12u);

    auto* exit = qobject_cast<QPushButton*>(dialog.GetDlgItem(IDOK));
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->text(), "終了");
    // Each value is rounded to the nearest pixel: 150 × 1.75 = 262.5 → 263, 7 × 1.625 = 11.375 →
    // 11, 43 × 1.75 = 75.25 → 75, 14 × 1.625 = 22.75 → 23.
    EXPECT_EQ(exit->geometry(), QRect(263, 11, 75, 23));  // (150, 7, 43, 14) in units
    EXPECT_NE(qobject_cast<PaintSurface*>(dialog.GetDlgItem(20)), nullptr);
    auto* disabled = qobject_cast<QLineEdit*>(dialog.GetDlgItem(22));
    ASSERT_NE(disabled, nullptr);
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_EQ(disabled->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.controls()[4])->text(), "a=");
    EXPECT_EQ(qobject_cast<QCheckBox*>(dialog.GetDlgItem(23))->text(), "データを表示");
    EXPECT_EQ(qobject_cast<QGroupBox*>(dialog.controls()[8])->title(), "初期値");
    EXPECT_NE(qobject_cast<QSlider*>(dialog.GetDlgItem(26)), nullptr);
    EXPECT_EQ(qobject_cast<QPushButton*>(dialog.GetDlgItem(27))->text(), "開 く");

    // The sunken text stops tabs every eight average character widths.
    auto* result = qobject_cast<SunkenText*>(dialog.GetDlgItem(28));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->tabStopDistance(), 8.0 * dialog.units().baseX);
    dialog.SetDlgItemText(28, "a=1\t2\n");
    EXPECT_EQ(dialog.GetDlgItemText(28), "a=1\t2\n");

    // The arrows take the right end of their buddy.
    auto* arrows = qobject_cast<UpDownControl*>(dialog.GetDlgItem(25));
    ASSERT_NE(arrows, nullptr);
    EXPECT_EQ(arrows->buddy(), dialog.GetDlgItem(24));
    // Control 24 spans 70 .. 96 units; the arrows end where it ends in the template, and it is
    // narrowed so its right edge meets their left.
    EXPECT_EQ(arrows->geometry().right(),
              dialog.units().ToPixelsX(70) + dialog.units().ToPixelsX(26) - 1);
    EXPECT_EQ(arrows->buddy()->geometry().right() + 1, arrows->geometry().left());

    // Focus starts at the first tab stop; Tab follows the template order over the
    // enabled tab stops.
    EXPECT_EQ(dialog.focusWidget(), exit);
    std::vector<QWidget*> order;
    QWidget* w = exit;
    for (int i = 0; i < 5; ++i) {
        w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled()) w = w->nextInFocusChain();
        order.push_back(w);
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{dialog.GetDlgItem(21), dialog.GetDlgItem(23),
                                            dialog.GetDlgItem(24), dialog.GetDlgItem(26),
                                            dialog.GetDlgItem(27)}));
}

TEST(CDialog, ClicksGoThroughTheMessageMapAndTrackBarMovesAreNotified)
{
    FakeShell shell;
    EveryKindDialog dialog(shell);
    dialog.Create();
    qobject_cast<QPushButton*>(dialog.GetDlgItem(27))->click();
    EXPECT_EQ(dialog.opened, 1);

    auto* slider = qobject_cast<TrackBar*>(dialog.GetDlgItem(26));
    slider->SetRangeQuietly(20, 2000);
    slider->SetPosQuietly(500);  // the program's own move: no notification
    // One user step up from 500 gives a single notification of 501; the quiet range and position
    // calls gave none.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(dialog.scrolled, std::vector<int>{501});
}

// Delivered straight to the target widget, as a press with no release.
void Press(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

TEST(CDialog, EnterInAnEditDoesNothingWhenEveryButtonIsDefault)
{
    FakeShell shell;
    EveryKindDialog dialog(shell);
    dialog.Create();
    dialog.show();
    int ended = -1;
    // ended stays −1 until finished carries a result code.
    QObject::connect(&dialog, &QDialog::finished, [&](int code) { ended = code; });
    QWidget* edit = dialog.GetDlgItem(21);
    edit->setFocus();
    Press(edit, Qt::Key_Return);
    EXPECT_EQ(ended, -1);
    EXPECT_EQ(dialog.opened, 0);

    dialog.GetDlgItem(27)->setFocus();  // a focused button is pressed by Enter
    Press(dialog.GetDlgItem(27), Qt::Key_Return);
    EXPECT_EQ(dialog.opened, 1);

    dialog.GetDlgItem(IDOK)->setFocus();  // ...but not the one that ends the window
    Press(dialog.GetDlgItem(IDOK), Qt::Key_Return);
    EXPECT_EQ(ended, -1);

    // Escape ends the dialog with IDCANCEL though the template has no such button.
    Press(edit, Qt::Key_Escape);
    EXPECT_EQ(ended, IDCANCEL);
}

TEST(CDialog, EnterPressesTheOneDefaultButton)
{
    FakeShell shell;
    DialogTemplate t{
        902,
        "選択",
        "IPAPGothic",
        9,
        141,
        93,
        kSystemMenu,
        {{IDOK, ControlKind::PushButton, "OK", 71, 72, 50, 14, kDefPushButton | kTabStop},
         {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 21, 72, 50, 14, kTabStop},
         {30, ControlKind::RadioButton, "一", 7, 41, 117, 10, kNoStyle},
         {31, ControlKind::RadioButton, "二", 7, 28, 125, 10, kNoStyle}}};
    CDialog dialog(t, shell);
    dialog.Create();
    dialog.show();
    int ended = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int code) { ended = code; });
    // The two radio buttons share one group.
    qobject_cast<QRadioButton*>(dialog.GetDlgItem(30))->click();
    qobject_cast<QRadioButton*>(dialog.GetDlgItem(31))->click();
    EXPECT_FALSE(qobject_cast<QRadioButton*>(dialog.GetDlgItem(30))->isChecked());

    dialog.GetDlgItem(31)->setFocus();
    // Key_Enter, the keypad key, on a radio button presses the only default button and ends with
    // IDOK.
    Press(dialog.GetDlgItem(31), Qt::Key_Enter);
    EXPECT_EQ(ended, IDOK);
}

}  // namespace

/*
 * Tests the exchange between FieldsDialog's members and its edit controls through the DDX calls of
 * DoDataExchange, which run in order. Create loads every member into its control; UpdateData(true)
 * saves them back, checking each field and stopping at the first it rejects, with the message
 * caught by FakeShell. An up-down control bound to control 13 writes its position into the edit
 * beside it, and that text is read back by the same exchange.
 */
#include "CDialog.h"
#include "ControlObjects.h"
#include "DataExchange.h"
#include "Widgets.h"

#include "../FakeShell.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace {

// A dialog with an integer, a double, another integer and a text, exchanged in that
// order, and an up-down control beside the last integer.
DialogTemplate FieldsTemplate()
{
    const unsigned edit = kBorder | kTabStop | kRightAlign | kAutoHScroll;
    return DialogTemplate{
        900,
        "Fields",
        "IPAPGothic",
        9,
        200,
        100,
        kSystemMenu,
        {
            {IDOK, ControlKind::PushButton, "OK", 140, 7, 50, 14, kDefPushButton | kTabStop},
            {10, ControlKind::Edit, "", 7, 7, 40, 14, edit},
            {11, ControlKind::Edit, "", 7, 27, 40, 14, edit},
            {12, ControlKind::Edit, "", 7, 47, 40, 14, edit},
            {13, ControlKind::UpDown, "", 47, 47, 9, 14,
             kSetBuddyInt | kAlignRight | kAutoBuddy | kArrowKeys},
            {14, ControlKind::Edit, "", 7, 67, 80, 14, edit},
        }};
}

class FieldsDialog : public CDialog {
public:
    explicit FieldsDialog(Shell& shell) : CDialog(FieldsTemplate(), shell) {}

    int m_first = 1;
    double m_second = 2.5;
    int m_third = 3;
    std::string m_text = "名前";
    CSpinButtonCtrl m_spin;

protected:
    void DoDataExchange(CDataExchange& dx) override
    {
        // Binding m_spin comes first, so it is attached to control 13 when the test calls SetRange
        // and SetPos after Create.
        DDX_Control(dx, 13, m_spin);
        DDX_Text(dx, 10, m_first);
        DDX_Text(dx, 11, m_second);
        DDX_Text(dx, 12, m_third);
        DDX_Text(dx, 14, m_text);
    }
};

QLineEdit* Edit(CDialog& dialog, int id) { return qobject_cast<QLineEdit*>(dialog.GetDlgItem(id)); }

TEST(UpdateData, LoadsEveryMemberInItsForm)
{
    FakeShell shell;
    FieldsDialog dialog(shell);
    // Create runs the exchange toward the controls: the double shows as 2.5, with no trailing
    // zeros.
    dialog.Create();
    EXPECT_EQ(Edit(dialog, 10)->text(), "1");
    EXPECT_EQ(Edit(dialog, 11)->text(), "2.5");
    EXPECT_EQ(Edit(dialog, 12)->text(), "3");
    EXPECT_EQ(Edit(dialog, 14)->text(), "名前");
}

TEST(UpdateData, RejectedFieldStopsTheExchangeThere)
{
    FakeShell shell;
    FieldsDialog dialog(shell);
    dialog.Create();
    // Surrounding spaces are accepted: " 42 " saves as 42.
    Edit(dialog, 10)->setText(" 42 ");
    Edit(dialog, 11)->setText("12a");
    Edit(dialog, 12)->setText("7");
    Edit(dialog, 14)->setText("別の名前");

    // The exchange stops at the first rejected field; one message is shown, and that field gets
    // focus with its text selected.
    EXPECT_FALSE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.m_first, 42);    // before the rejected field: taken
    EXPECT_EQ(dialog.m_second, 2.5);  // rejected: unchanged
    EXPECT_EQ(dialog.m_third, 3);     // after it: untouched
    EXPECT_EQ(dialog.m_text, "名前");
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0],
              (FakeShell::Message{"数字を入力してください。", MessageIcon::Exclamation}));
    EXPECT_EQ(dialog.focusWidget(), Edit(dialog, 11));
    EXPECT_EQ(Edit(dialog, 11)->selectedText(), "12a");

    Edit(dialog, 11)->setText("0.0");
    // "0.0" now passes as a double, so m_second becomes 0, while "-0" is rejected for the integer
    // with a different message.
    Edit(dialog, 12)->setText("-0");
    EXPECT_FALSE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.m_second, 0.0);
    EXPECT_EQ(shell.messages.back().text, "整数を入力してください。");

    Edit(dialog, 12)->setText("8");
    EXPECT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.m_third, 8);
    EXPECT_EQ(dialog.m_text, "別の名前");
}

TEST(UpDownControl, WritesPlainDecimalThatTheExchangeTakes)
{
    FakeShell shell;
    FieldsDialog dialog(shell);
    dialog.Create();
    dialog.m_spin.SetRange(1, 4000);
    dialog.m_spin.SetPos(999);
    EXPECT_EQ(Edit(dialog, 12)->text(), "999");  // the buddy follows the position

    auto* arrows = qobject_cast<UpDownControl*>(dialog.GetDlgItem(13));
    ASSERT_NE(arrows, nullptr);
    arrows->Step(+1);
    EXPECT_EQ(Edit(dialog, 12)->text(), "1000");
    EXPECT_TRUE(dialog.UpdateData(true));
    EXPECT_EQ(dialog.m_third, 1000);

    // The arrows clamp at the upper bound 4000 even when the value was typed.
    Edit(dialog, 12)->setText("4000");  // typed; the arrows stop at the range
    arrows->Step(+1);
    EXPECT_EQ(Edit(dialog, 12)->text(), "4000");
    // "abc" cannot be read, so the step starts from the control's own position, 4000, giving 3999.
    Edit(dialog, 12)->setText("abc");  // not a number: the arrows go on from their own
    arrows->Step(-1);
    EXPECT_EQ(Edit(dialog, 12)->text(), "3999");
}

}  // namespace

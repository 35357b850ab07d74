// The file-format chooser from the keyboard: the choice is reached, changed and confirmed
// with the keys alone, as a keyboard or screen-reader user works it.
#include "WizFiletype.h"

#include "KurvalinDlg.h"
#include "Resource.h"

#include "../FakeShell.h"
#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <vector>

static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

class WizFiletypeTest : public testing::Test {
protected:
    WizFiletypeTest()
    {
        InitResources();
        main = std::make_unique<CKurvalinDlg>(shell);
        main->Create();
        chooser = std::make_unique<CWizFiletype>(shell, main.get());
        chooser->Create();
    }

    // A key pressed where the focus is, as the keyboard delivers it.
    void Press(Qt::Key key) { QTest::keyClick(chooser->focusWidget(), key); }
    int Focused() const { return chooser->focusWidget()->property("controlId").toInt(); }
    bool Checked(int id) const
    {
        return qobject_cast<QRadioButton*>(chooser->GetDlgItem(id))->isChecked();
    }

    FakeShell shell;
    std::unique_ptr<CKurvalinDlg> main;
    std::unique_ptr<CWizFiletype> chooser;
};

// The radio buttons, OK and cancel form one group: the arrows go round it in template
// order, and a radio button they reach is checked.
TEST_F(WizFiletypeTest, ArrowsGoRoundTheGroupAndCheckTheChoiceTheyReach)
{
    ASSERT_EQ(Focused(), IDOK);
    struct Step {
        Qt::Key key;
        int focused;
        bool samples;
    };
    const Step steps[] = {
        {Qt::Key_Down, IDCANCEL, true},
        {Qt::Key_Down, IDC_FORMAT_PAIRS, false},
        {Qt::Key_Right, IDC_FORMAT_SAMPLES, true},
        {Qt::Key_Down, IDOK, true},
        {Qt::Key_Up, IDC_FORMAT_SAMPLES, true},
        {Qt::Key_Left, IDC_FORMAT_PAIRS, false},
        {Qt::Key_Up, IDCANCEL, false},
        {Qt::Key_Up, IDOK, false},
    };
    for (const Step& step : steps) {
        Press(step.key);
        EXPECT_EQ(Focused(), step.focused) << step.key;
        EXPECT_EQ(Checked(IDC_FORMAT_SAMPLES), step.samples) << step.key;
        EXPECT_NE(Checked(IDC_FORMAT_PAIRS), step.samples) << step.key;
    }
}

TEST_F(WizFiletypeTest, PairsAreChosenAndConfirmedWithKeysAlone)
{
    Press(Qt::Key_Up);
    Press(Qt::Key_Up);
    EXPECT_EQ(Focused(), IDC_FORMAT_PAIRS);
    Press(Qt::Key_Return);
    EXPECT_EQ(chooser->result(), IDOK);
    EXPECT_EQ(main->workspace().m_fileFormat, kFormatPairs);
}

TEST_F(WizFiletypeTest, EscapeAfterAChangedChoiceCancelsIt)
{
    main->workspace().m_fileFormat = kFormatSamples;
    Press(Qt::Key_Up);
    Press(Qt::Key_Up);
    EXPECT_TRUE(Checked(IDC_FORMAT_PAIRS));
    Press(Qt::Key_Escape);
    EXPECT_EQ(chooser->result(), IDCANCEL);
    EXPECT_EQ(main->workspace().m_fileFormat, kFormatSamples);
}

// The whole open from the keyboard: the chooser of the open button answered by keys.
TEST_F(WizFiletypeTest, OpenWithThePairsLayoutChosenByKeys)
{
    TempDir dir;
    shell.openAnswers.push_back(dir.Write("pairs.txt", "1 5\n2 9\n3 4\n"));
    shell.modalScripts.push_back([](CDialog& dialog) {
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Return}) {
            QTest::keyClick(dialog.focusWidget(), key);
        }
        return dialog.result();
    });
    qobject_cast<QAbstractButton*>(main->GetDlgItem(IDC_OPEN))->click();
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(main->workspace().m_fileFormat, kFormatPairs);
    EXPECT_EQ(main->workspace().m_pointCount, 3);
}

}  // namespace

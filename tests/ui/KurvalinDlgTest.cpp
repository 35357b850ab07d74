// The main window as a user drives it, through the scripted shell.
#include "KurvalinDlg.h"

#include "DialogTemplates.h"
#include "GaussFit.h"
#include "QtCanvas.h"
#include "Resource.h"
#include "ResultFileWriter.h"
#include "Strings.h"
#include "Widgets.h"
#include "WizFiletype.h"

#include "../FakeShell.h"
#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <cfloat>
#include <cmath>
#include <memory>

// Outside any namespace: the macro declares the resources' initializer where it stands.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

// A peak y = 50·exp(−(x − 4)²/(2·0.8²)) + 5 at x = 0.1·i, as pairs.
std::string PeakPairs()
{
    std::string text;
    // Two %.17g numbers, a space and a newline take at most about 50 characters, so 64 bytes are
    // enough.
    char line[64];
    for (int i = 0; i < 100; ++i) {
        double x = 0.1 * i;
        std::snprintf(line, sizeof line, "%.17g %.17g\n", x,
                      50.0 * std::exp(-(x - 4.0) * (x - 4.0) / 1.28) + 5.0);
        text += line;
    }
    return text;
}

// Samples spread as a peak around 12.
std::string PeakSamples()
{
    // 2000 deterministic samples. u takes the midpoints of 2000 equal steps in (0, 1), and i = 0
    // gives u = 0.00025 and x ≈ 12 − 27.9. std::to_string keeps six decimals.
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        double u = (i + 0.5) / 2000.0;
        double x = 12.0 + 2.0 * std::tan(3.0 * (u - 0.5));  // heavy tails, no noise
        text += std::to_string(x) + "\n";
    }
    return text;
}

// Accepts the chooser as it opens, with samples selected.
int ChooseSamples(CDialog& chooser)
{
    qobject_cast<QAbstractButton*>(chooser.GetDlgItem(IDOK))->click();
    return chooser.result();
}

int ChoosePairs(CDialog& chooser)
{
    // Checks that samples is the default before switching to pairs.
    EXPECT_TRUE(qobject_cast<QRadioButton*>(chooser.GetDlgItem(IDC_FORMAT_SAMPLES))->isChecked());
    qobject_cast<QAbstractButton*>(chooser.GetDlgItem(IDC_FORMAT_PAIRS))->click();
    qobject_cast<QAbstractButton*>(chooser.GetDlgItem(IDOK))->click();
    return chooser.result();
}

// Cancels whichever modal dialog it is given.
int Cancel(CDialog& dialog)
{
    qobject_cast<QAbstractButton*>(dialog.GetDlgItem(IDCANCEL))->click();
    return dialog.result();
}

class KurvalinDlgTest : public testing::Test {
protected:
    // Only creates the window. Each test opens its own data.
    KurvalinDlgTest()
    {
        InitResources();
        dlg = std::make_unique<CKurvalinDlg>(shell);
        dlg->Create();
    }

    QString Text(int id) const { return dlg->GetDlgItemText(id); }
    bool Enabled(int id) const { return dlg->GetDlgItem(id)->isEnabled(); }
    void Click(int id) { qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id))->click(); }
    void Type(int id, const QString& text)
    {
        // The window reads this text only when it exchanges data, for example on Apply or Calc.
        qobject_cast<QLineEdit*>(dlg->GetDlgItem(id))->setText(text);
    }
    // The four buttons that follow the data: calculate, save, apply bins, apply axes,
    // and the slider.
    std::vector<bool> Enables() const
    {
        // The order of the entries matters, because the tests compare whole vectors.
        return {Enabled(IDC_CALC), Enabled(IDC_SAVE), Enabled(IDC_APPLY_BINS),
                Enabled(IDC_APPLY_AXES), Enabled(IDC_BIN_SLIDER)};
    }
    // Both answers are queued before the click, which consumes them: the path for the open dialog,
    // the script for the format chooser.
    void Open(const std::string& path, FakeShell::ModalScript chooser)
    {
        shell.openAnswers.push_back(path);
        shell.modalScripts.push_back(std::move(chooser));
        Click(IDC_OPEN);
    }
    void Fit(const QString& a, const QString& b, const QString& c, const QString& d)
    {
        Type(IDC_INIT_A, a);
        Type(IDC_INIT_B, b);
        Type(IDC_INIT_C, c);
        Type(IDC_INIT_D, d);
        Click(IDC_CALC);
    }

    TempDir dir;
    FakeShell shell;
    std::unique_ptr<CKurvalinDlg> dlg;
};

TEST_F(KurvalinDlgTest, FreshWindowShowsTheDefaults)
{
    const std::pair<int, const char*> fields[] = {
        {IDC_CURVE_WIDTH, "50"}, {IDC_POINT_SIZE, "50"},  {IDC_FILE_NAME, ""},
        {IDC_INIT_A, "1"},       {IDC_INIT_B, "1"},       {IDC_INIT_C, "0"},
        {IDC_INIT_D, "0"},       {IDC_X_MAX, "0"},        {IDC_X_MIN, "0"},
        {IDC_Y_MAX, "0"},        {IDC_Y_MIN, "0"},        {IDC_BIN_COUNT, "500"},
        {IDC_ITER_LIMIT, "200"}, {IDC_CONV_PERCENT, "1"},
    };
    for (const auto& [id, text] : fields) EXPECT_EQ(Text(id), text) << id;
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_SHOW_DATA))->isChecked());
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(dlg->GetDlgItem(IDC_SHOW_CURVE))->isChecked());
    EXPECT_EQ(qobject_cast<TrackBar*>(dlg->GetDlgItem(IDC_BIN_SLIDER))->value(), 500);
    // Before any data the slider is enabled, while the four buttons are not.
    EXPECT_EQ(Enables(), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_FALSE(Enabled(IDC_FILE_NAME));
    EXPECT_FALSE(Enabled(IDC_BIN_COUNT));
    EXPECT_EQ(dlg->focusWidget(), dlg->GetDlgItem(IDOK));
    EXPECT_EQ(dlg->windowTitle(), "Kurvalin");
}

TEST_F(KurvalinDlgTest, OpeningPairsThenSamplesFollowsTheEnableTable)
{
    Open(dir.Write("peak.txt", PeakPairs()), ChoosePairs);
    EXPECT_TRUE(shell.messages.empty());
    // The field shows only the file's base name.
    EXPECT_EQ(Text(IDC_FILE_NAME), "peak.txt");
    EXPECT_EQ(Text(IDC_X_MIN), "0");
    EXPECT_EQ(Text(IDC_X_MAX), "9.9");
    // 0.1·40 is exactly 4.0, so the data's largest y is 50·1 + 5 = 55.
    EXPECT_EQ(Text(IDC_Y_MAX), "55");
    // With pairs, Calc and Apply axes turn on, while the bin button and the slider stay off.
    EXPECT_EQ(Enables(), (std::vector<bool>{true, false, false, true, false}));
    EXPECT_EQ(dlg->workspace().m_pointCount, 100);

    Open(dir.Write("samples.txt", PeakSamples()), ChooseSamples);
    EXPECT_EQ(Text(IDC_FILE_NAME), "samples.txt");
    EXPECT_EQ(Enables(), (std::vector<bool>{true, false, true, true, true}));
    // The 2000 samples are counted into the default 500 bins, so there are 500 points.
    EXPECT_EQ(dlg->workspace().m_pointCount, 500);
    EXPECT_EQ(dlg->workspace().m_fileFormat, kFormatSamples);
}

TEST_F(KurvalinDlgTest, RefusedOrCancelledOpenChangesNothing)
{
    Open(dir.Write("samples.txt", PeakSamples()), ChooseSamples);
    // A copy, so that later changes to the window cannot alter the snapshot.
    const FitWorkspace before = dlg->workspace();
    const std::vector<bool> enables = Enables();

    Open(dir.Write("bad.txt", "1\n2\nx 3\n"), ChooseSamples);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], (FakeShell::Message{"3 行目に数値として読めない文字があります。",
                                                     MessageIcon::Error}));
    shell.openAnswers.push_back(std::nullopt);  // the open dialog cancelled
    Click(IDC_OPEN);
    shell.openAnswers.push_back(dir.File("samples.txt"));
    shell.modalScripts.push_back(Cancel);  // the chooser cancelled
    Click(IDC_OPEN);

    EXPECT_EQ(Text(IDC_FILE_NAME), "samples.txt");
    EXPECT_EQ(Enables(), enables);
    EXPECT_EQ(dlg->workspace().m_rawCount, before.m_rawCount);
    EXPECT_EQ(dlg->workspace().m_pointCount, before.m_pointCount);
    // A recount still counts the samples of the file, not cleared entries.
    Click(IDC_APPLY_BINS);
    // Recounting with the same bin count gives the same y in every bin.
    for (int k = 0; k < before.m_pointCount; ++k) {
        ASSERT_EQ(dlg->workspace().m_points[k].y, before.m_points[k].y) << k;
    }
}

TEST_F(KurvalinDlgTest, FitShowsItsProgressAndEnablesSaving)
{
    const std::string data = dir.Write("peak.txt", PeakPairs());
    Open(data, ChoosePairs);
    Fit("40", "1", "4.2", "3");
    EXPECT_TRUE(shell.messages.empty());

    // Runs the same fit on a copy with the same starting values. The last progress text passed to
    // the callback has to equal what the result field shows.
    FitWorkspace expected = dlg->workspace();
    expected.m_initParam = {40.0, 1.0, 4.2, 3.0};
    std::string last;
    ASSERT_TRUE(RunFit(expected, [&](const std::string& t) { last = t; }).ok());
    EXPECT_EQ(Text(IDC_RESULT).toStdString(), last);
    EXPECT_TRUE(Enabled(IDC_SAVE));
    EXPECT_EQ(dlg->workspace().m_fitDone, 1);
    EXPECT_EQ(Text(IDC_INIT_A), "40");  // the fitted values go nowhere near the fields

    // The saved file matches ResultFileText of the fitted workspace.
    shell.saveAnswers.push_back(dir.File("result.txt"));
    Click(IDC_SAVE);
    EXPECT_EQ(ReadWholeFile(dir.File("result.txt")), ResultFileText(expected));
    // A null answer is a cancelled save: no file is written and no message appears.
    shell.saveAnswers.push_back(std::nullopt);
    Click(IDC_SAVE);
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(KurvalinDlgTest, LimitAndDivergenceChangeNothingBeyondTheirMessage)
{
    Open(dir.Write("peak.txt", PeakPairs()), ChoosePairs);
    // A limit of 1 stops the fit after one iteration, which is why the result starts with "計算回数
    // 1/1".
    Type(IDC_ITER_LIMIT, "1");
    Fit("40", "1", "4.2", "3");
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(
        shell.messages[0],
        (FakeShell::Message{"計算限界に達しました。\n初期値を変えるか収束条件を変えてください。",
                            MessageIcon::Error}));
    EXPECT_TRUE(Text(IDC_RESULT).startsWith("計算回数 1/1\n"));
    EXPECT_FALSE(Enabled(IDC_SAVE));
    EXPECT_EQ(dlg->workspace().m_fitDone, 0);

    Type(IDC_ITER_LIMIT, "200");
    // With 0 as the second starting value the fit diverges, and the saved state stays untouched.
    Fit("40", "0", "4.2", "3");
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_EQ(
        shell.messages[1],
        (FakeShell::Message{"計算が発散しました。\n初期値を変えてください。", MessageIcon::Error}));
    EXPECT_FALSE(Enabled(IDC_SAVE));
    EXPECT_EQ(dlg->workspace().m_fitDone, 0);
}

TEST_F(KurvalinDlgTest, RejectedFieldInCalcStopsTheExchangeButTheFitRuns)
{
    Open(dir.Write("peak.txt", PeakPairs()), ChoosePairs);
    // The fields are read in order, and the empty C stops the reading. A and B are taken, C keeps
    // 0, and the typed limit of 7 is never read, so 200 stays.
    Type(IDC_ITER_LIMIT, "7");
    Type(IDC_INIT_A, "40");
    Type(IDC_INIT_B, "1");
    Type(IDC_INIT_C, "");
    Click(IDC_CALC);
    ASSERT_FALSE(shell.messages.empty());
    EXPECT_EQ(shell.messages[0],
              (FakeShell::Message{"数字を入力してください。", MessageIcon::Exclamation}));
    EXPECT_EQ(dlg->focusWidget(), dlg->GetDlgItem(IDC_INIT_C));
    const FitWorkspace& ws = dlg->workspace();
    EXPECT_EQ(ws.m_initParam[0], 40.0);  // taken before the empty field
    EXPECT_EQ(ws.m_initParam[1], 1.0);
    EXPECT_EQ(ws.m_initParam[2], 0.0);                      // kept
    EXPECT_EQ(ws.m_iterLimit, 200);                         // after it: not read
    EXPECT_TRUE(Text(IDC_RESULT).startsWith("計算回数 "));  // the fit still ran
}

TEST_F(KurvalinDlgTest, SliderWritesOnlyTheBinCountAndApplyRecounts)
{
    Open(dir.Write("samples.txt", PeakSamples()), ChooseSamples);
    Type(IDC_INIT_A, "123");
    auto* slider = qobject_cast<TrackBar*>(dlg->GetDlgItem(IDC_BIN_SLIDER));
    // One page step down moves the count from 500 to 400, a page of 100.
    slider->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(Text(IDC_BIN_COUNT), "400");
    EXPECT_EQ(Text(IDC_INIT_A), "123");
    EXPECT_EQ(dlg->workspace().m_pointCount, 500);  // not recounted yet

    // Apply bins recomputes the ranges and writes them back, replacing the typed 99.
    Type(IDC_X_MAX, "99");
    Click(IDC_APPLY_BINS);
    EXPECT_EQ(dlg->workspace().m_pointCount, 400);
    EXPECT_EQ(Text(IDC_X_MAX).toDouble(), dlg->workspace().m_xMax);  // ranges back in fields
}

TEST_F(KurvalinDlgTest, ApplyAxesTakesTheTypedRanges)
{
    Open(dir.Write("peak.txt", PeakPairs()), ChoosePairs);
    Type(IDC_X_MIN, "10");
    Type(IDC_X_MAX, "20");
    // The typed ranges wait for Apply. Afterwards the range is 20 − 10 = 10.
    EXPECT_EQ(dlg->workspace().m_xMin, 0.0);
    Click(IDC_APPLY_AXES);
    EXPECT_EQ(dlg->workspace().m_xMin, 10.0);
    EXPECT_EQ(dlg->workspace().m_xRange, 10.0);
}

TEST_F(KurvalinDlgTest, ExitStaysOpenWhileAFieldIsRejected)
{
    dlg->show();
    // "1%" is rejected, so OK leaves the window open. The plain "2" is accepted and closes it with
    // IDOK.
    Type(IDC_CONV_PERCENT, "1%");
    Click(IDOK);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(shell.messages.back().text, "数字を入力してください。");
    Type(IDC_CONV_PERCENT, "2");
    Click(IDOK);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), IDOK);
}

// The axis fields show the largest doubles rounded to 15 digits, past the double range;
// the window takes its own texts back, so every later exchange goes through.
TEST_F(KurvalinDlgTest, LargestDoublesInTheDataReadBackFromTheFields)
{
    Open(dir.Write("extreme.txt", "-1.7976931348623157e308 1\n1.7976931348623157e308 2\n"),
         ChoosePairs);
    ASSERT_TRUE(shell.messages.empty());
    // Rounded to 15 digits, the text lies above DBL_MAX. After OK the stored axis values still
    // come out as ±DBL_MAX, without a message.
    EXPECT_EQ(Text(IDC_X_MIN), "-1.79769313486232e+308");
    EXPECT_EQ(Text(IDC_X_MAX), "1.79769313486232e+308");
    dlg->show();
    Click(IDOK);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->workspace().m_axisXMax, DBL_MAX);
    EXPECT_EQ(dlg->workspace().m_axisXMin, -DBL_MAX);
}

TEST_F(KurvalinDlgTest, HelpOpensThePageOrSaysWhy)
{
    Click(IDC_HELP_BUTTON);
    ASSERT_EQ(shell.browsed.size(), 1u);
    // The fake shell records the address it was asked to browse.
    EXPECT_TRUE(QString::fromStdString(shell.browsed[0]).endsWith("/help/helpindex.htm"));
    EXPECT_TRUE(shell.messages.empty());
    // Makes the fake browser launch fail, so the window has to report it.
    shell.browserWorks = false;
    Click(IDC_HELP_BUTTON);
    EXPECT_EQ(shell.messages.back(),
              (FakeShell::Message{"ウェブブラウザが起動できません。", MessageIcon::Exclamation}));
}

TEST_F(KurvalinDlgTest, MenuEndsWithTheVersionInformation)
{
    std::unique_ptr<QMenu> menu = dlg->BuildSystemMenu();
    QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.back()->text(), kVersionMenuText);

    QString caption;
    // The script records the version dialog's caption and then closes it with OK.
    shell.modalScripts.push_back([&](CDialog& version) {
        caption = version.windowTitle();
        qobject_cast<QAbstractButton*>(version.GetDlgItem(IDOK))->click();
        return version.result();
    });
    actions.back()->trigger();
    EXPECT_EQ(caption, "Kurvalinのﾊﾞｰｼﾞｮﾝ情報");
}

TEST_F(KurvalinDlgTest, GraphShowsTheCurveAtItsPeak)
{
    Open(dir.Write("peak.txt", PeakPairs()), ChoosePairs);
    Fit("40", "1", "4.2", "3");
    QWidget* graph = dlg->GetDlgItem(IDC_GRAPH);
    const QImage image = graph->grab().toImage();
    const FitWorkspace& ws = dlg->workspace();
    const int W = graph->width(), H = graph->height();
    // Maps the curve's top into pixels the same way as the logical-to-pixel formula in
    // GraphExportTest.
    const int X = MapToLogical(ws.m_param[2], ws.m_xMin, ws.m_xRange);
    const int Y = MapToLogical(GaussModel(ws.m_param[2], ws.m_param), ws.m_yMin, ws.m_yRange);
    const int px = static_cast<int>(std::lround(1 + X * (W - 1) / 10000.0));
    const int py = static_cast<int>(std::lround((H - 1) - Y * (H - 1) / 10000.0));
    EXPECT_EQ(image.pixelColor(px, py), QColor(255, 0, 0));
    // In the middle column, the pixel at logical height 300 is expected to be black.
    EXPECT_EQ(
        image.pixelColor(W / 2, static_cast<int>(std::lround((H - 1) - 300 * (H - 1) / 10000.0))),
        QColor(0, 0, 0));
}

// The chooser reaches the workspace through g_pMainDlg, which lives exactly as long as
// the window: a chooser confirmed after the window has gone finds nothing to write into.
TEST(MainWindowPointer, LastsAsLongAsTheWindow)
{
    InitResources();
    FakeShell shell;
    {
        CKurvalinDlg dlg(shell);
        // Constructing the window sets g_pMainDlg, and destroying it sets the pointer back to
        // null.
        EXPECT_EQ(g_pMainDlg, &dlg);
    }
    EXPECT_EQ(g_pMainDlg, nullptr);
    // The chooser is created with no parent after the window is gone. OK still ends it with IDOK
    // and nothing to write into.
    CWizFiletype chooser(shell, nullptr);
    chooser.Create();
    qobject_cast<QAbstractButton*>(chooser.GetDlgItem(IDOK))->click();
    EXPECT_EQ(chooser.result(), IDOK);
}

}  // namespace

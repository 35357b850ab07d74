// The fit's progress in the result box: every text a fit can write shows whole with its
// two columns apart, and the box is painted while a long fit runs.
#include "KurvalinDlg.h"

#include "GaussFit.h"
#include "Resource.h"
#include "Widgets.h"
#include "WizFiletype.h"

#include "../FakeShell.h"
#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

// Registers the bundled resources; the fixture and the long-fit test call it before building a
// dialog.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

// One progress text to render: the fitted parameters and their percentage changes, both passed to
// ProgressText.
struct ProgressCase {
    const char* name;
    GaussParams param;
    GaussParams percent;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

constexpr double kInf = std::numeric_limits<double>::infinity();
// Negating kNaN flips only its sign bit, so the NotFinite case also covers a text for a negative
// NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

class ResultBox : public testing::TestWithParam<ProgressCase> {
protected:
    // The window is shown and exposed first so that the viewport has a real size and the scroll
    // bars can be judged.
    ResultBox()
    {
        InitResources();
        dlg = std::make_unique<CKurvalinDlg>(shell);
        dlg->Create();
        dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        // Stays null if IDC_RESULT is not a SunkenText; the test asserts this before using it.
        box = qobject_cast<SunkenText*>(dlg->GetDlgItem(IDC_RESULT));
    }
    FakeShell shell;
    std::unique_ptr<CKurvalinDlg> dlg;
    SunkenText* box = nullptr;
};

// Every line's second column starts at the same place, clear of every first column, and
// what does not fit the box can be scrolled to.
TEST_P(ResultBox, ShowsTheTextWholeWithItsColumnsApart)
{
    const ProgressCase& c = GetParam();
    ASSERT_NE(box, nullptr);
    // A text as written at iteration 4000 of 4000, carrying each case's extreme values.
    const QString text = QString::fromStdString(ProgressText(4000, 4000, c.param, c.percent));
    dlg->SetDlgItemText(IDC_RESULT, text);
    ASSERT_EQ(box->toPlainText(), text);
    QCoreApplication::processEvents();  // the scroll bars follow the new text

    // The smallest allowed space between the end of a first column and the start of the second.
    const qreal gap = QFontMetricsF(box->font()).averageCharWidth();
    qreal secondColumn = -1;
    qreal widest = 0;
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        box->document()->documentLayout()->blockBoundingRect(block);  // lays the block out
        // Only each block's first line is measured; the tab and both columns are expected there.
        const QTextLine line = block.layout()->lineAt(0);
        widest = std::max(widest, line.naturalTextWidth());
        const int tab = block.text().indexOf(u'\t');
        if (tab < 0) continue;
        // The x before the tab is where the first column ends; the x after it is where the second
        // begins.
        const qreal firstEnd = line.cursorToX(tab);
        const qreal second = line.cursorToX(tab + 1);
        EXPECT_GE(second - firstEnd, gap) << block.text().toStdString();
        // The first tabbed block sets the reference x, and every later block must start its second
        // column at exactly that x.
        if (secondColumn < 0) secondColumn = second;
        EXPECT_EQ(second, secondColumn) << block.text().toStdString();
    }
    const int room = box->viewport()->width();
    if (widest > room) {
        EXPECT_TRUE(box->horizontalScrollBar()->isVisible());
        // Scroll range plus visible width must reach the widest line; e.g. widest 412.3 in a
        // 300-wide viewport needs a maximum of at least 112, allowing for rounding.
        EXPECT_GE(box->horizontalScrollBar()->maximum() + room, std::ceil(widest) - 1);
    }
    // Estimated text height: number of blocks times the font's line spacing.
    const qreal height = box->blockCount() * QFontMetricsF(box->font()).lineSpacing();
    if (height > box->viewport()->height()) {
        EXPECT_TRUE(box->verticalScrollBar()->isVisible());
        EXPECT_GE(box->verticalScrollBar()->maximum(), 1);
    }
}

// Cases range from ordinary values through negative ones, values near the limits of double, and
// infinities and NaNs.
INSTANTIATE_TEST_SUITE_P(
    FitTexts, ResultBox,
    testing::Values(
        ProgressCase{"Typical", {40, 1, 4.2, 3}, {0.5, 0.25, 0.125, 1}},
        ProgressCase{"NegativeCentreAndBase", {30, 2, -4, -5}, {1.3e-6, -2e-5, 1.327239e-6, -3}},
        ProgressCase{"AllNegativeHugeExponents",
                     {-1.797e308, -2e-300, -8.888888e+300, -1e-308},
                     {-1.797e308, -2e-300, -8.888888e+300, -1e-308}},
        ProgressCase{"NotFinite", {-kInf, kNaN, -kNaN, kInf}, {-kNaN, -kInf, kNaN, kInf}}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

// A long fit: 2000 points and 20000 iterations that never converge. The box is painted
// while it runs, no more often than the screen shows frames.
TEST(ProgressDuringTheFit, IsPaintedAtTheScreensRate)
{
    InitResources();
    TempDir dir;
    FakeShell shell;
    CKurvalinDlg dlg(shell);
    dlg.Create();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    std::string pairs;
    for (int i = 0; i < 2000; ++i) {
        const double x = 0.01 * i;
        // A Gaussian of height 50, centred at 10, on a base of 5, plus a 0 to 6 ripple from i % 7,
        // so the fit never settles exactly.
        pairs += std::to_string(x) + " " +
                 std::to_string(50 * std::exp(-(x - 10) * (x - 10) / 8.0) + 5 + (i % 7)) + "\n";
    }
    shell.openAnswers.push_back(dir.Write("pairs.txt", pairs));
    // Focuses the pairs radio before clicking it, then confirms with OK.
    shell.modalScripts.push_back([](CDialog& chooser) {
        chooser.GetDlgItem(IDC_FORMAT_PAIRS)->setFocus();
        qobject_cast<QAbstractButton*>(chooser.GetDlgItem(IDC_FORMAT_PAIRS))->click();
        qobject_cast<QAbstractButton*>(chooser.GetDlgItem(IDOK))->click();
        return chooser.result();
    });
    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_OPEN))->click();
    ASSERT_EQ(dlg.workspace().m_pointCount, 2000);

    // Counts paint events reaching the result box's viewport; returning false lets each paint
    // proceed normally.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    auto* box = qobject_cast<SunkenText*>(dlg.GetDlgItem(IDC_RESULT));
    box->viewport()->installEventFilter(&counter);
    // Starting values and a 20000-iteration limit; the convergence threshold of 0 makes
    // convergence before the limit unlikely.
    const std::pair<int, const char*> fields[] = {
        {IDC_INIT_A, "40"}, {IDC_INIT_B, "1"},         {IDC_INIT_C, "10"},
        {IDC_INIT_D, "3"},  {IDC_ITER_LIMIT, "20000"}, {IDC_CONV_PERCENT, "0"}};
    for (const auto& [id, text] : fields) dlg.SetDlgItemText(id, text);

    QElapsedTimer clock;
    clock.start();
    // The click runs the whole fit before returning, so the elapsed time covers all of it.
    qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_CALC))->click();
    const double seconds = clock.nsecsElapsed() / 1e9;
    ASSERT_EQ(shell.messages.size(), 1u);  // the limit was reached: the whole 20000 ran
    const double rate = dlg.screen()->refreshRate();
    // The fit must span more than three frames, or the upper bound on paints proves nothing.
    ASSERT_GT(seconds * rate, 3) << "the fit was too short to be seen";
    EXPECT_GE(counter.paints, 1);
    // At most one paint per frame plus one; e.g. 2 s at 60 Hz allows up to 121 paints.
    EXPECT_LE(counter.paints, seconds * rate + 1);
    // The final text's first line reports 20000 of 20000 iterations.
    EXPECT_TRUE(box->toPlainText().startsWith("計算回数 20000/20000\n"));
}

}  // namespace

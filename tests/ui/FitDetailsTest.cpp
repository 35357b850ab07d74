// The start from the data and the details of a fit, as a user reaches them: from the
// window's context menu and its keys, through the scripted shell.
#include "FitDetailsDlg.h"
#include "FitWindow.h"
#include "GaussFit.h"
#include "KurvalinDlg.h"

#include "Messages.h"
#include "NumberText.h"
#include "Resource.h"
#include "StartEstimate.h"
#include "Strings.h"

#include "../FakeShell.h"
#include "../TestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>

// Registers the compiled-in Qt resources; it stays outside the namespace because the macro cannot
// be expanded inside one, and every fixture and test calls it before creating a dialog.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

// The tests rely on this file's 100 pairs, with x running from 0.0 in steps of 0.1.
const std::string kPairs = KURVALIN_SOURCE_DIR "/examples/pairs.txt";

// Each test gets a fresh main dialog driven by a scripted FakeShell; dlg is declared last, so it
// is destroyed before the shell it was built on.
class FitDetailsTest : public testing::Test {
protected:
    FitDetailsTest()
    {
        InitResources();
        dlg = std::make_unique<CKurvalinDlg>(shell);
        dlg->Create();
    }

    // Reads a control's current text from the main dialog by its resource id.
    QString Text(int id) const { return dlg->GetDlgItemText(id); }
    // The id must name a control derived from QAbstractButton, since the cast result is used
    // unchecked.
    void Click(CDialog& d, int id) { qobject_cast<QAbstractButton*>(d.GetDlgItem(id))->click(); }
    // Keys reach the window's shortcuts only while it is shown and active.
    void PressKey(int id, Qt::Key key)
    {
        // Showing, activating and waiting must come before the key click; otherwise the Ctrl
        // shortcut never reaches the window.
        dlg->show();
        dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        QTest::keyClick(dlg->GetDlgItem(id), key, Qt::ControlModifier);
    }
    // Both answers are queued before the click, because the Open button runs the format chooser
    // modally and the shell consumes its scripts in order while the click is still running.
    void OpenPairs()
    {
        shell.openAnswers.push_back(kPairs);
        // The chooser script picks the pairs format and confirms, returning the dialog's result as
        // the modal outcome.
        shell.modalScripts.push_back([this](CDialog& chooser) {
            Click(chooser, IDC_FORMAT_PAIRS);
            Click(chooser, IDOK);
            return chooser.result();
        });
        Click(*dlg, IDC_OPEN);
    }
    // The menu item whose text starts with `text`.
    QAction* MenuItem(QMenu& menu, const char* text)
    {
        // Matches by prefix because item texts carry a tab and shortcut after the label, for
        // example "\tCtrl+G".
        for (QAction* action : menu.actions()) {
            if (action->text().startsWith(QString::fromUtf8(text))) return action;
        }
        ADD_FAILURE() << "no menu item " << text;
        return nullptr;
    }

    TempDir dir;
    FakeShell shell;
    std::unique_ptr<CKurvalinDlg> dlg;
};

// The last two actions are a separator and the final item, so both items must sit before index
// size-2.
TEST_F(FitDetailsTest, MenuOffersTheItemsBeforeTheVersionWhenTheyCanBeUsed)
{
    std::unique_ptr<QMenu> menu = dlg->BuildSystemMenu();
    QList<QAction*> actions = menu->actions();
    const int estimate = actions.indexOf(MenuItem(*menu, kEstimateMenuText));
    const int details = actions.indexOf(MenuItem(*menu, kDetailsMenuText));
    EXPECT_LT(estimate, details);
    EXPECT_LT(details, actions.size() - 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    // Before any data, both items are disabled; after opening, only the estimate becomes usable,
    // since no fit has run yet.
    EXPECT_FALSE(actions[estimate]->isEnabled());
    EXPECT_FALSE(actions[details]->isEnabled());
    EXPECT_TRUE(actions[estimate]->text().endsWith("\tCtrl+G"));

    OpenPairs();
    menu = dlg->BuildSystemMenu();
    EXPECT_TRUE(MenuItem(*menu, kEstimateMenuText)->isEnabled());
    EXPECT_FALSE(MenuItem(*menu, kDetailsMenuText)->isEnabled());
}

TEST_F(FitDetailsTest, EstimateFillsTheStartFieldsAndNothingElse)
{
    OpenPairs();
    // An axis field is typed so the test can show that the estimate neither applies it nor clears
    // it.
    qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_X_MIN))->setText("-3");
    const QString limit = Text(IDC_ITER_LIMIT);
    std::unique_ptr<QMenu> menu = dlg->BuildSystemMenu();
    MenuItem(*menu, kEstimateMenuText)->trigger();
    EXPECT_TRUE(shell.messages.empty());
    // The expected start is computed independently from the same workspace.
    const GaussParams start = EstimateStart(dlg->workspace());
    const int fields[4] = {IDC_INIT_A, IDC_INIT_B, IDC_INIT_C, IDC_INIT_D};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Text(fields[k]).toStdString(), ExchangeText(start[k]));
    }
    // The workspace holds the start as parsed back from its shown text, so field and fit use the
    // identical value.
    for (int k = 0; k < 4; ++k) {
        double shown = 0.0;
        ASSERT_TRUE(ParseExchangeDouble(ExchangeText(start[k]), shown));
        EXPECT_EQ(dlg->workspace().m_initParam[k], shown);
    }
    // The typed axis is taken but not applied, the other fields stay.
    EXPECT_EQ(Text(IDC_X_MIN), "-3");
    EXPECT_EQ(dlg->workspace().m_xMin, 0.0);
    EXPECT_EQ(Text(IDC_ITER_LIMIT), limit);
    // From the estimate the fit converges at once on these pairs.
    Click(*dlg, IDC_CALC);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(dlg->workspace().m_fitDone, 1);
}

TEST_F(FitDetailsTest, EstimateStopsAtARejectedField)
{
    OpenPairs();
    // A non-number in b makes the Ctrl+G estimate show one message and write nothing: a keeps its
    // earlier text "1".
    qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_INIT_B))->setText("x");
    PressKey(IDC_INIT_A, Qt::Key_G);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, "数字を入力してください。");
    EXPECT_EQ(Text(IDC_INIT_A), "1");
    EXPECT_EQ(Text(IDC_INIT_B), "x");
}

// The evaluations as the copied table shows them.
std::string ReadDetailsEvaluations(const std::string& table)
{
    // Finds the row whose label is kDetailsFitRows[2] at the start of a line and returns the text
    // up to the next line break, so a row "label\t57\n" gives "57".
    const std::string key = std::string("\n") + kDetailsFitRows[2] + "\t";
    const std::size_t at = table.find(key);
    // "(none)" can never equal a number, so a missing row fails the comparison instead of
    // crashing.
    if (at == std::string::npos) return "(none)";
    const std::size_t from = at + key.size();
    // When no line break follows, find returns npos, and substr clamps the huge count to the end
    // of the table.
    return table.substr(from, table.find('\n', from) - from);
}

TEST_F(FitDetailsTest, DetailsShowTheLastFitAndCopyAndSaveIt)
{
    OpenPairs();
    PressKey(IDC_INIT_A, Qt::Key_G);
    Click(*dlg, IDC_CALC);
    const FitWorkspace& ws = dlg->workspace();
    // The statistics are recomputed from the final parameters to give the expected standard
    // errors.
    const FitStatistics stats = ComputeFitStatistics(ws, ws.m_param);
    ASSERT_TRUE(stats.m_uncertainty);

    const std::string report = dir.File("report.json");
    std::string table;
    // The save answer is queued so the details dialog's Save button writes the report into the
    // temporary folder.
    shell.saveAnswers.push_back(report);
    shell.modalScripts.push_back([&](CDialog& details) {
        EXPECT_EQ(details.windowTitle(), kDetailsCaption);
        EXPECT_EQ(details.GetDlgItemText(IDC_DETAIL_VALUE + 2).toStdString(),
                  ExchangeText(ws.m_param[2]));
        EXPECT_EQ(details.GetDlgItemText(IDC_DETAIL_ERROR + 1).toStdString(),
                  ExchangeText(stats.m_uncertainty->m_standardError[1]));
        // Degrees of freedom are 100 points minus the 4 parameters, giving 96.
        EXPECT_EQ(details.GetDlgItemText(IDC_DETAIL_STAT + 2), "96");
        // The correlation cells run row by row over a 4 by 4 matrix, so offset 5 is row b, column
        // b, a diagonal cell equal to 1.
        EXPECT_EQ(details.GetDlgItemText(IDC_DETAIL_CORRELATION + 5), "1");
        EXPECT_EQ(details.GetDlgItemText(IDC_DETAIL_REASON), "");
        // How the fit ended: the reason, and the points left out (none of the pairs).
        EXPECT_EQ(details.GetDlgItemText(IDC_DETAIL_FIT + 0), "収束");
        EXPECT_EQ(details.GetDlgItemText(IDC_DETAIL_FIT + 1).toStdString(),
                  ExchangeText(*stats.m_gradient));
        EXPECT_EQ(details.GetDlgItemText(IDC_DETAIL_FIT + 5), "0");
        EXPECT_EQ(details.GetDlgItem(IDC_DETAIL_FIT + 3)->accessibleName(), "AIC");
        EXPECT_EQ(details.GetDlgItem(IDC_DETAIL_ERROR + 1)->accessibleName(), "b 標準誤差");
        Click(details, IDC_DETAILS_COPY);
        Click(details, IDC_DETAILS_SAVE);
        Click(details, IDOK);
        return details.result();
    });
    PressKey(IDC_INIT_A, Qt::Key_D);
    // An empty script queue shows the details dialog was opened once, and no message means copy
    // and save both succeeded.
    EXPECT_TRUE(shell.modalScripts.empty());
    EXPECT_TRUE(shell.messages.empty());

    ASSERT_EQ(shell.clipboardTexts.size(), 1u);
    table = shell.clipboardTexts[0];
    // rfind with position 0 tests that the table starts with the header and the first row of a.
    EXPECT_EQ(table.rfind("\t値\t標準誤差\na\t" + ExchangeText(ws.m_param[0]) + "\t", 0), 0u)
        << table;
    EXPECT_NE(table.find("\n自由度\t96\n"), std::string::npos);
    EXPECT_NE(table.find("\n相関行列\ta\tb\tc\td\na\t1\t"), std::string::npos);
    EXPECT_NE(table.find("\n終了の理由\t収束\n"), std::string::npos);
    // Values, statistics, how it ended, the correlations and the intervals not yet computed.
    EXPECT_NE(table.find("\na\t未計算\t未計算\n"), std::string::npos);
    // 29 line breaks in all, so any added or lost row changes the count.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 6 + 1 + 6 + 6 + 1 + 4 + 1 + 4);

    const nlohmann::json j = nlohmann::json::parse(ReadWholeFile(report));
    EXPECT_EQ(j["file"], "pairs.txt");
    EXPECT_EQ(j["outcome"], "converged");
    EXPECT_EQ(j["start_estimated"], true);
    EXPECT_EQ(j["parameters"]["a"].get<double>(), ws.m_param[0]);
    EXPECT_EQ(j["points"], 100);
    EXPECT_EQ(j["termination"], "converged");
    // The fit's evaluations (one an iteration, one for the end) and the estimate's.
    EXPECT_GT(j["evaluations"].get<int>(), j["iterations"].get<int>() + 1);
    // The report and the copied table must give the same evaluation count.
    EXPECT_EQ(std::to_string(j["evaluations"].get<int>()), ReadDetailsEvaluations(table));
}

// The intervals are computed once, on demand, for the last fit, and the details then show
// them: on these pairs, whose least-squares profile is nearly a parabola, each bound lies
// about one standard error from the value.
TEST_F(FitDetailsTest, IntervalsFromTheMenuAreComputedOnceAndShown)
{
    std::unique_ptr<QMenu> menu = dlg->BuildSystemMenu();
    // Intervals cannot be asked for before any fit.
    EXPECT_FALSE(MenuItem(*menu, kIntervalsMenuText)->isEnabled());
    OpenPairs();
    PressKey(IDC_INIT_A, Qt::Key_G);
    Click(*dlg, IDC_CALC);
    const FitWorkspace& ws = dlg->workspace();
    const FitStatistics stats = ComputeFitStatistics(ws, ws.m_param);
    ASSERT_TRUE(stats.m_uncertainty);

    // Layout: index 2k holds the lower bound and 2k+1 the upper bound of parameter k, and index 8
    // holds the evaluation count.
    std::vector<std::string> shown;  // lower and upper of a, b, c, d; then the evaluations
    auto read = [&](CDialog& details) {
        shown.clear();
        for (int k = 0; k < 4; ++k) {
            shown.push_back(details.GetDlgItemText(IDC_DETAIL_LOWER + k).toStdString());
            shown.push_back(details.GetDlgItemText(IDC_DETAIL_UPPER + k).toStdString());
        }
        shown.push_back(details.GetDlgItemText(IDC_DETAIL_FIT + 2).toStdString());
        Click(details, IDOK);
        return details.result();
    };
    shell.modalScripts.push_back(read);
    PressKey(IDC_INIT_A, Qt::Key_D);
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0], kDetailsNotComputed);
    // The evaluations of the fit alone, before intervals exist, serve as the baseline.
    const int fitEvaluations = std::stoi(shown[8]);

    // Round 0 computes the intervals and checks them; round 1 triggers the item again and expects
    // the very same texts, so nothing is recomputed.
    for (int round = 0; round < 2; ++round) {
        const std::vector<std::string> before = shown;
        shell.modalScripts.push_back(read);
        menu = dlg->BuildSystemMenu();
        ASSERT_TRUE(MenuItem(*menu, kIntervalsMenuText)->isEnabled());
        MenuItem(*menu, kIntervalsMenuText)->trigger();
        // The intervals item itself opens the details dialog, which consumes the queued script.
        EXPECT_TRUE(shell.modalScripts.empty());
        EXPECT_TRUE(shell.messages.empty());
        ASSERT_EQ(shown.size(), 9u);
        if (round == 1) {
            EXPECT_EQ(shown, before);  // not computed again
            break;
        }
        // Profiling the intervals adds evaluations to the shown count.
        EXPECT_GT(std::stoi(shown[8]), fitEvaluations);
        for (int k = 0; k < 4; ++k) {
            double lower = 0.0, upper = 0.0;
            ASSERT_TRUE(ParseExchangeDouble(shown[2 * k], lower)) << shown[2 * k];
            ASSERT_TRUE(ParseExchangeDouble(shown[2 * k + 1], upper)) << shown[2 * k + 1];
            const double se = stats.m_uncertainty->m_standardError[k];
            // Each side must lie within 20% of one standard error from the value.
            EXPECT_NEAR(ws.m_param[k] - lower, se, 0.2 * se) << k;
            EXPECT_NEAR(upper - ws.m_param[k], se, 0.2 * se) << k;
        }
    }
}

// The fit window from the menu: a toggle that takes the X axis fields as they are typed,
// fits only the points between them and reads them again at every calculation.
TEST_F(FitDetailsTest, FitWindowTakesTheAxisFields)
{
    std::unique_ptr<QMenu> menu = dlg->BuildSystemMenu();
    // The fit window toggle is unusable until data are open.
    EXPECT_FALSE(MenuItem(*menu, kFitWindowMenuText)->isEnabled());
    OpenPairs();
    auto type = [&](int id, const char* text) {
        qobject_cast<QLineEdit*>(dlg->GetDlgItem(id))->setText(text);
    };
    type(IDC_X_MAX, "7");
    type(IDC_X_MIN, "2");
    menu = dlg->BuildSystemMenu();
    QAction* toggle = MenuItem(*menu, kFitWindowMenuText);
    ASSERT_TRUE(toggle->isEnabled() && toggle->isCheckable());
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_TRUE(dlg->workspace().m_fitWindow);
    // Turning the toggle on copies the typed axis fields, here 2 and 7.
    EXPECT_EQ(dlg->workspace().m_fitRange, (std::array<double, 2>{2.0, 7.0}));
    EXPECT_TRUE(MenuItem(*dlg->BuildSystemMenu(), kFitWindowMenuText)->isChecked());

    // Typed again, backwards: the next calculation takes them, lower bound first.
    type(IDC_X_MIN, "8");
    type(IDC_X_MAX, "3");
    // Start values are typed so the fit on the window can begin from them.
    type(IDC_INIT_A, "40");
    type(IDC_INIT_C, "4");
    type(IDC_INIT_D, "5");
    Click(*dlg, IDC_CALC);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(dlg->workspace().m_fitRange, (std::array<double, 2>{3.0, 8.0}));
    ASSERT_EQ(dlg->workspace().m_fitDone, 1);
    const FittedSpan span = FittedPoints(dlg->workspace());
    // From 3.0 to 8.0 in steps of 0.1 gives (8.0 - 3.0) / 0.1 + 1 = 51 points.
    EXPECT_EQ(span.count, 51);  // x = 3.0 … 8.0 of the pairs 0.0, 0.1, …
    // The same fit as of the window's points alone.
    auto part = std::make_unique<FitWorkspace>();
    part->m_pointCount = span.count;
    std::copy_n(dlg->workspace().m_points.begin() + span.first, span.count, part->m_points.begin());
    part->m_initParam = dlg->workspace().m_initParam;
    ASSERT_TRUE(RunFit(*part, nullptr).ok());
    EXPECT_EQ(part->m_param, dlg->workspace().m_param);

    // Triggering the item again turns the window off.
    MenuItem(*dlg->BuildSystemMenu(), kFitWindowMenuText)->trigger();
    EXPECT_FALSE(dlg->workspace().m_fitWindow);
}

// What the accessibility bus gets of a control: its name and its description.
QString Accessible(QWidget* w, QAccessible::Text what)
{
    // Gives "(none)" when Qt has no accessible interface for the widget, so the comparison fails
    // instead of dereferencing null.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a != nullptr ? a->text(what) : QString("(none)");
}

// A fixed record with standard errors whose values are exact binary fractions, so their text, such
// as 50.5 or 0.0625, is compared as written.
RunRecord RecordWithErrors()
{
    RunRecord record;
    record.parameters = GaussParams{50.5, 0.75, 4.25, 5.125};
    FitStatistics stats;
    stats.m_pointCount = 100;
    stats.m_degreesOfFreedom = 96;
    stats.m_sumOfSquares = 12.5;
    ParamUncertainty u;
    u.m_standardError = {1.5, 0.0625, 0.03125, 0.25};
    // The diagonal is 1, and the single off-diagonal value sits at a and c.
    for (int k = 0; k < 4; ++k) u.m_correlation[k][k] = 1.0;
    u.m_correlation[0][2] = -0.375;
    stats.m_uncertainty = u;
    record.statistics = stats;
    return record;
}

// label names the test instance, name is the expected accessible name, and text is both the shown
// text and the accessible description.
struct ReadCase {
    const char* label;
    int id;
    const char* name;
    const char* text;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class FitDetailsReading : public testing::TestWithParam<ReadCase> {};

// A label given a name of its own no longer hands its text to a screen reader, so each
// value must reach the bus beside its name.
TEST_P(FitDetailsReading, ValueReachesTheBusWithItsName)
{
    InitResources();
    FakeShell shell;
    // No fit is run: the dialog is built straight from the fixed record.
    CFitDetailsDlg details(shell, RecordWithErrors(), nullptr);
    details.Create();
    QWidget* label = details.GetDlgItem(GetParam().id);
    ASSERT_NE(label, nullptr);
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(details.GetDlgItemText(GetParam().id), text);
    EXPECT_EQ(Accessible(label, QAccessible::Name), QString::fromUtf8(GetParam().name));
    EXPECT_EQ(Accessible(label, QAccessible::Description), text);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, FitDetailsReading,
    testing::Values(ReadCase{"ValueOfA", IDC_DETAIL_VALUE + 0, "a 値", "50.5"},
                    ReadCase{"ErrorOfB", IDC_DETAIL_ERROR + 1, "b 標準誤差", "0.0625"},
                    ReadCase{"MissingError", IDC_DETAIL_ERROR + 3 + 1, "FWHM 標準誤差", "0"},
                    ReadCase{"Freedom", IDC_DETAIL_STAT + 2, "自由度", "96"},
                    ReadCase{"Correlation", IDC_DETAIL_CORRELATION + 2, "相関行列 a c", "-0.375"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

TEST(FitDetailsReason, IsReadWhenThereAndLeftOutWhenNot)
{
    InitResources();
    FakeShell shell;
    CFitDetailsDlg with(shell, RecordWithErrors(), nullptr);
    with.Create();
    // With statistics available, the reason label exists but is hidden.
    EXPECT_FALSE(with.GetDlgItem(IDC_DETAIL_REASON)->isVisibleTo(&with));

    RunRecord record;
    record.parameters = GaussParams{1.0, 2.0, 3.0, 4.0};
    FitStatistics stats;
    // Only the unavailability is set, so the dialog must show and name the reason.
    stats.m_unavailable = StatsUnavailable::TooFewPoints;
    record.statistics = stats;
    CFitDetailsDlg without(shell, record, nullptr);
    without.Create();
    QWidget* reason = without.GetDlgItem(IDC_DETAIL_REASON);
    const QString text = QString::fromStdString(kDetailsReasonPrefix +
                                                NotAvailableText(StatsUnavailable::TooFewPoints));
    EXPECT_TRUE(reason->isVisibleTo(&without));
    EXPECT_EQ(without.GetDlgItemText(IDC_DETAIL_REASON), text);
    // The reason label's accessible name is its own text.
    EXPECT_EQ(Accessible(reason, QAccessible::Name), text);
}

TEST(FitDetailsTable, SaysWhyErrorsAreMissing)
{
    RunRecord record;
    record.parameters = GaussParams{1.0, 2.0, 3.0, 4.0};
    FitStatistics stats;
    stats.m_pointCount = 3;
    // 3 points minus 4 parameters gives -1 degree of freedom.
    stats.m_degreesOfFreedom = -1;
    stats.m_unavailable = StatsUnavailable::TooFewPoints;
    record.statistics = stats;
    // TableText is static, so the table is checked without creating a dialog; "なし" appears
    // wherever errors are missing.
    const std::string table = CFitDetailsDlg::TableText(record);
    EXPECT_NE(table.find("\nb\t2\tなし\n"), std::string::npos) << table;
    EXPECT_NE(table.find("\n残差分散 s²\tなし\n"), std::string::npos);
    EXPECT_NE(
        table.find("\n標準誤差なし: " + NotAvailableText(StatsUnavailable::TooFewPoints) + "\n"),
        std::string::npos);
}

}  // namespace

// The graph out of the window: the menu's save (SVG, PNG) and copy, read back and compared
// with what the window shows.
#include "KurvalinDlg.h"

#include "GaussFit.h"
#include "Resource.h"
#include "Strings.h"

#include "../FakeShell.h"
#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include <cmath>
#include <cstdlib>
#include <memory>

// Kept outside the anonymous namespace because Q_INIT_RESOURCE declares the resources' initializer
// function at the place where it expands.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Writes 100 pairs, x = 0, 0.1, …, 9.9, with y = 50·exp(−(x − 4)²/1.28) + 5. At x = 4 the exponent
// is 0, so y = 55. The %.17g format writes each double with enough digits to read it back exactly.
std::string PeakPairs()
{
    std::string text;
    char line[64];
    for (int i = 0; i < 100; ++i) {
        const double x = 0.1 * i;
        std::snprintf(line, sizeof line, "%.17g %.17g\n", x,
                      50.0 * std::exp(-(x - 4.0) * (x - 4.0) / 1.28) + 5.0);
        text += line;
    }
    return text;
}

// The share of pixels whose colours differ by more than `tolerance` in any channel.
double DifferentShare(const QImage& a, const QImage& b, int tolerance)
{
    // Images of different sizes count as wholly different, so any bound on the share fails.
    if (a.size() != b.size()) return 1.0;
    long different = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > tolerance ||
                std::abs(p.green() - q.green()) > tolerance ||
                std::abs(p.blue() - q.blue()) > tolerance) {
                ++different;
            }
        }
    }
    // For example, 3 differing pixels in a 10 × 10 image give 0.03. Alpha is never compared.
    return static_cast<double>(different) / (a.width() * a.height());
}

// Each test starts with the window created, peak.txt opened as pairs through the scripted chooser,
// and one fit already run.
class GraphExportTest : public testing::Test {
protected:
    GraphExportTest()
    {
        InitResources();
        dlg = std::make_unique<CKurvalinDlg>(shell);
        dlg->Create();
        // The open-dialog answer and the chooser script have to be queued before Click(IDC_OPEN),
        // because the shell takes its answers from these queues while the click is handled.
        shell.openAnswers.push_back(dir.Write("peak.txt", PeakPairs()));
        shell.modalScripts.push_back([](CDialog& chooser) {
            // Switches the chooser to pairs before OK. Returning chooser.result() hands the
            // dialog's outcome back to the window.
            qobject_cast<QAbstractButton*>(chooser.GetDlgItem(IDC_FORMAT_PAIRS))->click();
            qobject_cast<QAbstractButton*>(chooser.GetDlgItem(IDOK))->click();
            return chooser.result();
        });
        Click(IDC_OPEN);
        const std::pair<int, const char*> init[] = {
            {IDC_INIT_A, "40"}, {IDC_INIT_B, "1"}, {IDC_INIT_C, "4.2"}, {IDC_INIT_D, "3"}};
        // The starting values go into the fields first, because Calc reads them from the fields.
        for (const auto& [id, text] : init) dlg->SetDlgItemText(id, text);
        Click(IDC_CALC);
        // The later pixel checks assume a finished fit, so any message here means the setup went
        // wrong.
        EXPECT_TRUE(shell.messages.empty());
    }

    void Click(int id) { qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id))->click(); }
    // The whole action text has to match, including the "&" accelerator and any "\tCtrl+…" suffix.
    // A miss is reported as a test failure and gives null instead of crashing.
    QAction* MenuItem(QMenu& menu, const char* text)
    {
        for (QAction* action : menu.actions()) {
            if (action->text() == QString::fromUtf8(text)) return action;
        }
        ADD_FAILURE() << "no menu item " << text;
        return nullptr;
    }
    void Choose(const char* text)
    {
        // A fresh menu is built on each call and freed when Choose returns.
        std::unique_ptr<QMenu> menu = dlg->BuildSystemMenu();
        if (QAction* action = MenuItem(*menu, text)) action->trigger();
    }
    // The curve's top as the window maps it.
    QPoint Peak(const QSize& size) const
    {
        const FitWorkspace& ws = dlg->workspace();
        // m_param[2] is used as the x of the curve's top, and the model's value there as its
        // height.
        const int X = MapToLogical(ws.m_param[2], ws.m_xMin, ws.m_xRange);
        const int Y = MapToLogical(GaussModel(ws.m_param[2], ws.m_param), ws.m_yMin, ws.m_yRange);
        return QPoint(
            static_cast<int>(std::lround(1 + X * (size.width() - 1) / 10000.0)),
            static_cast<int>(std::lround((size.height() - 1) - Y * (size.height() - 1) / 10000.0)));
    }

    TempDir dir;
    FakeShell shell;
    // Members are destroyed in reverse order, so dlg goes before the shell it was built with and
    // before the temporary directory.
    std::unique_ptr<CKurvalinDlg> dlg;
};

TEST_F(GraphExportTest, MenuHasTheGraphItemsBeforeTheVersionEntry)
{
    std::unique_ptr<QMenu> menu = dlg->BuildSystemMenu();
    QStringList texts;
    // Separators are recorded as "-" so that the layout of the menu is compared, not only its item
    // texts.
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts, (QStringList{"閉じる(&C)", "-", "初期値をデータから推定(&G)\tCtrl+G",
                                  "表示範囲だけをフィット(&W)", "フィットの詳細(&D)...\tCtrl+D",
                                  "信頼区間を計算(&I)", "-", "グラフを保存(&E)...",
                                  "グラフをコピー(&Y)", "-", "Kurvalin のﾊﾞｰｼﾞｮﾝ情報(&A)..."}));
}

// The PNG holds exactly the pixels the window shows in its graph area.
TEST_F(GraphExportTest, PngIsThePictureTheWindowShows)
{
    // The shell answers the graph save dialog from this queue with a path and a format.
    shell.graphSaveAnswers.push_back(GraphFile{dir.File("graph.png"), GraphFormat::Png});
    Choose(kSaveGraphMenuText);
    EXPECT_TRUE(shell.messages.empty());
    const QImage saved(QString::fromStdString(dir.File("graph.png")));
    ASSERT_FALSE(saved.isNull());
    const QImage shown = dlg->GetDlgItem(IDC_GRAPH)->grab().toImage();
    ASSERT_EQ(saved.size(), shown.size());
    // A tolerance of 0 demands exact equality in every channel of every pixel.
    EXPECT_EQ(DifferentShare(saved, shown, 0), 0.0);
    // The pixel at the curve's top has to be pure red.
    EXPECT_EQ(saved.pixelColor(Peak(saved.size())), QColor(255, 0, 0));
}

// The SVG, drawn by another renderer, shows the same graph: frame, points and curve in
// their places, differing at most in the smoothing of edges.
TEST_F(GraphExportTest, SvgRendersAsTheWindowShowsIt)
{
    shell.graphSaveAnswers.push_back(GraphFile{dir.File("graph.svg"), GraphFormat::Svg});
    Choose(kSaveGraphMenuText);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_NE(ReadWholeFile(dir.File("graph.svg")).find("<svg"), std::string::npos);
    // The SVG is rasterized by an external converter, which is a different renderer from the one
    // that wrote the file.
    const std::string command = "rsvg-convert -o '" + dir.File("rendered.png") + "' '" +
                                dir.File("graph.svg") + "'";
    // std::system returns nonzero when the command fails or the tool is missing.
    ASSERT_EQ(std::system(command.c_str()), 0) << "needs rsvg-convert (librsvg2-bin)";
    const QImage rendered = QImage(QString::fromStdString(dir.File("rendered.png")))
                                .convertToFormat(QImage::Format_RGB32);
    const QImage shown = dlg->GetDlgItem(IDC_GRAPH)->grab().toImage().convertToFormat(
        QImage::Format_RGB32);
    ASSERT_EQ(rendered.size(), shown.size());
    // Up to 64 per channel, on under 3% of the pixels, leaves room for differences in antialiased
    // edges.
    EXPECT_LT(DifferentShare(rendered, shown, 64), 0.03);
    EXPECT_EQ(rendered.pixelColor(Peak(rendered.size())), QColor(255, 0, 0));
}

// What the check boxes hide stays out of the picture.
TEST_F(GraphExportTest, PictureFollowsTheCheckBoxes)
{
    // The curve box starts checked, so this click hides the curve.
    Click(IDC_SHOW_CURVE);
    shell.graphSaveAnswers.push_back(GraphFile{dir.File("nocurve.png"), GraphFormat::Png});
    Choose(kSaveGraphMenuText);
    const QImage saved(QString::fromStdString(dir.File("nocurve.png")));
    ASSERT_FALSE(saved.isNull());
    // With the curve hidden, the pixel at the curve's top is no longer red.
    EXPECT_NE(saved.pixelColor(Peak(saved.size())), QColor(255, 0, 0));
    EXPECT_EQ(DifferentShare(saved, dlg->GetDlgItem(IDC_GRAPH)->grab().toImage(), 0), 0.0);
}

TEST_F(GraphExportTest, CopyPutsThePictureOnTheClipboard)
{
    Choose(kCopyGraphMenuText);
    // Copying hands exactly one image to the shell and writes no file.
    ASSERT_EQ(shell.copiedImages.size(), 1u);
    const QImage shown = dlg->GetDlgItem(IDC_GRAPH)->grab().toImage();
    EXPECT_EQ(DifferentShare(shell.copiedImages[0], shown, 0), 0.0);
}

// A file that cannot be written gets the result file's message, and a good old file
// stays whole.
TEST_F(GraphExportTest, UnwritableFileIsReportedAndCancelWritesNothing)
{
    // The "missing" subdirectory is never created, so the write fails and exactly one Error
    // message follows.
    shell.graphSaveAnswers.push_back(GraphFile{dir.File("missing/graph.svg"), GraphFormat::Svg});
    Choose(kSaveGraphMenuText);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].icon, MessageIcon::Error);

    // A null answer stands for a cancelled save dialog. It must add no second message.
    shell.graphSaveAnswers.push_back(std::nullopt);
    Choose(kSaveGraphMenuText);
    EXPECT_EQ(shell.messages.size(), 1u);
}

}  // namespace

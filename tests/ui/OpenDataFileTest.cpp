// Data files from the desktop: named on the command line, or dropped on the window.
#include "KurvalinDlg.h"

#include "Resource.h"
#include "StartupOptions.h"

#include "../FakeShell.h"
#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <memory>

// Registers the bundled resources so the dialog can load its pictures; the fixture calls it before
// building each dialog.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

// ---------------------------------------------------------------- the command line

struct ArgumentsCase {
    // Used both as the generated test-name suffix and by PrintTo, so it must be a unique
    // identifier.
    const char* name;
    QStringList arguments;
    // Whether ParseStartupOptions must return a value; when false, the file and layout below are
    // never checked.
    bool accepted;
    std::optional<std::string> file;
    // The expected layout constant, or nullopt when the command line names none.
    std::optional<int> layout;
};

// gtest finds this through argument-dependent lookup and prints only the case name instead of the
// struct's raw bytes.
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

class StartupArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(StartupArguments, AreReadAsTheUsageSays)
{
    const ArgumentsCase& c = GetParam();
    QString error;
    // Rejection is signalled by an empty optional, with the reason written into error; that text
    // is streamed into the failure message below.
    const std::optional<StartupOptions> options = ParseStartupOptions(c.arguments, error);
    ASSERT_EQ(options.has_value(), c.accepted) << error.toStdString();
    // For a refused command line the only rule left is that some reason was given.
    if (!options) {
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    EXPECT_EQ(options->file, c.file);
    EXPECT_EQ(options->layout, c.layout);
}

// The expected path for RelativeFileMadeAbsolute is computed when the suite is instantiated, e.g.
// /home/u plus /peak.txt gives /home/u/peak.txt, so the working directory must not change before
// the test runs. A layout without a file, two files, and an unknown option are all refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupArguments,
    testing::Values(
        ArgumentsCase{"Nothing", {"kurvalin"}, true, std::nullopt, std::nullopt},
        ArgumentsCase{
            "AbsoluteFile", {"kurvalin", "/data/peak.txt"}, true, "/data/peak.txt", std::nullopt},
        ArgumentsCase{"RelativeFileMadeAbsolute",
                      {"kurvalin", "peak.txt"},
                      true,
                      (QDir::currentPath() + "/peak.txt").toStdString(),
                      std::nullopt},
        ArgumentsCase{
            "Pairs", {"kurvalin", "--layout", "pairs", "/d/p.txt"}, true, "/d/p.txt", kFormatPairs},
        ArgumentsCase{"SamplesWithEquals",
                      {"kurvalin", "--layout=samples", "/d/s.txt"},
                      true,
                      "/d/s.txt",
                      kFormatSamples},
        ArgumentsCase{"UnknownLayout",
                      {"kurvalin", "--layout", "xy", "/d/p.txt"},
                      false,
                      std::nullopt,
                      std::nullopt},
        ArgumentsCase{"LayoutWithoutFile",
                      {"kurvalin", "--layout", "pairs"},
                      false,
                      std::nullopt,
                      std::nullopt},
        ArgumentsCase{
            "TwoFiles", {"kurvalin", "/a.txt", "/b.txt"}, false, std::nullopt, std::nullopt},
        ArgumentsCase{"UnknownOption",
                      {"kurvalin", "--bins", "5", "/a.txt"},
                      false,
                      std::nullopt,
                      std::nullopt}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- opening

int ChoosePairs(CDialog& chooser)
{
    // Queued as a modal script: it checks the pairs radio, presses OK and hands back the chooser's
    // result code.
    qobject_cast<QAbstractButton*>(chooser.GetDlgItem(IDC_FORMAT_PAIRS))->click();
    qobject_cast<QAbstractButton*>(chooser.GetDlgItem(IDOK))->click();
    return chooser.result();
}

class OpenFromDesktop : public testing::Test {
protected:
    // dlg is declared after shell and dir, so it is destroyed first, while the shell it was built
    // with still exists.
    OpenFromDesktop()
    {
        InitResources();
        dlg = std::make_unique<CKurvalinDlg>(shell);
    }
    QString Text(int id) const { return dlg->GetDlgItemText(id); }
    bool Enabled(int id) const { return dlg->GetDlgItem(id)->isEnabled(); }

    // A drag of `data` entering the window and dropped; whether the window took it.
    bool Drop(QMimeData& data)
    {
        // Both events use the same point inside the window; the drop is sent even when the enter
        // was refused, and the return value needs both accepted.
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dlg.get(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(dlg.get(), &drop);
        QCoreApplication::processEvents();  // the file is opened once the drop has ended
        return enter.isAccepted() && drop.isAccepted();
    }

    TempDir dir;
    FakeShell shell;
    std::unique_ptr<CKurvalinDlg> dlg;
};

TEST_F(OpenFromDesktop, FileFromTheCommandLineAsksForItsLayoutOnceTheWindowRuns)
{
    // No layout is given, so opening must go through the chooser, whose answer is queued below.
    dlg->OpenAtStart(dir.Write("pairs.txt", "1 5\n2 9\n3 4\n"), std::nullopt);
    shell.modalScripts.push_back(ChoosePairs);
    dlg->Create();
    EXPECT_EQ(shell.modalScripts.size(), 1u);  // not before the window runs
    // Runs the queued open: the chooser appears, the script is consumed, and the file is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell.modalScripts.empty());
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(Text(IDC_FILE_NAME), "pairs.txt");
    // Three lines of pairs give three points; the bin controls stay disabled because pairs data is
    // already counted.
    EXPECT_EQ(dlg->workspace().m_pointCount, 3);
    EXPECT_TRUE(Enabled(IDC_CALC));
    EXPECT_FALSE(Enabled(IDC_APPLY_BINS));
}

TEST_F(OpenFromDesktop, GivenLayoutSkipsTheChooser)
{
    // No modal script is queued: with the layout given, the chooser must not be shown.
    dlg->OpenAtStart(dir.Write("samples.txt", "1\n2\n2\n3\n"), kFormatSamples);
    dlg->Create();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(Text(IDC_FILE_NAME), "samples.txt");
    // Four samples read as raw values, which enables the bin count to be applied.
    EXPECT_EQ(dlg->workspace().m_rawCount, 4);
    EXPECT_TRUE(Enabled(IDC_APPLY_BINS));
}

TEST_F(OpenFromDesktop, RefusedFileShowsTheReadersMessageAndLeavesAnEmptyWindow)
{
    dlg->OpenAtStart(dir.Write("bad.txt", "1 2\nx 3\n"), kFormatPairs);
    dlg->Create();
    QCoreApplication::processEvents();
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], (FakeShell::Message{"2 行目に数値として読めない文字があります。",
                                                     MessageIcon::Error}));
    // After the refusal the window shows no file name and no points, and the fit cannot be
    // started.
    EXPECT_EQ(Text(IDC_FILE_NAME), "");
    EXPECT_EQ(dlg->workspace().m_pointCount, 0);
    EXPECT_FALSE(Enabled(IDC_CALC));
}

TEST_F(OpenFromDesktop, DroppedFileOpensAsTheOpenButtonDoes)
{
    dlg->Create();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.Write("p.txt", "1 5\n2 9\n")))});
    shell.modalScripts.push_back(ChoosePairs);
    // The drop must be accepted and must raise the same chooser as the open button.
    EXPECT_TRUE(Drop(data));
    EXPECT_TRUE(shell.modalScripts.empty());
    EXPECT_EQ(Text(IDC_FILE_NAME), "p.txt");
    EXPECT_EQ(dlg->workspace().m_pointCount, 2);
}

// Text, a web link, a folder or two files at once are not data files: the window takes
// none of them and nothing happens.
TEST_F(OpenFromDesktop, AnythingElseDroppedDoesNothing)
{
    dlg->Create();
    const QString a = QString::fromStdString(dir.Write("a.txt", "1 2\n"));
    const QString b = QString::fromStdString(dir.Write("b.txt", "1 2\n"));
    std::vector<std::unique_ptr<QMimeData>> drags;
    drags.push_back(std::make_unique<QMimeData>());
    drags.back()->setText("1 2\n3 4\n");
    drags.push_back(std::make_unique<QMimeData>());
    drags.back()->setUrls({QUrl("https://example.org/data.txt")});
    drags.push_back(std::make_unique<QMimeData>());
    drags.back()->setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.path().string()))});
    drags.push_back(std::make_unique<QMimeData>());
    drags.back()->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    // Each of the four drags (plain text, a remote link, the temporary folder itself, and two
    // local files) must be refused.
    for (auto& data : drags) EXPECT_FALSE(Drop(*data));
    // Refused drops raise no message at all.
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(Text(IDC_FILE_NAME), "");
}

}  // namespace

// The production shell, offscreen: the dialogs it shows are Qt's own, so the tests
// answer them from a timer while they run modally.
#include "QtShell.h"

#include "CDialog.h"

#include "../TestFiles.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QComboBox>
#include <QListView>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QProcess>
#include <memory>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>

namespace {

// The dialogs remember their folder in the user's settings: the tests keep theirs apart.
[[maybe_unused]] const bool kTestSettings = [] {
    QStandardPaths::setTestModeEnabled(true);
    return true;
}();

// Runs `step` on the modal widget that is open once the event loop runs again.
void WhenModalOpens(std::function<void(QWidget*)> step)
{
    QTimer::singleShot(0, [step] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        step(modal);
    });
}

TEST(QtShell, MessageBoxHasItsIconOkAloneAndTheApplicationName)
{
    auto error = QtShell::MakeMessageBox(nullptr, "ファイルが開けませんでした", MessageIcon::Error);
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(error->text(), "ファイルが開けませんでした");
    EXPECT_EQ(error->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(error->windowTitle(), "kurvalin_platform_tests");
    EXPECT_EQ(QtShell::MakeMessageBox(nullptr, "x", MessageIcon::Exclamation)->icon(),
              QMessageBox::Warning);
}

TEST(QtShell, FileDialogsFilterTextAndAll)
{
    for (bool save : {false, true}) {
        auto dialog = QtShell::MakeFileDialog(nullptr, save);
        EXPECT_EQ(dialog->nameFilters(), (QStringList{"ﾃｷｽﾄ(*.txt)", "全て(*.*)"}));
        EXPECT_EQ(dialog->defaultSuffix(), "txt");
        EXPECT_EQ(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    }
}

TEST(QtShell, SaveDialogAddsTxtAndAsksBeforeReplacing)
{
    TempDir dir;
    QtShell shell;

    // A name typed without extension gets ".txt".
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(QString::fromStdString(dir.path().string()));
        dialog->selectFile("result");
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    EXPECT_EQ(shell.GetSaveFileName(nullptr), dir.File("result.txt"));

    // An existing file: the dialog asks, and "No" keeps it open until cancelled.
    dir.Write("old.txt", "keep");
    bool asked = false;
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(QString::fromStdString(dir.path().string()));
        dialog->selectFile("old.txt");
        WhenModalOpens([&, dialog](QWidget* question) {
            auto* box = qobject_cast<QMessageBox*>(question);
            ASSERT_NE(box, nullptr);
            asked = true;
            box->button(QMessageBox::No)->click();
            QTimer::singleShot(0, dialog, &QFileDialog::reject);
        });
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    EXPECT_EQ(shell.GetSaveFileName(nullptr), std::nullopt);
    EXPECT_TRUE(asked);
}

// Waits, running the event loop, until `done` holds or a few seconds have passed.
bool Await(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// The browser is started through xdg-open, found on PATH: each test puts its own there.
class Browser : public testing::Test {
protected:
    Browser() : m_path(qgetenv("PATH"))
    {
        qputenv("PATH", QByteArray::fromStdString(bin.path().string()));
    }
    ~Browser() override { qputenv("PATH", m_path); }

    void Opener(const std::string& script)
    {
        const std::string file = bin.Write("xdg-open", "#!/bin/sh\n" + script + "\n");
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
    // Whether the opening failed, once the opener has ended.
    bool Fails(const std::string& page)
    {
        auto failed = std::make_shared<bool>(false);
        QtShell shell;
        shell.OpenInBrowser(page, [failed] { *failed = true; });
        EXPECT_TRUE(Await([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return QCoreApplication::instance()->findChildren<QProcess*>().isEmpty();
        }));
        return *failed;
    }

    TempDir bin;
    TempDir pages;

private:
    QByteArray m_path;
};

TEST_F(Browser, FailsForAMissingPage)
{
    Opener("exit 0");
    EXPECT_TRUE(Fails("/nonexistent/help/helpindex.htm"));
}

TEST_F(Browser, FailsWithoutXdgOpen)
{
    EXPECT_TRUE(Fails(pages.Write("helpindex.htm", "<html></html>")));
}

TEST_F(Browser, FailsWhenXdgOpenReportsFailure)
{
    Opener("exit 3");
    EXPECT_TRUE(Fails(pages.Write("helpindex.htm", "<html></html>")));
}

TEST_F(Browser, OpensThePageWhenXdgOpenSucceeds)
{
    const std::string finished = pages.File("opened");
    Opener("echo \"$1\" > '" + finished + "'");
    const std::string page = pages.Write("helpindex.htm", "<html></html>");
    EXPECT_FALSE(Fails(page));
    EXPECT_EQ(ReadWholeFile(finished), "file://" + page + "\n");
}

// The application's window is an ordinary top-level window, run without modality; the
// other dialogs stay modal dialogs.
TEST(QtShell, AppWindowRunsAsANormalWindowAndDialogsModally)
{
    QtShell shell;
    for (unsigned style : {unsigned(kSystemMenu | kAppWindow), unsigned(kSystemMenu)}) {
        const DialogTemplate t{
            903,
            "Kurvalin",
            "IPAPGothic",
            9,
            100,
            60,
            style,
            {{IDOK, ControlKind::PushButton, "終了", 10, 10, 43, 14, kDefPushButton | kTabStop}}};
        CDialog dialog(t, shell);
        const bool app = (style & kAppWindow) != 0;
        EXPECT_EQ(dialog.windowType(), app ? Qt::Window : Qt::Dialog);
        Qt::WindowModality modality = Qt::WindowModal;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = dialog.isVisible();
            modality = dialog.windowModality();
            dialog.EndDialog(IDOK);
        });
        EXPECT_EQ(shell.DoModal(dialog), IDOK);
        EXPECT_TRUE(shown);
        EXPECT_EQ(modality, app ? Qt::NonModal : Qt::ApplicationModal);
        EXPECT_EQ(dialog.size(),
                  QSize(dialog.units().ToPixelsX(100), dialog.units().ToPixelsY(60)));
    }
}

// The rows the dialog's list shows for its folder, once the folder has been read.
QStringList Listed(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QStringList names;
    if (view == nullptr) return names;
    Await([&] { return view->model()->rowCount(view->rootIndex()) >= 3; });
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    }
    names.sort();
    return names;
}

TEST(QtShell, AllFilesFilterListsNamesWithoutADot)
{
    TempDir dir;
    dir.Write("README", "1 2\n");
    dir.Write("data.txt", "1 2\n");
    dir.Write("data.csv", "1 2\n");
    for (bool save : {false, true}) {
        auto dialog = QtShell::MakeFileDialog(nullptr, save);
        dialog->setDirectory(QString::fromStdString(dir.path().string()));
        dialog->show();
        // The user picks the second filter from the list.
        auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(filters, nullptr);
        QTest::keyClick(filters, Qt::Key_Down);
        ASSERT_EQ(dialog->selectedNameFilter(), "全て(*.*)");
        EXPECT_EQ(Listed(*dialog), (QStringList{"README", "data.csv", "data.txt"})) << save;
        dialog->hide();
    }
}

TEST(QtShell, GraphDialogOffersSvgAndPngWithTheirExtension)
{
    auto dialog = QtShell::MakeGraphFileDialog(nullptr);
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"SVG (*.svg)", "PNG (*.png)"}));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), "svg");
    dialog->show();
    auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(filters, nullptr);
    QTest::keyClick(filters, Qt::Key_Down);
    EXPECT_EQ(dialog->defaultSuffix(), "png");
}

// The folder of the last chosen file is where every file dialog starts, in this run and
// the next: it is the one entry of the user's settings file.
TEST(QtShell, FileDialogsStartInTheFolderLastUsed)
{
    TempDir dir;
    QtShell shell;
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(QString::fromStdString(dir.path().string()));
        dialog->selectFile("graph");
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    std::optional<GraphFile> chosen = shell.GetSaveGraphFileName(nullptr);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->path, dir.File("graph.svg"));
    EXPECT_EQ(chosen->format, GraphFormat::Svg);

    const QString folder = QString::fromStdString(dir.path().string());
    for (bool save : {false, true}) {
        EXPECT_EQ(QtShell::MakeFileDialog(nullptr, save)->directory().absolutePath(), folder);
    }
    EXPECT_EQ(QtShell::MakeGraphFileDialog(nullptr)->directory().absolutePath(), folder);

    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         "/kurvalin/kurvalin.conf";
    QSettings stored(file, QSettings::IniFormat);
    EXPECT_EQ(stored.allKeys(), QStringList{"lastFolder"});
    EXPECT_EQ(stored.value("lastFolder").toString(), folder);
}

}  // namespace

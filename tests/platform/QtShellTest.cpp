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
#include <functional>

namespace {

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

TEST(QtShell, BrowserRefusesAMissingPage)
{
    QtShell shell;
    EXPECT_FALSE(shell.OpenInBrowser("/nonexistent/help/helpindex.htm"));
}

// The application's window is an ordinary top-level window, run without modality; the
// other dialogs stay modal dialogs.
TEST(QtShell, AppWindowRunsAsANormalWindowAndDialogsModally)
{
    QtShell shell;
    for (unsigned style : {unsigned(kSystemMenu | kAppWindow), unsigned(kSystemMenu)}) {
        const DialogTemplate t{903, "Kurvalin", "IPAPGothic", 9, 100, 60, style,
                               {{IDOK, ControlKind::PushButton, "終了", 10, 10, 43, 14,
                                 kDefPushButton | kTabStop}}};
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
        EXPECT_EQ(dialog.size(), QSize(dialog.units().ToPixelsX(100), dialog.units().ToPixelsY(60)));
    }
}

}  // namespace

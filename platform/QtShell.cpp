#include "QtShell.h"

#include "CDialog.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>

QString QtShell::ApplicationName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

std::unique_ptr<QMessageBox> QtShell::MakeMessageBox(QWidget* owner, const std::string& text,
                                                     MessageIcon icon)
{
    auto box = std::make_unique<QMessageBox>(
        icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning,
        ApplicationName(), QString::fromStdString(text), QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    return box;
}

void QtShell::MessageBox(QWidget* owner, const std::string& text, MessageIcon icon)
{
    MakeMessageBox(owner, text, icon)->exec();
}

std::unique_ptr<QFileDialog> QtShell::MakeFileDialog(QWidget* owner, bool save)
{
    auto dialog = std::make_unique<QFileDialog>(owner);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilters({QStringLiteral("ﾃｷｽﾄ(*.txt)"), QStringLiteral("全て(*.*)")});
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->selectFile(QStringLiteral("*.txt"));
    return dialog;
}

namespace {

std::optional<std::string> RunFileDialog(QWidget* owner, bool save)
{
    std::unique_ptr<QFileDialog> dialog = QtShell::MakeFileDialog(owner, save);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().first().toStdString();
}

}  // namespace

std::optional<std::string> QtShell::GetOpenFileName(QWidget* owner)
{
    return RunFileDialog(owner, false);
}

std::optional<std::string> QtShell::GetSaveFileName(QWidget* owner)
{
    return RunFileDialog(owner, true);
}

int QtShell::DoModal(CDialog& dialog)
{
    dialog.Create();
    // Centred over its owner, or on the screen when it has none.
    const QRect area = dialog.parentWidget() != nullptr
                           ? dialog.parentWidget()->window()->frameGeometry()
                           : dialog.screen()->availableGeometry();
    dialog.move(area.center() - dialog.rect().center());
    if ((dialog.dialogTemplate().style & kAppWindow) == 0) return dialog.exec();
    // The application's own window blocks nothing and belongs to no other window, so it
    // is shown as a normal window and its end is awaited; exec() would mark it modal.
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec();
    return dialog.result();
}

bool QtShell::OpenInBrowser(const std::string& path)
{
    if (!QFileInfo::exists(QString::fromStdString(path))) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

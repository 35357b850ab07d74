#include "QtShell.h"

#include "CDialog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QUrl>

#include <memory>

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

namespace {

constexpr const char* kAllFilesFilter = "全て(*.*)";
constexpr const char* kSvgFilter = "SVG (*.svg)";
constexpr const char* kPngFilter = "PNG (*.png)";

QSettings UserSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kurvalin"),
                     QStringLiteral("kurvalin"));
}

// The filter "全て(*.*)" keeps its Windows text, but a name needs no dot on Linux: while
// it is chosen, the dialog's model matches every name. The dialog sets the model's
// patterns from the filter whenever one is chosen, and this runs after it.
void ListEveryFileUnderAll(QFileDialog& dialog)
{
    auto apply = [&dialog] {
        if (dialog.selectedNameFilter() != QString::fromUtf8(kAllFilesFilter)) return;
        if (auto* model = dialog.findChild<QFileSystemModel*>(
                QStringLiteral("qt_filesystem_model"))) {
            model->setNameFilters({QStringLiteral("*")});
        }
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, apply);
}

std::unique_ptr<QFileDialog> MakeDialog(QWidget* owner, bool save, const QStringList& filters)
{
    auto dialog = std::make_unique<QFileDialog>(owner);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilters(filters);
    const QString folder = QtShell::LastFolder();
    if (!folder.isEmpty()) dialog->setDirectory(folder);
    return dialog;
}

// The chosen file, remembering its folder; nothing when cancelled.
std::optional<QString> Run(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString file = dialog.selectedFiles().first();
    QtShell::RememberFolderOf(file);
    return file;
}

}  // namespace

QString QtShell::LastFolder()
{
    const QString folder = UserSettings().value(QStringLiteral("lastFolder")).toString();
    return QFileInfo(folder).isDir() ? folder : QString();
}

void QtShell::RememberFolderOf(const QString& file)
{
    QSettings settings = UserSettings();
    settings.setValue(QStringLiteral("lastFolder"), QFileInfo(file).absolutePath());
}

std::unique_ptr<QFileDialog> QtShell::MakeFileDialog(QWidget* owner, bool save)
{
    auto dialog = MakeDialog(owner, save,
                             {QStringLiteral("ﾃｷｽﾄ(*.txt)"), QString::fromUtf8(kAllFilesFilter)});
    ListEveryFileUnderAll(*dialog);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->selectFile(QStringLiteral("*.txt"));
    return dialog;
}

std::unique_ptr<QFileDialog> QtShell::MakeGraphFileDialog(QWidget* owner)
{
    auto dialog = MakeDialog(owner, true,
                             {QString::fromUtf8(kSvgFilter), QString::fromUtf8(kPngFilter)});
    // The extension follows the chosen format.
    QFileDialog* d = dialog.get();
    auto follow = [d](const QString& filter) {
        d->setDefaultSuffix(filter == QString::fromUtf8(kPngFilter) ? QStringLiteral("png")
                                                                    : QStringLiteral("svg"));
    };
    QObject::connect(d, &QFileDialog::filterSelected, d, follow);
    follow(d->selectedNameFilter());
    return dialog;
}

std::optional<std::string> QtShell::GetOpenFileName(QWidget* owner)
{
    std::optional<QString> file = Run(*MakeFileDialog(owner, false));
    if (!file) return std::nullopt;
    return file->toStdString();
}

std::optional<std::string> QtShell::GetSaveFileName(QWidget* owner)
{
    std::optional<QString> file = Run(*MakeFileDialog(owner, true));
    if (!file) return std::nullopt;
    return file->toStdString();
}

std::optional<GraphFile> QtShell::GetSaveGraphFileName(QWidget* owner)
{
    std::unique_ptr<QFileDialog> dialog = MakeGraphFileDialog(owner);
    std::optional<QString> file = Run(*dialog);
    if (!file) return std::nullopt;
    const bool png = dialog->selectedNameFilter() == QString::fromUtf8(kPngFilter);
    QString path = *file;
    // The dialog does not always add the default suffix itself (a name typed over a
    // filter with a blank); the format's extension is added here then.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += png ? QStringLiteral(".png") : QStringLiteral(".svg");
    }
    return GraphFile{path.toStdString(), png ? GraphFormat::Png : GraphFormat::Svg};
}

void QtShell::CopyImage(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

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

void QtShell::OpenInBrowser(const std::string& path, std::function<void()> onFailure)
{
    const QString file = QString::fromStdString(path);
    if (!QFileInfo::exists(file)) {
        onFailure();
        return;
    }
    // xdg-open ends with a failure code when nothing can open the page; it may also stay
    // as long as the browser it started, so its end is awaited without blocking.
    auto* opener = new QProcess(QCoreApplication::instance());
    auto reported = std::make_shared<bool>(false);
    auto fail = [onFailure = std::move(onFailure), reported] {
        if (*reported) return;
        *reported = true;
        onFailure();
    };
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, fail](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         fail();
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, fail](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) fail();
                         opener->deleteLater();
                     });
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->start(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(file).toString()});
}

void QtShell::SetClipboardText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

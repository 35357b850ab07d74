// QtShell: the outside world of the dialogs on Qt. Message boxes and file dialogs are
// Qt's own (the file dialogs Qt-drawn, so that they behave alike on every desktop); the
// clipboard is Qt's; the browser is the desktop's, started through xdg-open.
//
// The file dialogs start in the folder last used by any of them, remembered across runs
// in the user's configuration folder (QSettings: ~/.config/kurvalin/kurvalin.conf, the
// one entry "lastFolder"); nothing else is stored. Under the filter "全て(*.*)" they list
// every file, names without a dot included.
#pragma once

#include "Shell.h"

#include <QString>
#include <memory>

class QFileDialog;
class QMessageBox;

class QtShell : public Shell {
public:
    void MessageBox(QWidget* owner, const std::string& text, MessageIcon icon) override;
    std::optional<std::string> GetOpenFileName(QWidget* owner) override;
    std::optional<std::string> GetSaveFileName(QWidget* owner) override;
    std::optional<GraphFile> GetSaveGraphFileName(QWidget* owner) override;
    void CopyImage(const QImage& image) override;
    int DoModal(CDialog& dialog) override;
    void OpenInBrowser(const std::string& path, std::function<void()> onFailure) override;
    void SetClipboardText(const std::string& text) override;

    // The dialogs as they are shown, for the tests of this class.
    static std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const std::string& text,
                                                       MessageIcon icon);
    static std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, bool save);
    static std::unique_ptr<QFileDialog> MakeGraphFileDialog(QWidget* owner);

    // The folder the file dialogs start in, and remembering the one a file was chosen in.
    static QString LastFolder();
    static void RememberFolderOf(const QString& file);

    // The caption of every message box: the program file's name without folder and
    // extension.
    static QString ApplicationName();
};

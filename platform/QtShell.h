// QtShell: the outside world of the dialogs on Qt. Message boxes and file dialogs are
// Qt's own (the file dialogs Qt-drawn, so that they behave alike on every desktop);
// the browser is the desktop's, through QDesktopServices.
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
    int DoModal(CDialog& dialog) override;
    bool OpenInBrowser(const std::string& path) override;
    void SetClipboardText(const std::string& text) override;

    // The dialogs as they are shown, for the tests of this class.
    static std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const std::string& text,
                                                       MessageIcon icon);
    static std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* owner, bool save);

    // The caption of every message box: the program file's name without folder and
    // extension.
    static QString ApplicationName();
};

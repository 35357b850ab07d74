// Shell: everything the dialogs need from the outside world, behind one interface that
// each dialog is handed at construction. Production uses QtShell; tests use a scripted
// fake that answers file dialogs and sub-dialogs from a queue and records every
// message box, so that no test has to chase a modal window.
#pragma once

#include <functional>
#include <optional>
#include <string>

class CDialog;
class QImage;
class QWidget;

enum class MessageIcon { Error, Exclamation };

enum class GraphFormat { Svg, Png };

struct GraphFile {
    std::string path;
    GraphFormat format = GraphFormat::Svg;
};

class Shell {
public:
    virtual ~Shell() = default;

    // A message box with an OK button only, captioned with the application's name.
    virtual void MessageBox(QWidget* owner, const std::string& text, MessageIcon icon) = 0;

    // The open and save dialogs: the full path of the chosen file, or nothing when the
    // user cancels. Both filter "ﾃｷｽﾄ(*.txt)" and "全て(*.*)", start with the name
    // "*.txt" and add ".txt" to a name typed without extension; the save dialog asks
    // before it replaces an existing file.
    virtual std::optional<std::string> GetOpenFileName(QWidget* owner) = 0;
    virtual std::optional<std::string> GetSaveFileName(QWidget* owner) = 0;

    // Creates the dialog's controls, initialises it and runs it modally; returns the
    // code it ended with (IDOK, IDCANCEL).
    virtual int DoModal(CDialog& dialog) = 0;

    // The save dialog of a graph picture: the full path and the format its filter chose
    // ("SVG (*.svg)" or "PNG (*.png)"), or nothing when the user cancels. The format's
    // extension is added to a name typed without one; it asks before it replaces a file.
    virtual std::optional<GraphFile> GetSaveGraphFileName(QWidget* owner) = 0;

    // Puts a picture on the desktop's clipboard.
    virtual void CopyImage(const QImage& image) = 0;

    // Opens a local file in the desktop's web browser. When that fails (the file is
    // missing, no program can open it, or the program that opens it reports failure)
    // onFailure is called: at once, or once that program has ended.
    virtual void OpenInBrowser(const std::string& path, std::function<void()> onFailure) = 0;

    // Puts text (UTF-8) on the clipboard.
    virtual void SetClipboardText(const std::string& text) = 0;
};

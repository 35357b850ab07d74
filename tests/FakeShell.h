// FakeShell: the outside world of the dialogs, scripted for tests. File dialogs and
// sub-dialogs are answered from queues; every message box, every page opened in the
// browser and every picture put on the clipboard is recorded. An unexpected dialog fails the test
// and is cancelled.
#pragma once

#include "CDialog.h"
#include "Shell.h"

#include <gtest/gtest.h>

#include <QImage>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class FakeShell : public Shell {
public:
    struct Message {
        std::string text;
        MessageIcon icon;
        bool operator==(const Message& o) const { return text == o.text && icon == o.icon; }
    };
    // Plays the user's part in a modal dialog that has been created and initialised;
    // returns the code the dialog ends with.
    using ModalScript = std::function<int(CDialog&)>;

    std::vector<Message> messages;
    std::deque<std::optional<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<ModalScript> modalScripts;
    std::deque<std::optional<GraphFile>> graphSaveAnswers;
    std::vector<QImage> copiedImages;
    std::vector<std::string> browsed;
    bool browserWorks = true;
    std::vector<std::string> clipboardTexts;

    void MessageBox(QWidget*, const std::string& text, MessageIcon icon) override
    {
        messages.push_back(Message{text, icon});
    }

    std::optional<std::string> GetOpenFileName(QWidget*) override
    {
        return Next(openAnswers, "open dialog");
    }

    std::optional<std::string> GetSaveFileName(QWidget*) override
    {
        return Next(saveAnswers, "save dialog");
    }

    int DoModal(CDialog& dialog) override
    {
        dialog.Create();
        if (modalScripts.empty()) {
            ADD_FAILURE() << "unexpected modal dialog " << dialog.windowTitle().toStdString();
            return IDCANCEL;
        }
        ModalScript script = std::move(modalScripts.front());
        modalScripts.pop_front();
        return script(dialog);
    }

    std::optional<GraphFile> GetSaveGraphFileName(QWidget*) override
    {
        if (graphSaveAnswers.empty()) {
            ADD_FAILURE() << "unexpected graph save dialog";
            return std::nullopt;
        }
        std::optional<GraphFile> answer = graphSaveAnswers.front();
        graphSaveAnswers.pop_front();
        return answer;
    }

    void CopyImage(const QImage& image) override { copiedImages.push_back(image); }

    void OpenInBrowser(const std::string& path, std::function<void()> onFailure) override
    {
        browsed.push_back(path);
        if (!browserWorks) onFailure();
    }

    void SetClipboardText(const std::string& text) override { clipboardTexts.push_back(text); }

private:
    static std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers,
                                           const char* what)
    {
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected " << what;
            return std::nullopt;
        }
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

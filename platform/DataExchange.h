// The dialog data exchange: settings travel between the fields and their members.
//
// Numbers take the text forms and reading rules of NumberText.h (core); a text travels
// unchanged. A rejected field shows the framework's prompt, takes the focus with all its
// text selected, and stops the exchange: the members before it are taken, it and the
// rest keep their values.
#pragma once

#include <QString>
#include <string>

class CDialog;
class CWnd;

class CDataExchange {
public:
    CDataExchange(CDialog& dialog, bool saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_dialog(dialog)
    {
    }

    const bool m_bSaveAndValidate;  // true: fields to members
    CDialog& m_dialog;

    // True once a field was rejected: every later exchange call does nothing.
    bool Stopped() const { return m_stopped; }
    // Rejects the field: prompt, focus and selection, and the exchange stops.
    void Fail(int id, const char* prompt);

private:
    bool m_stopped = false;
};

void DDX_Control(CDataExchange& dx, int id, CWnd& control);
void DDX_Text(CDataExchange& dx, int id, int& value);
void DDX_Text(CDataExchange& dx, int id, double& value);
void DDX_Text(CDataExchange& dx, int id, std::string& value);

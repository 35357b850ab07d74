// The dialog data exchange: settings travel between the fields and their members.
//
// The load direction writes an integer as plain decimal, a double as "%.*g" with 15
// significant digits (three-digit exponent) and a text unchanged. The save direction
// reads the first 31 characters of the field, allows blanks and tabs around the number,
// and rejects an empty field, anything else after the number, and a zero whose text
// does not start with "0" ("-0", ".0"; "0.0" passes). A rejected field shows the
// framework's prompt, takes the focus with all its text selected, and stops the
// exchange: the members before it are taken, it and the rest keep their values.
#pragma once

#include <QString>
#include <string>

class CDialog;
class CWnd;

class CDataExchange {
public:
    CDataExchange(CDialog& dialog, bool saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_dialog(dialog) {}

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

// The text forms, on their own.
QString ExchangeText(int value);
QString ExchangeText(double value);
bool ParseExchangeInt(const QString& text, int& value);
bool ParseExchangeDouble(const QString& text, double& value);

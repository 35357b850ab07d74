/*
 * Each DDX_Text call either writes a member into its field or, when saving, reads the field back
 * into the member, parsing numbers. DDX_Control binds a control object to its template widget.
 * Every call checks Stopped first, so once Fail has run the rest of that exchange does nothing.
 */
#include "DataExchange.h"

#include "CDialog.h"
#include "ControlObjects.h"
#include "FrameworkStrings.h"
#include "NumberText.h"

#include <QLineEdit>

void CDataExchange::Fail(int id, const char* prompt)
{
    // Set before the prompt, so every later call in this exchange returns at once.
    m_stopped = true;
    m_dialog.shell().MessageBox(&m_dialog, prompt, MessageIcon::Exclamation);
    if (QWidget* field = m_dialog.GetDlgItem(id)) {
        field->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
    }
}

void DDX_Control(CDataExchange& dx, int id, CWnd& control)
{
    if (dx.Stopped()) return;
    // An object that already has a widget keeps it, so repeated exchanges bind it only once.
    if (control.widget() == nullptr) control.Attach(dx.m_dialog.GetDlgItem(id));
}

void DDX_Text(CDataExchange& dx, int id, int& value)
{
    if (dx.Stopped()) return;
    if (!dx.m_bSaveAndValidate) {
        dx.m_dialog.SetDlgItemText(id, QString::fromStdString(ExchangeText(value)));
        return;
    }
    // Parsed into a local, so a rejected text leaves the member as it was.
    int parsed = 0;
    if (!ParseExchangeInt(dx.m_dialog.GetDlgItemText(id).toStdString(), parsed)) {
        dx.Fail(id, kPromptInteger);
        return;
    }
    value = parsed;
}

void DDX_Text(CDataExchange& dx, int id, double& value)
{
    if (dx.Stopped()) return;
    if (!dx.m_bSaveAndValidate) {
        dx.m_dialog.SetDlgItemText(id, QString::fromStdString(ExchangeText(value)));
        return;
    }
    double parsed = 0.0;
    if (!ParseExchangeDouble(dx.m_dialog.GetDlgItemText(id).toStdString(), parsed)) {
        dx.Fail(id, kPromptNumber);
        return;
    }
    value = parsed;
}

void DDX_Text(CDataExchange& dx, int id, std::string& value)
{
    if (dx.Stopped()) return;
    if (!dx.m_bSaveAndValidate) {
        dx.m_dialog.SetDlgItemText(id, QString::fromStdString(value));
    } else {
        // Taken without any check; an empty field gives an empty string.
        value = dx.m_dialog.GetDlgItemText(id).toStdString();
    }
}

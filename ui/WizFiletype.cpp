#include "WizFiletype.h"

#include "DialogTemplates.h"
#include "KurvalinDlg.h"
#include "Resource.h"

#include <QRadioButton>

CWizFiletype::CWizFiletype(Shell& shell, QWidget* parent)
    : CDialog(FileFormatTemplate(), shell, parent)
{
}

bool CWizFiletype::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* samples = qobject_cast<QRadioButton*>(GetDlgItem(IDC_FORMAT_SAMPLES))) {
        samples->setChecked(true);
    }
    return true;
}

void CWizFiletype::OnOK()
{
    auto* samples = qobject_cast<QRadioButton*>(GetDlgItem(IDC_FORMAT_SAMPLES));
    const bool samplesChosen = samples != nullptr && samples->isChecked();
    // The chooser is only shown over the main window; without one there is no workspace
    // to tell, and the choice goes nowhere.
    if (g_pMainDlg != nullptr) {
        g_pMainDlg->workspace().m_fileFormat = samplesChosen ? kFormatSamples : kFormatPairs;
    }
    CDialog::OnOK();
}

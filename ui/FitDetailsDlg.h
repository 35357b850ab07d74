// CFitDetailsDlg: the details of the last successful fit, for publishing it. Each
// parameter with its standard error, FWHM and area with theirs, the sum of squared
// residuals, s², the degrees of freedom, R², the points used, the iterations and the
// correlation matrix, in the fields' 15-digit form. One button copies the whole table
// as tab-separated text, one saves the JSON report through the save dialog.
#pragma once

#include "CDialog.h"
#include "RunReport.h"

#include <string>

class CFitDetailsDlg : public CDialog {
    Q_OBJECT
public:
    CFitDetailsDlg(Shell& shell, RunRecord record, QWidget* parent);

    void OnCopy();
    void OnSaveReport();

    // The table as the copy button puts it on the clipboard: one row a line, cells
    // separated by tabs, the same texts the dialog shows.
    static std::string TableText(const RunRecord& record);

protected:
    bool OnInitDialog() override;
    const MessageMap& GetMessageMap() const override;

private:
    RunRecord m_record;
};

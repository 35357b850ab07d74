// CWizFiletype: asks, at every open, which layout the chosen data file has. It opens
// with the raw samples choice selected; OK writes the choice into the main window's
// m_fileFormat, cancel leaves it as it was.
#pragma once

#include "CDialog.h"

class CWizFiletype : public CDialog {
    Q_OBJECT
public:
    CWizFiletype(Shell& shell, QWidget* parent);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};

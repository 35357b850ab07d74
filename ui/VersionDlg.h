// CVersionDlg: the version information, shown from the main window's menu. No members
// of its own; OK, Esc and the close box end it.
#pragma once

#include "CDialog.h"

class CVersionDlg : public CDialog {
    Q_OBJECT
public:
    CVersionDlg(Shell& shell, QWidget* parent);
};

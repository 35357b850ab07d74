#include "Kurvalin.h"

#include "KurvalinDlg.h"
#include "QtShell.h"

bool CKurvalinApp::InitInstance()
{
    QtShell shell;
    CKurvalinDlg dlg(shell);
    dlg.DoModal();
    return false;
}

/*
 * Builds the shell and main window, hands over any start file, then runs the window modally until
 * it closes.
 */
#include "Kurvalin.h"

#include "KurvalinDlg.h"
#include "QtShell.h"

bool CKurvalinApp::InitInstance(const StartupOptions& options)
{
    QtShell shell;
    CKurvalinDlg dlg(shell);
    if (options.file) dlg.OpenAtStart(*options.file, options.layout);
    dlg.DoModal();
    return false;
}

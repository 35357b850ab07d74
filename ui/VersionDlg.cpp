/*
 * Builds the version dialog from its template, with CDialog's behaviour unchanged.
 */
#include "VersionDlg.h"

#include "DialogTemplates.h"

CVersionDlg::CVersionDlg(Shell& shell, QWidget* parent) : CDialog(VersionTemplate(), shell, parent)
{
}

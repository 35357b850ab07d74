// The program's dialog templates as data: the main window (IDD_MAIN), the version box
// (IDD_VERSION), the chooser of the data file's format (IDD_FILE_FORMAT) and the
// details of a fit (IDD_FIT_DETAILS). The
// framework builds the dialogs from them; the window code only picks the template.
//
// Every template asks for the font IPAPGothic at 9 points; positions and sizes are in
// dialog units of that font. Control order is the template order, which is the tab order.
#pragma once

#include "DialogTemplate.h"

// Built on first use, then the same object for the rest of the program.
const DialogTemplate& MainTemplate();
const DialogTemplate& VersionTemplate();
const DialogTemplate& FileFormatTemplate();
const DialogTemplate& FitDetailsTemplate();

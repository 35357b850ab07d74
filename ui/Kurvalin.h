// CKurvalinApp: starts the program. InitInstance runs the main window modally; when it
// closes, the program ends. A file named on the command line is opened once the window
// runs.
#pragma once

#include "StartupOptions.h"

class CKurvalinApp {
public:
    // Runs the main window to its end; returns false, as there is no message loop of
    // the application's own to enter afterwards.
    bool InitInstance(const StartupOptions& options = {});
};

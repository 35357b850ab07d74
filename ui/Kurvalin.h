// CKurvalinApp: starts the program. InitInstance runs the main window modally; when it
// closes, the program ends. Nothing is saved between runs.
#pragma once

class CKurvalinApp {
public:
    // Runs the main window to its end; returns false, as there is no message loop of
    // the application's own to enter afterwards.
    bool InitInstance();
};

// The exit confirmation of the program's windows: asks "Do you want to exit application?"
// (No/Yes) through CGuiServices::Dialogs() and, on "Yes", ends the process at once with
// exit code 0 through CGuiServices::Process(). GUI thread only.
#pragma once

class Fl_Widget;

class CExitConfirmation {
public:
    static const char* const kQuestion;  // "Do you want to exit application?"
    // Asks; on "Yes" ends the process (returns only under a scripted process control).
    // True when the user answered "Yes".
    static bool Run();
    // Window callback form (title-bar close, Escape): runs the confirmation.
    static void WindowCallback(Fl_Widget* window, void* data);
};

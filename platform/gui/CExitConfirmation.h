// The exit confirmation of the program's windows: first the steps registered as CExitGuard
// (the main window stops a running import, or keeps the program running), then the question
// "Do you want to exit application?" (No/Yes, "No" the default so Enter or Escape never ends
// the program) through CGuiServices::Dialogs() and, on "Yes", the end of the process at once
// with exit code 0 through CGuiServices::Process(). A window that must first deal with
// Escape itself (the main window cancels an edit) takes the key before it reaches this
// callback. GUI thread only.
#pragma once
#include <string>

class Fl_Widget;

class CExitConfirmation {
public:
    static const char* const kQuestion;  // "Do you want to exit application?"
    // The question from now on, in the program's language; empty: kQuestion again.
    static void SetQuestion(const std::string& question);
    // Runs the exit guards, then asks; on "Yes" ends the process (returns only under a
    // scripted process control). True when the user answered "Yes"; false, without the
    // question, when a guard keeps the program running.
    static bool Run();
    // Window callback form (title-bar close, Escape): runs the confirmation.
    static void WindowCallback(Fl_Widget* window, void* data);
};

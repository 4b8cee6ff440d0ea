// The program's spine: the display, internet and settings-passphrase checks that gate the
// start, the login phase (the login dialog's event loop until a login succeeds), the main
// phase (the main window's event loop until it is hidden) and the titles of both windows.
// Closing either window from its title bar, or Escape, asks the exit confirmation. For
// both phases the GUI thread has the toolkit's wait pump installed, so windows redraw and
// take no input while an exchange with the server waits.
// GUI thread only. The login dialog stays alive until the main phase has ended.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CUserInfoFLTK;
class Fl_Window;

class CApplicationShell {
public:
    static const char* const kNoInternetMessage;

    // Builds the main window of the main phase (shown by the time it returns).
    using MainWindowFactory = std::function<Fl_Window*(const std::string& title, std::uint64_t userId)>;

    // "Corvinadex(Ver:1.013,Date:<build date>-<build time>)": no blank after the comma.
    static std::string LoginTitle();
    // "Corvinadex(Ver:1.013, Date:<date>-<time>)[DB Server:<server>]": one blank after it.
    static std::string MainTitle(const std::string& serverAddress);
    // HTTP_SERVER/HttpURL of AppConfig.ini, or the read's failure text when it is missing.
    static std::string ReadServerAddress();

    // True when an X display can be opened; otherwise false with the reason in `error`.
    // Checked before the toolkit opens the display itself, which would end the process.
    static bool DisplayAvailable(std::string& error);

    // True when the internet check reports a connection; otherwise shows the alert and
    // returns false (the program then ends with exit code 0).
    static bool PassInternetGate();

    // True when the settings passphrase can key the enciphered settings; otherwise shows
    // an alert that names the setting holding it and returns false (the program then ends
    // with exit code 1, before anything is written).
    static bool PassSettingsGate();

    // Builds the login dialog and runs the event loop until it hides itself after a
    // successful login; `userId` then holds the account's id. The dialog is returned so
    // the caller keeps it alive through the main phase.
    static std::unique_ptr<CUserInfoFLTK> RunLoginPhase(std::uint64_t& userId);

    // Builds the main window with the main title and `userId`, runs the event loop while it
    // is shown and destroys it afterwards.
    static void RunMainPhase(std::uint64_t userId, const MainWindowFactory& factory);

    // The whole program after the display check; returns the exit code.
    static int Run();
};

// The window of the main phase: built with the main title and the logged-in user id, shown
// by its constructor; hiding it ends the main phase. This is the one place that names the
// main window's class, so the application shell does not depend on how it is built.
// GUI thread only; the caller owns the returned window.
#pragma once
#include <cstdint>
#include <string>

class Fl_Window;

class CMainPhaseWindow {
public:
    // A new, shown main window. Never null.
    static Fl_Window* Build(const std::string& title, std::uint64_t userId);
};

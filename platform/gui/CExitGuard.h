// A step that must come before the program may end, registered by whoever needs it for as
// long as this object lives: the main window, while it lives, stops a running import first
// (asking whether to, and waiting for the row in flight) or keeps the program running.
// CExitConfirmation runs every such step before its own question, so every way of closing a
// window (the title bar, Escape) takes it, not only a window's own Exit button.
// GUI thread only. The step is the owner's and must stay callable while the object lives.
#pragma once
#include <functional>

class CExitGuard {
public:
    // Answers true when the program may end now, false when it must go on.
    using Step = std::function<bool()>;

    explicit CExitGuard(Step step);
    ~CExitGuard();
    CExitGuard(const CExitGuard&) = delete;
    CExitGuard& operator=(const CExitGuard&) = delete;

    // Runs the steps of the guards alive, the newest first, until one answers false. True
    // when every step let the program end (also when there is none).
    static bool AllowExit();

private:
    Step m_fnStep;
};

// CShellOpener that starts "xdg-open <folder>" found on PATH, directly (no shell, the folder
// is one argument), and waits up to 1.5 s for its verdict, on the calling thread: a system
// with no application for folders is told apart from an opened folder. A child still
// running then is reaped by a detached thread, so no zombie stays behind.
#pragma once
#include "CShellOpener.h"

class CXdgShellOpener : public CShellOpener {
public:
    // False, with the reason, for an empty folder, when xdg-open cannot be started (missing
    // from PATH), and when it ends at once without opening the folder (no application for
    // folders is set up, or the folder is missing).
    bool OpenFolder(const std::string& folder, std::string& error) override;
};

// CShellOpener that starts "xdg-open <folder>" found on PATH, directly (no shell, the folder
// is one argument). The child is reaped by a detached thread, so no zombie stays behind.
#pragma once
#include "CShellOpener.h"

class CXdgShellOpener : public CShellOpener {
public:
    // False for an empty folder and when xdg-open cannot be started (missing from PATH).
    bool OpenFolder(const std::string& folder, std::string& error) override;
};

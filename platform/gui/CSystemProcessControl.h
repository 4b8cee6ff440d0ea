// CProcessControl that really ends the process (std::_Exit: no destructors, no atexit).
#pragma once
#include "CProcessControl.h"

class CSystemProcessControl : public CProcessControl {
public:
    // Flushes the standard streams, then ends the process; never returns.
    [[noreturn]] void ExitNow(int exitCode) override;
};

#include "CSystemProcessControl.h"

#include <cstdio>
#include <cstdlib>

void CSystemProcessControl::ExitNow(int exitCode)
{
    // Lines already written to stdout (the clipboard reports) should not be lost.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

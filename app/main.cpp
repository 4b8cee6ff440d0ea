// Entry point of corvinadex. The program takes no arguments; any given are ignored.
#include "CApplicationShell.h"

#include "../foundation/CFileLogMsg.h"

#include <cstdio>
#include <string>

int main(int, char**)
{
    std::string error;
    if (!CApplicationShell::DisplayAvailable(error)) {
        std::fprintf(stderr, "corvinadex: %s. The program needs a graphical display.\n", error.c_str());
        return 1;
    }
    // The log's start banner (when the log folder exists).
    CFileLogMsg::GetInstance();
    return CApplicationShell::Run();
}

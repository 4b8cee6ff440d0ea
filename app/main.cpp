// Entry point of corvinadex. The program takes no arguments; any given are ignored.
#include "CApplicationShell.h"

#include <cstdio>
#include <string>

int main(int, char**)
{
    std::string error;
    if (!CApplicationShell::DisplayAvailable(error)) {
        std::fprintf(stderr, "corvinadex: %s. The program needs a graphical display.\n", error.c_str());
        return 1;
    }
    return CApplicationShell::Run();
}

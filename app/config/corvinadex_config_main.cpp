// corvinadex-config: writes the client's connection settings (see CClientConfigTool).
#include <cstdio>

#include "CClientConfigTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out, err;
    int rc = CClientConfigTool::Run(args, out, err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return rc;
}

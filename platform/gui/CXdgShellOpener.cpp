#include "CXdgShellOpener.h"

#include "../CPlatformError.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

bool CXdgShellOpener::OpenFolder(const std::string& folder, std::string& error)
{
    if (folder.empty()) {
        error = "xdg-open: no folder to open";
        return false;
    }
    // A relative name beginning with '-' would read as an option.
    const std::string argument = folder[0] == '-' ? "./" + folder : folder;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("xdg-open"));
    argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        // A missing opener is said as such: the user can install it.
        error = CPlatformError::Text(rc == ENOENT ? "no program to open folders is installed (xdg-open, of the "
                                                    "package xdg-utils, was not found)"
                                                  : "xdg-open",
                                     rc);
        return false;
    }
    auto reap = [pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    };
    try {
        std::thread(reap).detach();
    } catch (const std::system_error&) {
        // No thread to spare: xdg-open hands the folder on and ends soon, so wait here.
        reap();
    }
    return true;
}

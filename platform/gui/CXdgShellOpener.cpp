#include "CXdgShellOpener.h"

#include "../CPlatformError.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace {
constexpr int kVerdictWaitMs = 1500;
constexpr int kVerdictPollMs = 10;
}  // namespace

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
    // Its own complaints (each file manager it tried and did not find) are for no one.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // A missing opener is said as such: the user can install it.
        error = CPlatformError::Text(rc == ENOENT ? "no program to open folders is installed (xdg-open, of the "
                                                    "package xdg-utils, was not found)"
                                                  : "xdg-open",
                                     rc);
        return false;
    }
    // xdg-open gives up within a fraction of a second when no application for folders is
    // set up, and hands the folder on (or runs the file manager itself) otherwise: its
    // verdict is awaited that long, and a run past it counts as the folder being open.
    int status = 0;
    for (int waited = 0; waited < kVerdictWaitMs; waited += kVerdictPollMs) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return true;
            error = WIFEXITED(status) && WEXITSTATUS(status) == 3
                        ? "no application to open folders is set up on this system (xdg-open found none)"
                        : "xdg-open could not open the folder (" +
                              (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                 : "ended by signal " + std::to_string(WTERMSIG(status))) +
                              ")";
            return false;
        }
        if (ended < 0 && errno != EINTR)
            return true;  // not ours to wait for any more (reaped elsewhere)
        std::this_thread::sleep_for(std::chrono::milliseconds(kVerdictPollMs));
    }
    auto reap = [pid] {
        int childStatus = 0;
        while (waitpid(pid, &childStatus, 0) < 0 && errno == EINTR) {
        }
    };
    try {
        std::thread(reap).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the file manager is running; wait for it here.
        reap();
    }
    return true;
}

// The application folder (where the program's settings, logs, language files and pictures
// live), the text form of the logged-in user id, and the start-up connectivity check.
// The folder is the running executable's directory, unless the environment variable
// CORVINADEX_HOME names another one (an installed client run by a normal user points it
// at a writable per-user folder) or a test has set an override.
#pragma once
#include <cstdint>
#include <string>

class CAppFolder {
public:
    // The folder without a trailing separator, as a new string on every call.
    static std::string Get();
    // Cuts an executable path just before its last '/' or '\'; the whole path when it
    // holds neither.
    static std::string FolderOfPath(const std::string& executablePath);
    // Tests only: makes Get() return `folder` (empty: back to the normal rule).
    static void SetOverride(const std::string& folder);

    // "%u" of the upper 32 bits of the id when they are non-zero, else of the lower 32 bits.
    static std::string UserIdText(std::uint64_t userId);
    // The 32-bit owner number the text form stands for.
    static std::uint32_t UserIdNumber(std::uint64_t userId);

    // 0 connected, 1 only loopback, 2 local network without a default route, 3 check failed.
    static int InternetCheck();
};

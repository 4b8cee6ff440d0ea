// Where the scripted GUI services report a question the test did not script: by default a
// non-fatal GoogleTest failure naming the question; a test may install its own hook.
#pragma once
#include <functional>
#include <string>

class CScriptFailure {
public:
    using Hook = std::function<void(const std::string& message)>;
    // Reports `message` through the installed hook (ADD_FAILURE when none is installed).
    static void Report(const std::string& message);
    // Installs `hook`; an empty hook restores the default.
    static void SetHook(Hook hook);
};

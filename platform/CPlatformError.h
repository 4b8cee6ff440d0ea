// Turns operating-system errors into text. Every platform call that fails reports
// through here, so messages have one form: "<what>: <system message> (errno N)".
#pragma once
#include <string>

class CPlatformError {
public:
    // Text for errno value `err`, prefixed by `what` when it is not empty.
    static std::string Text(const std::string& what, int err);
    // Text for the calling thread's current errno.
    static std::string Last(const std::string& what);
};

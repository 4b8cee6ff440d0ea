#include "CPlatformError.h"

#include <cerrno>
#include <cstring>

std::string CPlatformError::Text(const std::string& what, int err)
{
    char buffer[256];
    // GNU strerror_r returns a pointer that may or may not be `buffer`.
    const char* message = strerror_r(err, buffer, sizeof buffer);
    std::string text;
    if (!what.empty())
        text = what + ": ";
    text += message ? message : "unknown error";
    text += " (errno " + std::to_string(err) + ")";
    return text;
}

std::string CPlatformError::Last(const std::string& what)
{
    return Text(what, errno);
}

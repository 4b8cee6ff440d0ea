// Random identifiers and secure random bytes (from the kernel's generator).
#pragma once
#include <cstddef>
#include <string>

class CPlatformGuid {
public:
    // A random (version 4) GUID as 36 lower-case characters, 8-4-4-4-12, no braces.
    static std::string NewGuidText();
    // Fills `out` with `size` secure random bytes. False when the generator fails.
    static bool SecureRandom(void* out, std::size_t size);
};

#include "CPlatformGuid.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <sys/random.h>

bool CPlatformGuid::SecureRandom(void* out, std::size_t size)
{
    auto* p = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = getrandom(p + done, size - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string CPlatformGuid::NewGuidText()
{
    std::uint8_t b[16] = {};
    if (!SecureRandom(b, sizeof b)) {
        // getrandom only fails on kernels without it; fall back to the clock and address
        // noise rather than hand out a constant identifier.
        std::uint64_t seed = reinterpret_cast<std::uintptr_t>(&b) ^ static_cast<std::uint64_t>(std::clock()) ^ static_cast<std::uint64_t>(std::time(nullptr));
        for (auto& byte : b) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            byte = static_cast<std::uint8_t>(seed >> 56);
        }
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                  b[12], b[13], b[14], b[15]);
    return std::string(text, 36);
}

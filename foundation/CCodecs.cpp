#include "CCodecs.h"

#include "../platform/CPlatformGuid.h"

#include <array>
#include <cstdio>

namespace {

std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 72;
constexpr std::size_t kMaxPassphrase = 254;

int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool IsWhiteSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::uint32_t CCodecs::Crc32Register(const void* data, std::size_t length)
{
    static const std::array<std::uint32_t, 256> table = MakeCrcTable();
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t reg = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i)
        reg = table[(reg ^ p[i]) & 0xFFu] ^ (reg >> 8);
    return reg;
}

std::string CCodecs::DeriveKeyText(const std::string& passphrase)
{
    std::string source = passphrase.empty() ? CPlatformGuid::NewGuidText() : passphrase;
    // Passphrases are held in a 255-byte buffer: longer ones count by their first 254 bytes.
    if (source.size() > kMaxPassphrase)
        source.resize(kMaxPassphrase);
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(Crc32Register(source.data(), source.size())));
    return std::string(text, 8);
}

std::string CCodecs::Base64Encode(const std::string& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + bytes.size() / 54 + 1);
    std::size_t written = 0;
    auto put = [&](char c) {
        if (written > 0 && written % kLineLength == 0)
            out += '\n';
        out += c;
        ++written;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(kAlphabet[(v >> 6) & 63]);
        put(kAlphabet[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = std::uint32_t(p[i]) << 16;
        if (rest == 2)
            v |= std::uint32_t(p[i + 1]) << 8;
        put(kAlphabet[(v >> 18) & 63]);
        put(kAlphabet[(v >> 12) & 63]);
        put(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

std::string CCodecs::Base64Decode(const std::string& text)
{
    // White space is skipped before the padding is counted, so a line break anywhere in the
    // text changes nothing.
    std::string digits;
    digits.reserve(text.size() + 3);
    for (unsigned char c : text)
        if (!IsWhiteSpace(c))
            digits += static_cast<char>(c);
    while (digits.size() % 4 != 0)
        digits += '=';
    std::size_t padding = 0;
    for (char& c : digits)
        if (c == '=') {
            ++padding;
            c = 'A';
        }
    std::string out;
    out.reserve(digits.size() / 4 * 3);
    for (std::size_t i = 0; i < digits.size(); i += 4) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int d = Base64Value(static_cast<unsigned char>(digits[i + k]));
            if (d < 0)
                return std::string();
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        out += static_cast<char>((v >> 16) & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
        out += static_cast<char>(v & 0xFF);
    }
    if (padding >= out.size())
        return std::string();
    out.resize(out.size() - padding);
    return out;
}

void CCodecs::AppendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

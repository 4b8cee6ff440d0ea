// Small codecs behind the value cipher (the CRC-32 register, key-text derivation, Base64)
// and the UTF-8 form of a code point for the readers that decode character references.
// Pure functions, safe on any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CCodecs {
public:
    // CRC-32 (reflected, polynomial 0xEDB88320, register starting at 0xFFFFFFFF) without
    // the final complement: "abc" gives 0xCADBBE3D.
    static std::uint32_t Crc32Register(const void* data, std::size_t length);
    // "%08X" of the register of the passphrase; an empty passphrase is first replaced by a
    // new GUID text, so each such call differs.
    static std::string DeriveKeyText(const std::string& passphrase);
    // Standard alphabet with "=" padding and a line feed after every 72 characters
    // (not after the last one).
    static std::string Base64Encode(const std::string& bytes);
    // Lenient decoding: pads with "=", counts and replaces every "=" by "A", skips white
    // space, drops that many bytes from the end. Any other character outside the alphabet
    // gives the empty result.
    static std::string Base64Decode(const std::string& text);
    // Appends the UTF-8 bytes of a code point (up to 0x10FFFF; the caller has checked it).
    static void AppendUtf8(std::string& out, unsigned long code);
};

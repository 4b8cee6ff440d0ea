// Text from outside in a named character set, turned into UTF-8 through iconv, and the
// UTF-8 check every reader of such text shares. Stateless and thread-safe: each conversion
// opens and closes its own iconv descriptor.
#pragma once
#include <string>

class CCharsetConverter {
public:
    // True when `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms,
    // no surrogates, nothing above U+10FFFF.
    static bool IsValidUtf8(const std::string& text);

    // Converts `bytes` in `charset` (any name iconv knows: "UTF-8", "ISO-8859-1",
    // "Windows-1252", "UTF-16LE" ...; letter case does not matter) into UTF-8. False, with
    // `utf8` emptied and the reason in `error`, for a character set iconv does not know or
    // bytes that are not valid in it. UTF-8 input is only checked, not converted.
    static bool ToUtf8(const std::string& bytes, const std::string& charset, std::string& utf8,
                       std::string& error);
};

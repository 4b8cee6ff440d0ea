// The small text helpers the vCard reader, mapping, writer and drivers share: letter case
// (ASCII only, as vCard names and parameters are) and white space at the ends. Pure
// functions; safe on any thread.
#pragma once
#include <string>

class CVCardText {
public:
    static std::string Upper(std::string text);
    static std::string Lower(std::string text);
    // Without the white space (blank, tab, CR, LF ...) at both ends.
    static std::string Trim(const std::string& text);
    // True when `text` starts with `prefix`, letters compared without regard to case.
    static bool StartsWithLetters(const std::string& text, const char* prefix);
};

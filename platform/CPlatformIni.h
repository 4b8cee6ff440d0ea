// INI ("profile string") files. Semantics the program relies on:
//  - section and key names match regardless of letter case; blanks around names and
//    values are ignored; the first of duplicate sections/keys wins;
//  - a read tells "no such file" apart from "no such entry" and returns the value cut to
//    the caller's buffer size minus one; a zero byte in a stored value ends it; one pair
//    of matching single or double quotes around a value is dropped (k="v" reads v), while
//    writes store the value exactly as given;
//  - lines before the first section, and lines without "=", are no entries;
//  - a write creates the file, the section or the key as needed and replaces a value in
//    place, keeping every other line (comments, garbage, binary bytes) as it was; the file
//    is rewritten through a temporary file and a rename, so it is never lost or half written.
// Lines of any length are accepted. Thread-safe; no state survives between calls.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

enum class IniReadStatus { Found, NoFile, NoEntry };

// One [section] key=value of a write.
struct IniEntry {
    std::string m_strSection;
    std::string m_strKey;
    std::string m_strValue;
};

class CPlatformIni {
public:
    // Reads [section] key. Found: `value` is the stored value cut to bufferSize-1 bytes.
    // NoFile / NoEntry: `value` is `defaultValue` cut the same way.
    static IniReadStatus ReadString(const std::string& file, const std::string& section,
                                    const std::string& key, const std::string& defaultValue,
                                    std::size_t bufferSize, std::string& value);
    // Reads [section] key from the text of an ini file held in memory, by the same rules:
    // Found or NoEntry (there is no file to miss), `value` as for ReadString.
    static IniReadStatus ReadStringFromText(const std::string& text, const std::string& section,
                                            const std::string& key, const std::string& defaultValue,
                                            std::size_t bufferSize, std::string& value);

    // Writes [section] key=value. False (file untouched, `error` set) when the file cannot
    // be read or written, or when the names or the value could not be read back as written:
    // a line break or zero byte anywhere, "=" in or "[" before the key, "]" in the section,
    // an empty name. Writing the value already stored leaves the file as it is.
    static bool WriteString(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& value,
                            std::string* error = nullptr);

    // Writes every entry, in order, with one replacement of the file: afterwards the file
    // holds all of them or, on failure (any entry refused as above, or the file cannot be
    // read or written), is exactly as it was. No entries: true, nothing touched.
    static bool WriteStrings(const std::string& file, const std::vector<IniEntry>& entries,
                             std::string* error = nullptr);
};

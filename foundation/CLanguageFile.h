// Which language the windows speak and the file their texts come from: the code stored under
// LANG_TEXT/quorvendal_addressbook in AppConfig.ini and the language file
// <application folder>//quorvendal_addressbook//<code>//quorvendal_addressbook.ini.
// A code that would lead out of the language folder (it may come from a downloaded
// catalogue) is not used: the default language stands in for it.
// Stateless; GUI-free; reads and writes AppConfig.ini and the language folders.
#pragma once
#include <string>

class CLanguageFile {
public:
    static constexpr const char* kDefaultCode = "eng";

    // The language file of `code`.
    static std::string PathOf(const std::string& code);
    // False for a code that names no single folder (empty, ".", "..", a separator, a
    // control character, longer than 64 bytes).
    static bool IsUsableCode(const std::string& code);
    // The current language as the main window settles it: without a stored code it stores
    // kDefaultCode; the language's folder is made when missing, and when it cannot be the
    // default language's is used instead (a file that cannot be written would leave the
    // window without column labels).
    static std::string Settle();
    // The current language as stored, or kDefaultCode when none (or no usable one) is;
    // nothing is written.
    static std::string Current();
};

#include "CLanguageFile.h"

#include "CAppFolder.h"
#include "CConfigStore.h"
#include "../platform/CPlatformFile.h"

namespace {

const char kLangSection[] = "LANG_TEXT";
const char kLangKey[] = "quorvendal_addressbook";
const char kLanguages[] = "quorvendal_addressbook";

std::string LanguagesFolder()
{
    return CAppFolder::Get() + "//" + kLanguages;
}

}  // namespace

std::string CLanguageFile::PathOf(const std::string& code)
{
    return LanguagesFolder() + "//" + code + "//" + kLanguages + ".ini";
}

bool CLanguageFile::IsUsableCode(const std::string& code)
{
    if (code.empty() || code == "." || code == ".." || code.size() > 64)
        return false;
    for (char c : code)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

std::string CLanguageFile::Current()
{
    const std::string code = ReadIniValue(CConfigStore::AppConfigPath(), kLangSection, kLangKey);
    return IsIniMissing(code) || !IsUsableCode(code) ? std::string(kDefaultCode) : code;
}

std::string CLanguageFile::Settle()
{
    const std::string config = CConfigStore::AppConfigPath();
    const std::string languages = LanguagesFolder();
    std::string code = ReadIniValue(config, kLangSection, kLangKey);
    if (IsIniMissing(code)) {
        WriteIniValue(config, kLangSection, kLangKey, kDefaultCode);
        CPlatformFile::CreateDirectory(languages);
        CPlatformFile::CreateDirectory(languages + "//" + kDefaultCode);
        code = kDefaultCode;
    } else if (!IsUsableCode(code)) {
        code = kDefaultCode;
    }
    if (!CPlatformFile::IsDirectory(languages + "//" + code)) {
        CPlatformFile::CreateDirectory(languages);
        if (!CPlatformFile::CreateDirectory(languages + "//" + code) && code != kDefaultCode) {
            code = kDefaultCode;
            CPlatformFile::CreateDirectory(languages + "//" + code);
        }
    }
    return code;
}

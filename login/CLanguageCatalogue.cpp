#include "CLanguageCatalogue.h"

#include "../foundation/CAppFolder.h"
#include "../foundation/CConfigStore.h"
#include "../foundation/CFileLogMsg.h"
#include "../platform/CPlatformFile.h"
#include "../transport/CCurl_Util.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

void SetWhy(std::string* why, const char* text)
{
    if (why)
        *why = text;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasControlCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Reads one of the five members; false when it is missing or not a string.
bool ReadMember(const Json& object, const char* name, std::string& out)
{
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::string CLanguageCatalogue::LocalRootFolder()
{
    return CAppFolder::Get() + "\\" + kServerFolder;
}

std::string CLanguageCatalogue::CataloguePath()
{
    return LocalRootFolder() + "\\" + kFileName;
}

std::string CLanguageCatalogue::CatalogueRemotePath(const std::string& serverFolder)
{
    return "//" + serverFolder + "//" + kFileName;
}

std::string CLanguageCatalogue::LanguageFilePath(const std::string& code)
{
    return LocalRootFolder() + "\\" + code + "\\" + kServerFolder + ".ini";
}

std::string CLanguageCatalogue::CurrentLanguage()
{
    return ReadIniValue(CConfigStore::AppConfigPath(), kLangSection, kLangKey);
}

void CLanguageCatalogue::SetCurrentLanguage(const std::string& code)
{
    WriteIniValue(CConfigStore::AppConfigPath(), kLangSection, kLangKey, code);
}

bool CLanguageCatalogue::Parse(const std::string& json, std::vector<CatalogueLanguage>& languages,
                               std::string& error)
{
    languages.clear();
    Json root;
    try {
        root = Json::parse(json);
    } catch (const std::exception& e) {
        error = std::string("the catalogue is not valid JSON: ") + e.what();
        return false;
    }
    if (!root.is_object()) {
        error = "the catalogue is not a JSON object";
        return false;
    }
    auto list = root.find("UserAppLanguage");
    if (list == root.end() || !(list->is_array() || list->is_object())) {
        error = "the catalogue has no UserAppLanguage list";
        return false;
    }
    // An object of language objects is read member by member, in file order.
    for (const Json& item : *list) {
        CatalogueLanguage language;
        if (!item.is_object() || !ReadMember(item, "name", language.m_strName) ||
            !ReadMember(item, "code", language.m_strCode) ||
            !ReadMember(item, "Localfolder", language.m_strLocalFolder) ||
            !ReadMember(item, "langfileName", language.m_strFileName) ||
            !ReadMember(item, "Remotefolder", language.m_strRemoteFolder)) {
            languages.clear();
            error = "a catalogue language lacks one of name, code, Localfolder, langfileName, "
                    "Remotefolder";
            return false;
        }
        languages.push_back(language);
    }
    error.clear();
    return true;
}

bool CLanguageCatalogue::IsSafeLocalFolder(const std::string& folder, std::string* why)
{
    if (folder.find('\0') != std::string::npos) {
        SetWhy(why, "the folder holds a zero byte");
        return false;
    }
    if (!folder.empty() && IsSeparator(folder[0])) {
        SetWhy(why, "the folder is absolute");
        return false;
    }
    size_t start = 0;
    while (start <= folder.size()) {
        size_t end = start;
        while (end < folder.size() && !IsSeparator(folder[end]))
            ++end;
        if (folder.compare(start, end - start, "..") == 0) {
            SetWhy(why, "the folder has a \"..\" part");
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool CLanguageCatalogue::IsSafeUrlPart(const std::string& part, std::string* why)
{
    if (HasControlCharacter(part)) {
        SetWhy(why, "the name holds a control character");
        return false;
    }
    if (part.find("://") != std::string::npos) {
        SetWhy(why, "the name holds a URL scheme");
        return false;
    }
    if (part.find_first_of("@?#") != std::string::npos) {
        SetWhy(why, "the name holds '@', '?' or '#'");
        return false;
    }
    return true;
}

bool CLanguageCatalogue::IsSafeFileName(const std::string& name, std::string* why)
{
    if (name.empty() || name == "." || name == "..") {
        SetWhy(why, "the file name is empty, \".\" or \"..\"");
        return false;
    }
    if (name.find_first_of("/\\") != std::string::npos) {
        SetWhy(why, "the file name holds a separator");
        return false;
    }
    return IsSafeUrlPart(name, why);
}

bool CLanguageCatalogue::IsSafeCode(const std::string& code, std::string* why)
{
    if (code.find('\0') != std::string::npos) {
        SetWhy(why, "the code holds a zero byte");
        return false;
    }
    if (code.find_first_of("/\\") != std::string::npos) {
        SetWhy(why, "the code holds a separator");
        return false;
    }
    if (code == "..") {
        SetWhy(why, "the code is \"..\"");
        return false;
    }
    return true;
}

bool CLanguageCatalogue::IsSafeLanguage(const CatalogueLanguage& language, std::string* why)
{
    return IsSafeCode(language.m_strCode, why) && IsSafeLocalFolder(language.m_strLocalFolder, why) &&
           IsSafeFileName(language.m_strFileName, why) &&
           IsSafeUrlPart(language.m_strRemoteFolder, why);
}

std::string CLanguageCatalogue::LocalLanguageFile(const CatalogueLanguage& language)
{
    return CAppFolder::Get() + "\\" + language.m_strLocalFolder + "\\" + language.m_strFileName;
}

std::string CLanguageCatalogue::RemoteLanguageFile(const CatalogueLanguage& language)
{
    return language.m_strRemoteFolder + "//" + language.m_strFileName;
}

CLanguageCatalogue::LoadResult CLanguageCatalogue::Load(const std::string& cataloguePath,
                                                        bool download, CCurl_Util& transport)
{
    LoadResult result;
    std::string text;
    if (!CPlatformFile::IsRegularFile(cataloguePath) ||
        !CPlatformFile::ReadFile(cataloguePath, text, &result.m_strError)) {
        if (result.m_strError.empty())
            result.m_strError = "no language catalogue";
        return result;
    }
    std::vector<CatalogueLanguage> languages;
    if (!Parse(text, languages, result.m_strError)) {
        CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR,
                                              "CLanguageCatalogue::Load:%s", result.m_strError.c_str());
        return result;
    }

    result.m_bOk = true;
    for (const CatalogueLanguage& language : languages) {
        std::string why;
        if (!IsSafeLanguage(language, &why)) {
            // A name from the server that could leave the application folder or redirect
            // the download: this language is left out entirely.
            CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR,
                                                  "CLanguageCatalogue::Load:skipped a language: %s",
                                                  why.c_str());
            continue;
        }
        result.m_listed.push_back(language);

        const std::string localFolder = CAppFolder::Get() + "//" + language.m_strLocalFolder;
        if (!CPlatformFile::IsDirectory(localFolder))
            CPlatformFile::CreateDirectory(localFolder);

        if (!download)
            continue;
        std::string status;
        const std::string localFile = CPlatformFile::NativePath(LocalLanguageFile(language));
        // A 200 answer that could not be stored (its folder missing) is no language file.
        if (!transport.DownloadFile(status, RemoteLanguageFile(language), localFile) ||
            !CPlatformFile::IsRegularFile(localFile)) {
            result.m_bOk = false;
            result.m_strError = "the language file " + language.m_strFileName +
                                " could not be downloaded";
            break;
        }
        result.m_bAnyDownloaded = true;
    }
    return result;
}

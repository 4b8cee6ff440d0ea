// The language catalogue "UserAppLanguage.json": which languages exist, where each
// language file lives on the machine and on the server, and the fetching of those files.
// The catalogue comes from the server, so every name in it that becomes part of a local
// path or of a download URL is checked first: an entry whose names could leave the
// application folder or change the URL's host, scheme, query or fragment is skipped.
// Also here: the current language (LANG_TEXT in AppConfig.ini) and the language file path.
// GUI-free and stateless; runs on the calling thread (downloads block it).
#pragma once
#include <string>
#include <vector>

#include "CatalogueLanguage.h"
#include "LanguageEntry.h"

class CCurl_Util;

class CLanguageCatalogue {
public:
    // Server folder of the catalogue in registration mode, and the folder that holds the
    // catalogue and the language files on the machine.
    static constexpr const char* kServerFolder = "quorvendal_addressbook";
    static constexpr const char* kFileName = "UserAppLanguage.json";
    static constexpr const char* kLangSection = "LANG_TEXT";
    static constexpr const char* kLangKey = "quorvendal_addressbook";

    // <application folder>\quorvendal_addressbook
    static std::string LocalRootFolder();
    // <application folder>\quorvendal_addressbook\UserAppLanguage.json
    static std::string CataloguePath();
    // "//" + serverFolder + "//UserAppLanguage.json"
    static std::string CatalogueRemotePath(const std::string& serverFolder);
    // <application folder>\quorvendal_addressbook\<code>\quorvendal_addressbook.ini
    static std::string LanguageFilePath(const std::string& code);

    // The current language code (LANG_TEXT/quorvendal_addressbook), or the read's failure
    // text ("File Not Found" / "Error") when it is missing.
    static std::string CurrentLanguage();
    static void SetCurrentLanguage(const std::string& code);

    // Reads a catalogue text. False (`languages` emptied, `error` says why) when the text is
    // not JSON, has no UserAppLanguage array or object, or a language lacks one of the five
    // string members; such a catalogue counts as missing.
    static bool Parse(const std::string& json, std::vector<CatalogueLanguage>& languages,
                      std::string& error);

    // Checks of names taken from the catalogue. Each returns false, with the reason in
    // `why` when given, for a name that must not be used.
    // A folder relative to the application folder: not empty-rooted ("/x", "\x"), no ".."
    // part, no zero byte.
    static bool IsSafeLocalFolder(const std::string& folder, std::string* why = nullptr);
    // A plain file name: not empty, not "." or "..", no separator, no zero byte, and safe to
    // append to a URL (see IsSafeUrlPart).
    static bool IsSafeFileName(const std::string& name, std::string* why = nullptr);
    // A text appended to the data URL: no "://", "@", "?", "#" and no control character,
    // so the join cannot change the URL's scheme, host, query or fragment.
    static bool IsSafeUrlPart(const std::string& part, std::string* why = nullptr);
    // A language code: stored as the current language and joined between separators into
    // the language file path the screens read and fill, so no separator, not "..", no
    // zero byte.
    static bool IsSafeCode(const std::string& code, std::string* why = nullptr);
    // All of the above for one catalogue language.
    static bool IsSafeLanguage(const CatalogueLanguage& language, std::string* why = nullptr);

    // <application folder>\<Localfolder>\<langfileName> and <Remotefolder>//<langfileName>.
    static std::string LocalLanguageFile(const CatalogueLanguage& language);
    static std::string RemoteLanguageFile(const CatalogueLanguage& language);

    // What one Load found.
    struct LoadResult {
        bool m_bOk = false;                      // false: no usable catalogue, or a download failed
        bool m_bAnyDownloaded = false;           // at least one language file was fetched
        std::vector<CatalogueLanguage> m_listed; // languages processed, in catalogue order
        std::string m_strError;                  // why m_bOk is false
    };

    // Reads the catalogue at `cataloguePath` and, for each language in order, creates its
    // local folder (one level) and, when `download` is on, fetches its file through
    // `transport`. A language with unsafe names is skipped (not listed, nothing made or
    // fetched). The first failed download stops the walk: that language is listed, the rest
    // are not. A missing or unusable catalogue gives m_bOk false and an empty list.
    static LoadResult Load(const std::string& cataloguePath, bool download, CCurl_Util& transport);
};

// One language object of the language catalogue, with all five of its members as read.
// The names come from the server and are checked before use (CLanguageCatalogue).
// Plain value type.
#pragma once
#include <string>

struct CatalogueLanguage {
    std::string m_strName;          // name: display name
    std::string m_strCode;          // code: stored in AppConfig.ini, part of the language file path
    std::string m_strLocalFolder;   // Localfolder, relative to the application folder
    std::string m_strFileName;      // langfileName
    std::string m_strRemoteFolder;  // Remotefolder, relative to the data URL
};

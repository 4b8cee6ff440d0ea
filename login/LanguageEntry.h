// One language as the login dialog lists it in its Lang: choice. Plain value type.
#pragma once
#include <string>

struct LanguageEntry {
    std::string m_strName;  // display name shown in the Lang: choice
    std::string m_strCode;  // code stored in AppConfig.ini
};

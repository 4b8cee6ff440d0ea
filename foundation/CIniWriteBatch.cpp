#include "CIniWriteBatch.h"

#include "CConfigStore.h"
#include "CFileLogMsg.h"

#include <utility>

CIniWriteBatch::CIniWriteBatch(std::string file) : m_strFile(std::move(file)) {}

void CIniWriteBatch::Set(const std::string& section, const std::string& key, const std::string& value)
{
    m_entries.push_back(IniEntry{section, key, value});
}

bool CIniWriteBatch::SetSecure(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& keyText)
{
    std::string stored;
    if (!EncipherIniValue(value, keyText, stored)) {
        if (m_strError.empty())
            m_strError = "[" + section + "] " + key + " cannot be enciphered: the key text gives no usable cipher key";
        return false;
    }
    m_entries.push_back(IniEntry{section, key, stored});
    return true;
}

bool CIniWriteBatch::Commit(std::string* error)
{
    std::string why = m_strError;
    if (why.empty() && CPlatformIni::WriteStrings(m_strFile, m_entries, &why))
        return true;
    CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR, "CIniWriteBatch::Commit:%s:%s",
                                          m_strFile.c_str(), why.c_str());
    if (error)
        *error = why;
    return false;
}

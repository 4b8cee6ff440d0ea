#include "CScriptedShellOpener.h"

bool CScriptedShellOpener::OpenFolder(const std::string& folder, std::string& error)
{
    m_vFolders.push_back(folder);
    if (!m_strFailWith.empty()) {
        error = m_strFailWith;
        return false;
    }
    return true;
}

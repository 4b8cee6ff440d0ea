// Test form of CShellOpener: records every folder and succeeds, or fails with a scripted
// error text. It starts nothing.
#pragma once
#include "../../../platform/gui/CShellOpener.h"

#include <string>
#include <vector>

class CScriptedShellOpener : public CShellOpener {
public:
    bool OpenFolder(const std::string& folder, std::string& error) override;

    std::vector<std::string> m_vFolders;
    std::string m_strFailWith;  // non-empty: every call fails with this text
};

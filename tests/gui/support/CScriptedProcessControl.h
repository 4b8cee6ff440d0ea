// Test form of CProcessControl: records the exit codes asked for and does not end.
#pragma once
#include "../../../platform/gui/CProcessControl.h"

#include <vector>

class CScriptedProcessControl : public CProcessControl {
public:
    void ExitNow(int exitCode) override { m_vExitCodes.push_back(exitCode); }

    std::vector<int> m_vExitCodes;
};

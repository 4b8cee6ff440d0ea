#include "CScriptedGuiServices.h"

#include "CScriptFailure.h"

#include "../../../platform/gui/CGuiServices.h"

CScriptedGuiServices::CScriptedGuiServices()
{
    CGuiServices::InstallForTest(&m_dialogs, &m_fileChooser, &m_clipboard, &m_shell, &m_process);
}

CScriptedGuiServices::~CScriptedGuiServices()
{
    CGuiServices::RestoreProduction();
    CScriptFailure::SetHook(nullptr);
}

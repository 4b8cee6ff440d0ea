// Installs a full set of scripted GUI services for the lifetime of this object and restores
// the production forms (and the default failure hook) when it goes away.
//   CScriptedGuiServices gui;
//   gui.m_dialogs.AnswerNext(true);
#pragma once
#include "CScriptedClipboardImage.h"
#include "CScriptedFileChooser.h"
#include "CScriptedModalDialogs.h"
#include "CScriptedProcessControl.h"
#include "CScriptedShellOpener.h"

class CScriptedGuiServices {
public:
    CScriptedGuiServices();
    ~CScriptedGuiServices();
    CScriptedGuiServices(const CScriptedGuiServices&) = delete;
    CScriptedGuiServices& operator=(const CScriptedGuiServices&) = delete;

    CScriptedModalDialogs m_dialogs;
    CScriptedFileChooser m_fileChooser;
    CScriptedClipboardImage m_clipboard;
    CScriptedShellOpener m_shell;
    CScriptedProcessControl m_process;
};

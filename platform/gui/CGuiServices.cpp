#include "CGuiServices.h"

#include "CFltkClipboardImage.h"
#include "CFltkModalDialogs.h"
#include "CNativeFileChooser.h"
#include "CSystemProcessControl.h"
#include "CXdgShellOpener.h"

namespace {

struct Installed {
    CModalDialogs* dialogs = nullptr;
    CFileChooser* fileChooser = nullptr;
    CClipboardImage* clipboard = nullptr;
    CShellOpener* shell = nullptr;
    CProcessControl* process = nullptr;
};

Installed& Current()
{
    static Installed installed;
    return installed;
}

}  // namespace

CModalDialogs& CGuiServices::Dialogs()
{
    static CFltkModalDialogs production;
    return Current().dialogs ? *Current().dialogs : production;
}

CFileChooser& CGuiServices::FileChooser()
{
    static CNativeFileChooser production;
    return Current().fileChooser ? *Current().fileChooser : production;
}

CClipboardImage& CGuiServices::Clipboard()
{
    // Built on first use: it creates a widget, which needs the toolkit set up.
    static CFltkClipboardImage production;
    return Current().clipboard ? *Current().clipboard : production;
}

CShellOpener& CGuiServices::Shell()
{
    static CXdgShellOpener production;
    return Current().shell ? *Current().shell : production;
}

CProcessControl& CGuiServices::Process()
{
    static CSystemProcessControl production;
    return Current().process ? *Current().process : production;
}

void CGuiServices::InstallForTest(CModalDialogs* dialogs, CFileChooser* fileChooser,
                                  CClipboardImage* clipboard, CShellOpener* shell,
                                  CProcessControl* process)
{
    Installed& installed = Current();
    if (dialogs)
        installed.dialogs = dialogs;
    if (fileChooser)
        installed.fileChooser = fileChooser;
    if (clipboard)
        installed.clipboard = clipboard;
    if (shell)
        installed.shell = shell;
    if (process)
        installed.process = process;
}

void CGuiServices::RestoreProduction()
{
    Current() = Installed();
}

bool CGuiServices::UsesProduction()
{
    const Installed& installed = Current();
    return !installed.dialogs && !installed.fileChooser && !installed.clipboard &&
           !installed.shell && !installed.process;
}

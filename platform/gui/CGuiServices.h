// The one place the program gets its GUI services from: modal boxes, the file chooser, the
// clipboard picture, folder opening and the immediate process end. By default these are
// the production forms; tests install scripted forms and restore the defaults afterwards.
// GUI thread only. The holder never owns installed services: they must outlive their use.
#pragma once

class CClipboardImage;
class CFileChooser;
class CModalDialogs;
class CProcessControl;
class CShellOpener;

class CGuiServices {
public:
    static CModalDialogs& Dialogs();
    static CFileChooser& FileChooser();
    static CClipboardImage& Clipboard();
    static CShellOpener& Shell();
    static CProcessControl& Process();

    // Replaces services for a test; a null pointer leaves that service as it is.
    static void InstallForTest(CModalDialogs* dialogs, CFileChooser* fileChooser,
                               CClipboardImage* clipboard, CShellOpener* shell,
                               CProcessControl* process);
    // Back to the production forms.
    static void RestoreProduction();
    // True when every service is the production form.
    static bool UsesProduction();
};

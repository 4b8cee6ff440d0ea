#include "CApplicationShell.h"

#include "CMainPhaseWindow.h"

#include "../foundation/CAppFolder.h"
#include "../foundation/CBuildStamp.h"
#include "../foundation/CConfigStore.h"
#include "../foundation/CFileLogMsg.h"
#include "../login/CUserInfoFLTK.h"
#include "../platform/CPlatformFile.h"
#include "../platform/CWaitPump.h"
#include "../platform/gui/CExitConfirmation.h"
#include "../platform/gui/CFltkWaitPump.h"
#include "../platform/gui/CGuiServices.h"
#include "../platform/gui/CModalDialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <X11/Xlib.h>


const char* const CApplicationShell::kNoInternetMessage =
    "Thanks for your time to use app, please verify you internet connection! Application need "
    "Internet Connection ?";

std::string CApplicationShell::LoginTitle()
{
    return std::string(CBuildStamp::kProductName) + "(Ver:" + CBuildStamp::kVersion +
           ",Date:" + CBuildStamp::BuildDate() + "-" + CBuildStamp::BuildTime() + ")";
}

std::string CApplicationShell::MainTitle(const std::string& serverAddress)
{
    return std::string(CBuildStamp::kProductName) + "(Ver:" + CBuildStamp::kVersion +
           ", Date:" + CBuildStamp::BuildDate() + "-" + CBuildStamp::BuildTime() +
           ")[DB Server:" + serverAddress + "]";
}

std::string CApplicationShell::ReadServerAddress()
{
    return ReadIniValue(CConfigStore::AppConfigPath(), "HTTP_SERVER", "HttpURL");
}

bool CApplicationShell::DisplayAvailable(std::string& error)
{
    const std::string name = CPlatformFile::GetEnv("DISPLAY");
    if (name.empty()) {
        error = "no X display: the environment variable DISPLAY is not set";
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = std::string("the X display \"") + name + "\" cannot be opened";
        return false;
    }
    XCloseDisplay(display);
    return true;
}

bool CApplicationShell::PassInternetGate()
{
    if (CAppFolder::InternetCheck() == 0)
        return true;
    CGuiServices::Dialogs().Alert(kNoInternetMessage);
    return false;
}

bool CApplicationShell::PassSettingsGate()
{
    std::string keyText, error;
    if (CConfigStore::UsableKeyText(keyText, error))
        return true;
    CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR, "CApplicationShell::PassSettingsGate:%s",
                                          error.c_str());
    CGuiServices::Dialogs().Alert(error);
    return false;
}

std::unique_ptr<CUserInfoFLTK> CApplicationShell::RunLoginPhase(std::uint64_t& userId)
{
    userId = 0;
    const std::string title = LoginTitle();
    std::unique_ptr<CUserInfoFLTK> dialog(new CUserInfoFLTK(title.c_str(), &userId));
    dialog->callback(CExitConfirmation::WindowCallback);
    while (dialog->shown())
        Fl::wait();
    return dialog;
}

void CApplicationShell::RunMainPhase(std::uint64_t userId, const MainWindowFactory& factory)
{
    const std::string title = MainTitle(ReadServerAddress());
    std::unique_ptr<Fl_Window> window(factory(title, userId));
    window->callback(CExitConfirmation::WindowCallback);
    while (window->shown())
        Fl::wait();
}

int CApplicationShell::Run()
{
    // The internet check comes before anything else the program does.
    if (!PassInternetGate())
        return 0;
    // Nothing may be written or sent under a passphrase that enciphers nothing.
    if (!PassSettingsGate())
        return 1;
    // The log's start banner (when the log folder exists).
    CFileLogMsg::GetInstance();
    CFltkWaitPump pump;
    CWaitPump::Install(&pump);
    std::uint64_t userId = 0;
    // Kept alive through the main phase: the dialog is destroyed after the main window.
    std::unique_ptr<CUserInfoFLTK> dialog = RunLoginPhase(userId);
    RunMainPhase(userId, &CMainPhaseWindow::Build);
    CWaitPump::Install(nullptr);
    return 0;
}

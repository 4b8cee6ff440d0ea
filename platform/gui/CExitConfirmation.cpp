#include "CExitConfirmation.h"

#include "CExitGuard.h"
#include "CGuiServices.h"
#include "CModalDialogs.h"
#include "CProcessControl.h"

const char* const CExitConfirmation::kQuestion = "Do you want to exit application?";

namespace {
std::string g_strQuestion = CExitConfirmation::kQuestion;
}  // namespace

void CExitConfirmation::SetQuestion(const std::string& question)
{
    g_strQuestion = question.empty() ? std::string(kQuestion) : question;
}

bool CExitConfirmation::Run()
{
    // What must come before the end runs first; it may keep the program running.
    if (!CExitGuard::AllowExit())
        return false;
    // "Yes" ends the process and drops whatever is unsaved: a stray Enter must not say it.
    if (!CGuiServices::Dialogs().AskDefaultNo(g_strQuestion))
        return false;
    CGuiServices::Process().ExitNow(0);
    return true;
}

void CExitConfirmation::WindowCallback(Fl_Widget*, void*)
{
    Run();
}

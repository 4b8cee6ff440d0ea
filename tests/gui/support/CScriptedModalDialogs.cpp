#include "CScriptedModalDialogs.h"

#include "CScriptFailure.h"

void CScriptedModalDialogs::Alert(const std::string& text)
{
    m_vAlerts.push_back(text);
}

bool CScriptedModalDialogs::Ask(const std::string& text)
{
    m_vQuestions.push_back(text);
    if (m_dqAnswers.empty()) {
        CScriptFailure::Report("unscripted question: \"" + text + "\"");
        return false;
    }
    const bool yes = m_dqAnswers.front();
    m_dqAnswers.pop_front();
    return yes;
}

bool CScriptedModalDialogs::AskDefaultNo(const std::string& text)
{
    m_vDefaultNoQuestions.push_back(text);
    return Ask(text);
}

void CScriptedModalDialogs::AnswerNext(bool yes)
{
    m_dqAnswers.push_back(yes);
}

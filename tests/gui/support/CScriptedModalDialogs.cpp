#include "CScriptedModalDialogs.h"

#include "CScriptFailure.h"

void CScriptedModalDialogs::Alert(const std::string& text)
{
    m_vAlerts.push_back(text);
}

bool CScriptedModalDialogs::Answer(const std::string& text, bool defaultAnswer)
{
    m_vQuestions.push_back(text);
    if (m_dqAnswers.empty()) {
        CScriptFailure::Report("unscripted question: \"" + text + "\"");
        return false;
    }
    const EAnswer answer = m_dqAnswers.front();
    m_dqAnswers.pop_front();
    return answer == EAnswer::Return ? defaultAnswer : answer == EAnswer::Yes;
}

bool CScriptedModalDialogs::Ask(const std::string& text)
{
    return Answer(text, true);
}

bool CScriptedModalDialogs::AskDefaultNo(const std::string& text)
{
    m_vDefaultNoQuestions.push_back(text);
    return Answer(text, false);
}

void CScriptedModalDialogs::AnswerNext(bool yes)
{
    m_dqAnswers.push_back(yes ? EAnswer::Yes : EAnswer::No);
}

void CScriptedModalDialogs::PressReturnNext()
{
    m_dqAnswers.push_back(EAnswer::Return);
}

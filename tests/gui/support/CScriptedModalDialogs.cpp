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

int CScriptedModalDialogs::Choose(const std::string& text, const std::vector<std::string>& answers)
{
    m_vChoices.push_back(text);
    if (m_dqChoices.empty()) {
        CScriptFailure::Report("unscripted choice: \"" + text + "\"");
        return 0;
    }
    const int answer = m_dqChoices.front();
    m_dqChoices.pop_front();
    if (answer < 0 || static_cast<std::size_t>(answer) >= answers.size()) {
        CScriptFailure::Report("scripted choice out of range for \"" + text + "\"");
        return 0;
    }
    return answer;
}

void CScriptedModalDialogs::ChooseNext(int answer)
{
    m_dqChoices.push_back(answer);
}

#include "CScriptedFileChooser.h"

#include "CScriptFailure.h"

CFileChooser::Result CScriptedFileChooser::Choose(Mode mode, const std::string& title,
                                                  const std::string& filter,
                                                  const std::string& presetFile, std::string& path,
                                                  std::string& error)
{
    m_vRequests.push_back({title, filter, presetFile, mode});
    path.clear();
    if (m_dqAnswers.empty()) {
        CScriptFailure::Report("unscripted file chooser: \"" + title + "\"");
        return Result::Cancelled;
    }
    Answer answer = m_dqAnswers.front();
    m_dqAnswers.pop_front();
    if (answer.result == Result::Picked)
        path = answer.text;
    else if (answer.result == Result::Failed)
        error = answer.text;
    return answer.result;
}

void CScriptedFileChooser::PickNext(const std::string& path)
{
    m_dqAnswers.push_back({Result::Picked, path});
}

void CScriptedFileChooser::CancelNext()
{
    m_dqAnswers.push_back({Result::Cancelled, std::string()});
}

void CScriptedFileChooser::FailNext(const std::string& error)
{
    m_dqAnswers.push_back({Result::Failed, error});
}

// Test form of CModalDialogs: records every alert and question and answers questions from a
// queue. A question with no scripted answer is reported through CScriptFailure and answered
// "No" at once; it never blocks. An answer may also be the Return key, which gives what the
// real box gives for Enter: "Yes" for Ask, "No" for AskDefaultNo.
#pragma once
#include "../../../platform/gui/CModalDialogs.h"

#include <deque>
#include <string>
#include <vector>

class CScriptedModalDialogs : public CModalDialogs {
public:
    void Alert(const std::string& text) override;
    bool Ask(const std::string& text) override;
    // Recorded and answered as Ask; the text is also kept in m_vDefaultNoQuestions.
    bool AskDefaultNo(const std::string& text) override;

    // Recorded in m_vChoices; answered from m_dqChoices (an index), or 0 (the default) with a
    // script failure when none is queued.
    int Choose(const std::string& text, const std::vector<std::string>& answers) override;

    // Queues the answer to the next unanswered question.
    void AnswerNext(bool yes);
    // Queues Return (the box's default button) as the next answer.
    void PressReturnNext();
    // Queues the answer (an index into the answers) to the next choice.
    void ChooseNext(int answer);

    std::vector<std::string> m_vAlerts;     // alert texts, in order
    std::vector<std::string> m_vQuestions;  // question texts, in order (both kinds)
    std::vector<std::string> m_vDefaultNoQuestions;  // those asked with "No" as the default
    enum class EAnswer { No, Yes, Return };
    std::deque<EAnswer> m_dqAnswers;        // answers still to give
    std::vector<std::string> m_vChoices;    // choice texts, in order
    std::deque<int> m_dqChoices;            // choices still to give

private:
    bool Answer(const std::string& text, bool defaultAnswer);
};

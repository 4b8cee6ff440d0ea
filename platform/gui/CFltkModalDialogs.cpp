#include "CFltkModalDialogs.h"

#include <FL/fl_ask.H>

void CModalDialogs::SetButtonTexts(const std::string& yes, const std::string& no, const std::string& close)
{
    m_strYes = yes.empty() ? std::string("Yes") : yes;
    m_strNo = no.empty() ? std::string("No") : no;
    m_strClose = close.empty() ? std::string("Close") : close;
}

void CFltkModalDialogs::Alert(const std::string& text)
{
    fl_close = CloseText().c_str();
    // The text travels as data so a '%' in it is shown as is.
    fl_alert("%s", text.c_str());
}

bool CFltkModalDialogs::Ask(const std::string& text)
{
    return fl_choice("%s", NoText().c_str(), YesText().c_str(), nullptr, text.c_str()) == 1;
}

bool CFltkModalDialogs::AskDefaultNo(const std::string& text)
{
    // The second button is the box's default (Enter); buttons run right to left, so "No"
    // stands left of "Yes" as in Ask. Escape, closing and a blocked box answer below 0.
    return fl_choice_n("%s", YesText().c_str(), NoText().c_str(), nullptr, text.c_str()) == 0;
}

int CFltkModalDialogs::Choose(const std::string& text, const std::vector<std::string>& answers)
{
    if (answers.empty()) return 0;
    // Buttons run right to left (b0 rightmost) and b1 is the box's default: the default answer
    // goes there, the second answer right of it, the third left of it.
    const char* b0 = answers.size() > 1 ? answers[1].c_str() : nullptr;
    const char* b1 = answers[0].c_str();
    const char* b2 = answers.size() > 2 ? answers[2].c_str() : nullptr;
    switch (fl_choice_n("%s", b0, b1, b2, text.c_str())) {
    case 0:
        return answers.size() > 1 ? 1 : 0;
    case 2:
        return answers.size() > 2 ? 2 : 0;
    default:
        return 0;
    }
}

#include "CFltkModalDialogs.h"

#include <FL/fl_ask.H>

void CFltkModalDialogs::Alert(const std::string& text)
{
    fl_close = "Close";
    // The text travels as data so a '%' in it is shown as is.
    fl_alert("%s", text.c_str());
}

bool CFltkModalDialogs::Ask(const std::string& text)
{
    return fl_choice("%s", "No", "Yes", nullptr, text.c_str()) == 1;
}

bool CFltkModalDialogs::AskDefaultNo(const std::string& text)
{
    // The second button is the box's default (Enter); buttons run right to left, so "No"
    // stands left of "Yes" as in Ask. Escape, closing and a blocked box answer below 0.
    return fl_choice_n("%s", "Yes", "No", nullptr, text.c_str()) == 0;
}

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

#include "CMenuText.h"

#include <FL/Fl_Menu_.H>

int CMenuText::AddItem(Fl_Menu_& menu, const std::string& text)
{
    // A placeholder no real item carries gets a new slot; replace() then stores the text
    // as it is (copied), without any parsing.
    const std::string placeholder = "\x01\x02" + std::to_string(menu.size());
    const int index = menu.add(placeholder.c_str(), 0, nullptr, nullptr, 0);
    if (index >= 0)
        menu.replace(index, text.c_str());
    return index;
}

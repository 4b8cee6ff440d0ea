#include "CMenuText.h"

#include <FL/Fl_Menu_.H>

std::string CMenuText::Literal(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 4);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '/' || (c == '_' && i == 0))
            out += '\\';
        if (c == '&')
            out += '&';  // "&&" shows one '&'
        out += c;
    }
    return out;
}

int CMenuText::AddItem(Fl_Menu_& menu, const std::string& text)
{
    // The five-argument add does not split the text at '|'.
    return menu.add(Literal(text).c_str(), 0, nullptr, nullptr, 0);
}

// Texts added to a menu (Fl_Choice) as one literal item: the toolkit reads '/' as a submenu
// path, '\\' as an escape, a leading '_' as a divider and '&' as a shortcut mark, any of
// which would break the one-item-per-value order that callers count on.
#pragma once
#include <string>

class Fl_Menu_;

class CMenuText {
public:
    // `text` written so the toolkit shows it as one item with exactly that text.
    static std::string Literal(const std::string& text);
    // Adds `text` as one item at the end of `menu`; returns its index.
    static int AddItem(Fl_Menu_& menu, const std::string& text);
};

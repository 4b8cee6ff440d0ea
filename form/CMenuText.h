// Adding a text to a menu (Fl_Choice) as exactly one item with exactly that text. The
// toolkit's own add() reads '/' as a submenu path, '\\' as an escape, a leading '_' as a
// divider and '|' as an item separator, and merges an item into an existing one with the
// same text; each would break the one-item-per-value order that callers count on.
// GUI thread only.
#pragma once
#include <string>

class Fl_Menu_;

class CMenuText {
public:
    // Appends `text` as one new item of `menu` (also when an item with that text exists)
    // and returns its index. The item's text() reads back as `text`; '&' still marks a
    // shortcut letter when drawn.
    static int AddItem(Fl_Menu_& menu, const std::string& text);
};

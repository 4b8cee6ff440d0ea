// How wide texts are as the toolkit draws them: a widget's label in its label font, a text in
// a font, the widest entry of a choice in its text font; and how tall a wrapped text is. '&'
// marks a shortcut letter and takes no room. GUI thread only (the toolkit's drawing fonts).
#pragma once
#include <string>

class Fl_Choice;
class Fl_Widget;

class CTextWidth {
public:
    // 0 without a widget or label.
    static int OfLabel(const Fl_Widget* widget);
    static int Of(const std::string& text, int font, int size);
    static int OfWidestItem(const Fl_Choice* choice);
    // How tall `text` is when wrapped at `width`, its lines included.
    static int WrappedHeight(const std::string& text, int font, int size, int width);
};

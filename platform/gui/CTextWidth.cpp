#include "CTextWidth.h"

#include <FL/Fl_Choice.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <algorithm>

int CTextWidth::OfLabel(const Fl_Widget* widget)
{
    return widget && widget->label() ? Of(widget->label(), widget->labelfont(), widget->labelsize()) : 0;
}

int CTextWidth::Of(const std::string& text, int font, int size)
{
    fl_font(font, size);
    int w = 0, h = 0;
    fl_measure(text.c_str(), w, h, 0);
    return w;
}

int CTextWidth::WrappedHeight(const std::string& text, int font, int size, int width)
{
    fl_font(font, size);
    int w = width, h = 0;
    fl_measure(text.c_str(), w, h, 0);
    return h;
}

int CTextWidth::OfWidestItem(const Fl_Choice* choice)
{
    int widest = 0;
    for (int i = 0; i < choice->size() - 1; ++i) {
        const Fl_Menu_Item& item = choice->menu()[i];
        if (item.label())
            widest = std::max(widest, Of(item.label(), choice->textfont(), choice->textsize()));
    }
    return widest;
}

#include "CCsvDelimiterChoice.h"

#include <FL/Fl.H>
#include <FL/Fl_Choice.H>

#include <algorithm>

#include "../platform/gui/CTextWidth.h"

std::vector<CCsvDelimiterChoice::COption> CCsvDelimiterChoice::Options(const std::vector<std::string>& others,
                                                                       const CExchangeTexts& texts) {
    using T = CExchangeTexts;
    std::vector<COption> options{{texts.Get(T::kDelimiterComma), ","},
                                 {texts.Get(T::kDelimiterSemicolon), ";"},
                                 {texts.Get(T::kDelimiterTab), "\t"}};
    for (const std::string& other : others) {
        if (!other.empty() && IndexOf(options, other) < 0)
            options.push_back({texts.Fill(T::kDelimiterOther, "delimiter", other), other});
    }
    return options;
}

int CCsvDelimiterChoice::IndexOf(const std::vector<COption>& options, const std::string& delimiter) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].m_strDelimiter == delimiter) return static_cast<int>(i);
    }
    return -1;
}

void CCsvDelimiterChoice::Fill(Fl_Choice& choice, const std::vector<COption>& options, int selected) {
    choice.clear();
    for (std::size_t i = 0; i < options.size(); ++i) {
        // Added under a plain name, then renamed: a label is never read as a menu path.
        const int at = choice.add("item");
        choice.replace(at, PlainLabel(options[i].m_strLabel).c_str());
    }
    choice.value(selected >= 0 && selected < static_cast<int>(options.size()) ? selected : 0);
}

void CCsvDelimiterChoice::FitWidth(Fl_Choice& choice, int right) {
    // The choice draws its own sunken frame (its box is flat), a 20-pixel arrow box and the
    // entry 3 pixels in from the frame; 3 more keep the last letter off the arrow.
    const int needed = CTextWidth::OfWidestItem(&choice) + Fl::box_dw(FL_DOWN_BOX) + 20 + 6;
    const int width = std::max(choice.w(), std::min(needed, right - choice.x()));
    choice.size(width, choice.h());
}

std::string CCsvDelimiterChoice::PlainLabel(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '@') out += '@';
        out += c;
    }
    return out;
}

// The field delimiters a user picks from where a CSV file is written or read: comma,
// semicolon and tab, and any other delimiter (the one of the settings, say) shown as it
// stands. The options are worked out without widgets; Fill puts them into a dialog's choice.
// GUI thread for Fill; the rest is pure.
#pragma once
#include <string>
#include <vector>

#include "CExchangeTexts.h"

class Fl_Choice;

class CCsvDelimiterChoice {
public:
    struct COption {
        std::string m_strLabel;      // as the user sees it: "Comma (,)", "Tab", "Other: <>"
        std::string m_strDelimiter;  // the delimiter itself
    };

    // Comma, semicolon and tab, then each of `others` that is none of them (in that order,
    // once each, empty ones left out), named in the language of `texts`.
    static std::vector<COption> Options(const std::vector<std::string>& others,
                                        const CExchangeTexts& texts = CExchangeTexts::English());
    // The position of `delimiter` in `options`, or -1.
    static int IndexOf(const std::vector<COption>& options, const std::string& delimiter);
    // Makes `options` the items of `choice` (labels as they stand: no menu syntax, no
    // symbols) and
    // selects the one at `selected` (the first when out of range).
    // Widens `choice` (never narrows it) so that its widest entry fits beside the arrow, its
    // right edge at most at `right`.
    static void FitWidth(Fl_Choice& choice, int right);
    static void Fill(Fl_Choice& choice, const std::vector<COption>& options, int selected);
    // `text` for a widget label that shows it as it stands: '@' (which starts a symbol in
    // a label) doubled.
    static std::string PlainLabel(const std::string& text);
};

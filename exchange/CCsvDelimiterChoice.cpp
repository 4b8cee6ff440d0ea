#include "CCsvDelimiterChoice.h"

#include <FL/Fl_Choice.H>

std::vector<CCsvDelimiterChoice::COption> CCsvDelimiterChoice::Options(const std::vector<std::string>& others) {
    std::vector<COption> options{{"Comma (,)", ","}, {"Semicolon (;)", ";"}, {"Tab", "\t"}};
    for (const std::string& other : others) {
        if (!other.empty() && IndexOf(options, other) < 0) options.push_back({"Other: " + other, other});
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

std::string CCsvDelimiterChoice::PlainLabel(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '@') out += '@';
        out += c;
    }
    return out;
}

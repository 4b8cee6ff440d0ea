// Checks the language files the gateway ships (resources/data) against a window's texts:
// every key is in the English, German and Russian file; the English file has the program's
// English text; the German and Russian texts are translated (unless the key is in `same`)
// and keep every placeholder of the English text ({name} may stand as {label}). For the texts
// of CMainWindowTexts, CLoginTexts, CExchangeTexts and the like: (key, English) pairs.
#pragma once

#include "foundation/CConfigStore.h"
#include "foundation/CLabelText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

// The "{word}" placeholders of `text`, in order.
inline std::vector<std::string> Placeholders(const std::string& text)
{
    std::vector<std::string> found;
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        if (close == std::string::npos)
            break;
        const std::string word = text.substr(open + 1, close - open - 1);
        if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
            found.push_back(text.substr(open, close - open + 1));
    }
    return found;
}

inline void ExpectShippedTexts(const std::vector<std::pair<std::string, std::string>>& keys,
                               const std::set<std::string>& same)
{
    const std::string folder = std::string(CVX_SOURCE_DIR) + "/resources/data/quorvendal_addressbook/";
    for (const char* language : {"eng", "deu", "rus"}) {
        const std::string file = folder + language + "/quorvendal_addressbook.ini";
        for (const auto& key : keys) {
            const std::string stored = ReadIniValue(file, "GUI_TEXT", key.first);
            ASSERT_FALSE(IsIniMissing(stored)) << language << ": " << key.first;
            const std::string text = DecodeLabelText(stored);
            EXPECT_FALSE(text.empty()) << language << ": " << key.first;
            if (std::string(language) == "eng" && !key.second.empty()) {
                EXPECT_EQ(text, key.second) << key.first << ": the English text is the program's";
            } else if (std::string(language) != "eng" && !same.count(key.first)) {
                EXPECT_NE(text, key.second) << language << ": " << key.first << " is not translated";
            }
            // Placeholders of the English text are in every language's text (a field's label may
            // stand for its column name).
            for (const std::string& placeholder : Placeholders(key.second)) {
                if (placeholder == "{name}")
                    EXPECT_TRUE(text.find("{name}") != std::string::npos || text.find("{label}") != std::string::npos)
                        << language << ": " << key.first;
                else
                    EXPECT_NE(text.find(placeholder), std::string::npos)
                        << language << ": " << key.first << " lacks " << placeholder;
            }
        }
    }
}

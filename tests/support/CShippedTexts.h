// Checks the language files the gateway ships (resources/data) against a window's texts:
// every key is in the English, German and Russian file; the English file has the program's
// English text; the German and Russian texts are translated (unless the key is in `same`)
// and keep the English text's placeholders ({name} may stand as {label}). For the texts of
// CMainWindowTexts, CLoginTexts and the like: (key, English) pairs.
#pragma once

#include "foundation/CConfigStore.h"
#include "foundation/CLabelText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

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
            if (std::string(language) == "eng" && !key.second.empty())
                EXPECT_EQ(text, key.second) << key.first << ": the English text is the program's";
            else if (std::string(language) != "eng" && !same.count(key.first))
                EXPECT_NE(text, key.second) << language << ": " << key.first << " is not translated";
            // Placeholders of the English text are in every language's text (a field's label may
            // stand for its column name).
            for (const char* placeholder : {"{first}", "{last}", "{count}", "{max}", "{path}", "{mb}", "{other}",
                                            "{kept}", "{contacts}"})
                if (key.second.find(placeholder) != std::string::npos)
                    EXPECT_NE(text.find(placeholder), std::string::npos) << language << ": " << key.first;
            if (key.second.find("{name}") != std::string::npos)
                EXPECT_TRUE(text.find("{name}") != std::string::npos || text.find("{label}") != std::string::npos)
                    << language << ": " << key.first;
        }
    }
}

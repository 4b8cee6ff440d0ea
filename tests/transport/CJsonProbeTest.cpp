#include "transport/CJsonProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CJsonProbe, ValidityAndTopLevelMember)
{
    struct Row {
        const char* label;
        std::string text;
        bool valid;
        bool hasAutoCode;
    };
    const std::vector<Row> rows = {
        {"rows reply", R"({"AUTOCODE":[{"firstName":"Ann","n":1}]})", true, true},
        {"count reply with white space", " \r\n{ \"AUTOCODE\" : { \"total\" : \"12\" } }\n", true, true},
        {"member among others", R"({"a":null,"b":[1,2.5e-3,-0,true,false],"AUTOCODE":{}})", true, true},
        {"escaped name decodes to AUTOCODE", R"({"AUTO\u0043ODE":1})", true, true},
        {"no such member", R"({"other":"AUTOCODE"})", true, false},
        {"member only in a nested object", R"({"x":{"AUTOCODE":1}})", true, false},
        {"name differs in case", R"({"autocode":1})", true, false},
        {"array at the top", R"([{"AUTOCODE":1}])", true, false},
        {"scalar at the top", R"("AUTOCODE")", true, false},
        {"empty object", "{}", true, false},
        {"strings with escapes and UTF-8", "{\"s\":\"a\\\"b\\\\\\n\\ud83d\\ude00\xc3\xa9\",\"AUTOCODE\":0}", true, true},
        {"empty text", "", false, false},
        {"HTML page", "<html><body><div id=\"Message\">x</div></body></html>", false, false},
        {"trailing garbage", R"({"AUTOCODE":1} x)", false, false},
        {"two values", R"({"AUTOCODE":1}{})", false, false},
        {"unclosed object", R"({"AUTOCODE":1)", false, false},
        {"trailing comma", R"({"AUTOCODE":1,})", false, false},
        {"missing colon", R"({"AUTOCODE" 1})", false, false},
        {"single quotes", "{'AUTOCODE':1}", false, false},
        {"bare word", R"({"AUTOCODE":yes})", false, false},
        {"leading zero", R"({"AUTOCODE":01})", false, false},
        {"raw line feed in a string", "{\"AUTOCODE\":\"a\nb\"}", false, false},
        {"bad escape", R"({"AUTOCODE":"\x"})", false, false},
        {"short unicode escape", R"({"AUTOCODE":"\u12"})", false, false},
        {"NUL byte after the value", std::string("{\"AUTOCODE\":1}\0", 15), false, false},
        {"unterminated string", R"({"AUTOCODE":"abc)", false, false},
        {"lone minus", R"({"AUTOCODE":-})", false, false},
    };
    for (const auto& row : rows) {
        bool has = true;
        EXPECT_EQ(CJsonProbe::Probe(row.text, "AUTOCODE", has), row.valid) << row.label;
        EXPECT_EQ(has, row.hasAutoCode) << row.label;
    }
}

TEST(CJsonProbe, HostileNestingAndPrefixes)
{
    // Deep nesting (a stack-exhaustion attempt on the recursive parsers that read accepted
    // replies) is checked iteratively and refused beyond the limit; the limit itself passes.
    auto nested = [](int levels) {
        return "{\"AUTOCODE\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    bool has = false;
    bool tooDeep = true;
    EXPECT_TRUE(CJsonProbe::Probe(nested(CJsonProbe::kMaxDepth), "AUTOCODE", has, &tooDeep));
    EXPECT_TRUE(has);
    EXPECT_FALSE(tooDeep);
    for (const int levels : {CJsonProbe::kMaxDepth + 1, 100000, 1000000}) {
        EXPECT_FALSE(CJsonProbe::Probe(nested(levels), "AUTOCODE", has, &tooDeep)) << levels;
        EXPECT_FALSE(has) << levels;
        EXPECT_TRUE(tooDeep) << levels;
    }
    EXPECT_FALSE(CJsonProbe::Probe(std::string(1000000, '['), "AUTOCODE", has, &tooDeep));
    EXPECT_FALSE(CJsonProbe::Probe("{\"AUTOCODE\":1", "AUTOCODE", has, &tooDeep));
    EXPECT_FALSE(tooDeep) << "a broken text that is not deep";
    // Every proper prefix of a valid reply is invalid and read without running past its end.
    const std::string reply = R"({"AUTOCODE":[{"a":"x\"y","b":-1.5E+3,"c":[true,false,null]}]})";
    for (std::size_t n = 0; n < reply.size(); ++n)
        EXPECT_FALSE(CJsonProbe::Probe(reply.substr(0, n), "AUTOCODE", has)) << "prefix " << n;
}

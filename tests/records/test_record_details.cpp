// The parameters and components of a record's further value as other code reads them.
#include <gtest/gtest.h>

#include "../../records/CRecordDetail.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

TEST(RecordDetail, ParametersAreReadOneValueAPair) {
    struct Row {
        const char* m_pszParams;
        Params m_expected;
    };
    const Row rows[] = {
        {"", {}},
        {"TYPE=home,voice;PREF=1", {{"TYPE", "home"}, {"TYPE", "voice"}, {"PREF", "1"}}},
        {"type=WORK;type=cell", {{"TYPE", "WORK"}, {"TYPE", "cell"}}},
        {"CELL;VOICE", {{"TYPE", "CELL"}, {"TYPE", "VOICE"}}},
        {"LABEL=\"1 Main St;Apt 4, Lyon\";TYPE=work", {{"LABEL", "1 Main St;Apt 4, Lyon"}, {"TYPE", "work"}}},
    };
    for (const Row& row : rows) {
        const CRecordDetail detail("TEL", row.m_pszParams, "1");
        EXPECT_EQ(detail.Params(), row.m_expected) << row.m_pszParams;
        // Written again, the text reads back the same.
        EXPECT_EQ(CRecordDetail("TEL", CRecordDetail::ParamsText(row.m_expected), "1").Params(), row.m_expected)
            << row.m_pszParams;
    }
    const CRecordDetail tel("TEL", "type=WORK;type=cell;PREF=2", "1");
    EXPECT_EQ(tel.Types(), (std::vector<std::string>{"work", "cell"}));
    EXPECT_TRUE(tel.HasType("Cell"));
    EXPECT_EQ(tel.Param("pref"), "2");
    EXPECT_EQ(CRecordDetail::ParamsText({{"type", "home"}, {"PREF", "1"}, {"TYPE", "voice"}}), "TYPE=home,voice;PREF=1");
}

TEST(RecordDetail, ComponentsSplitAtUnescapedSemicolons) {
    EXPECT_EQ(CRecordDetail("ADR", "", ";;12 Main St\\; Rear;Lyon;;;").Components(),
              (std::vector<std::string>{"", "", "12 Main St\\; Rear", "Lyon", "", "", ""}));
    EXPECT_EQ(CRecordDetail("NICKNAME", "", "Majsan").Components(), (std::vector<std::string>{"Majsan"}));
}

}  // namespace

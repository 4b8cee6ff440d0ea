// The XML command body and the LIMIT clause, byte for byte.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include "../../dbremote/CMySQLUtil.h"
#include "CExpectedEnvelope.h"

namespace {

TEST(CommandBody, KindsAndStatementsAreWrittenExactly) {
    struct Row {
        const char* label;
        std::string kind;
        std::string text;
        std::string escaped;
    } rows[] = {
        {"plain query", "QUERY", "select * from t", "select * from t"},
        {"count", "COUNT", "SELECT COUNT(*) as total FROM t", "SELECT COUNT(*) as total FROM t"},
        {"single quotes", "INSERT", "insert into t values('O\\'Hara')",
         "insert into t values(&apos;O\\&apos;Hara&apos;)"},
        {"double quote", "DELETE", "a\"b", "a&quot;b"},
        {"ampersand and angles", "QUERY", "x<1 & y>2", "x&lt;1 &amp; y&gt;2"},
        {"tab and line feed copied", "QUERY", "a\tb\nc", "a\tb\nc"},
        {"high bytes copied", "QUERY", "M\xC3\xBCller", "M\xC3\xBCller"},
        {"table info with trailing blank", "TABLEINFO", "quorvendal_addressbook ", "quorvendal_addressbook "},
        {"empty statement sent as NONE", "QUERY", "", "NONE"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CMySQLUtil::BuildCommandBody(row.kind, row.text), ExpectedEnvelope(row.kind, row.escaped))
            << row.label;
    }
}

// The request object as the serialization library's XML archive writes it, for comparison.
struct CArchivedCommand {
    std::string m_strCmd = "SQL_FIND", m_strFindType, m_strFindSqlQuery = "NONE", m_strFindCondition = " = ",
                m_strFindCol = "None", m_strFindValue = "NONE", m_strRowStart = "0", m_strRowEnd = "50";
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& BOOST_SERIALIZATION_NVP(m_strCmd) & BOOST_SERIALIZATION_NVP(m_strFindType) &
            BOOST_SERIALIZATION_NVP(m_strFindSqlQuery) & BOOST_SERIALIZATION_NVP(m_strFindCondition) &
            BOOST_SERIALIZATION_NVP(m_strFindCol) & BOOST_SERIALIZATION_NVP(m_strFindValue) &
            BOOST_SERIALIZATION_NVP(m_strRowStart) & BOOST_SERIALIZATION_NVP(m_strRowEnd);
    }
};
struct CArchivedRequest {
    CArchivedCommand DbExcute;
    std::string AutoCode_UUID = "NONE", User_FirstName = "NONE", User_lastname = "NONE", User_email = "NONE",
                User_mobile = "NONE", Code_ftpServer = "NONE", User_image = "NONE";
    template <class A>
    void serialize(A& ar, unsigned) {
        ar& BOOST_SERIALIZATION_NVP(DbExcute) & BOOST_SERIALIZATION_NVP(AutoCode_UUID) &
            BOOST_SERIALIZATION_NVP(User_FirstName) & BOOST_SERIALIZATION_NVP(User_lastname) &
            BOOST_SERIALIZATION_NVP(User_email) & BOOST_SERIALIZATION_NVP(User_mobile) &
            BOOST_SERIALIZATION_NVP(Code_ftpServer) & BOOST_SERIALIZATION_NVP(User_image);
    }
};

TEST(CommandBody, SameBytesAsTheSerializationArchive) {
    const std::string texts[] = {"select * from t where a='O\\'Hara' and b=\"x\" & c<1 > d",
                                 "a\tb\nc\rd", std::string("\x01\x7f\xC3\xBC\xFF"), "quorvendal_users ", ""};
    for (const std::string& text : texts) {
        CArchivedRequest request;
        request.DbExcute.m_strFindType = "INSERT";
        if (!text.empty()) request.DbExcute.m_strFindSqlQuery = text;
        std::ostringstream out;
        boost::archive::xml_oarchive archive(out, boost::archive::no_header);
        const CArchivedRequest& saved = request;
        archive << boost::serialization::make_nvp("objAutCodeUser", saved);
        // Read while the archive is open: closing it appends a second line feed.
        EXPECT_EQ(CMySQLUtil::BuildCommandBody("INSERT", text), out.str()) << text;
    }
}

TEST(CommandBody, ConsecutiveBodiesRestartClassIds) {
    std::string first = CMySQLUtil::BuildCommandBody("QUERY", "select 1");
    std::string second = CMySQLUtil::BuildCommandBody("QUERY", "select 1");
    EXPECT_EQ(first, second);
    EXPECT_NE(second.find("<DbExcute class_id=\"1\""), std::string::npos);
}

TEST(CommandBody, LimitClauseOnlyWithRowCount) {
    EXPECT_EQ(CMySQLUtil::BuildLimitedQuery("select * from t", 0, 0), "select * from t");
    EXPECT_EQ(CMySQLUtil::BuildLimitedQuery("select * from t", 100, 50), "select * from t LIMIT 100, 50 ");
    EXPECT_EQ(CMySQLUtil::BuildLimitedQuery("s", 0, 10), "s LIMIT 0, 10 ");
}

}  // namespace

namespace {

TEST(CommandSettings, TlsFlagAndResponseWaitTexts) {
    struct Row {
        const char* text;
        bool tls;
    } flags[] = {{"true", true}, {"TRUE", true}, {"True", true}, {"true ", false}, {"yes", false}, {"", false},
                 {"1", false}};
    for (const Row& r : flags) EXPECT_EQ(CMySQLUtil::TlsFlagFromText(r.text), r.tls) << '"' << r.text << '"';
    EXPECT_EQ(CMySQLUtil::RespWaitFromText("1000"), 1000);
    EXPECT_EQ(CMySQLUtil::RespWaitFromText("abc"), 0);
    EXPECT_EQ(CMySQLUtil::RespWaitFromText(""), 0);
    EXPECT_EQ(CMySQLUtil::RespWaitFromText("99999999999999999999"), 0);
}

}  // namespace

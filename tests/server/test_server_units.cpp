// The gateway's pieces that need no database: the statement guard, the command reader, the
// JSON writer, the error page, the file store, the settings, the HTTP side's request
// reader, router and worker queue, and the turns of the database sessions.
#include "../../server/CRequestDispatcher.h"
#include "../../server/command/CCommandBody.h"
#include "../../server/command/CJsonReply.h"
#include "../../server/command/CJsonRowWriter.h"
#include "../../server/command/CSqlGuard.h"
#include "../../server/core/CIoLoop.h"
#include "../../server/core/CServerConfig.h"
#include "../../server/core/CWorkerPool.h"
#include "../../server/db/CDbConnection.h"
#include "../../server/db/CDbEngine.h"
#include "../../server/db/CDbSessionPool.h"
#include "../../server/files/CFileStore.h"
#include "../../server/http/CBodyBudget.h"
#include "../../server/http/CErrorPage.h"
#include "../../server/http/CHttpExchange.h"
#include "../../server/http/CHttpJob.h"
#include "../../server/http/CHttpRequestParser.h"
#include "../../server/http/CPathUtil.h"
#include "CGatewayProcess.h"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using EKind = CSqlGuard::EKind;

TEST(SqlGuard, AllowsTheClientsStatementsPerKind) {
  struct Row {
    EKind eKind;
    const char* pszSql;
  };
  const Row rows[] = {
      {EKind::Query, " SELECT * FROM quorvendal_addressbook where  CLSID    ='k\\'1'; "},
      {EKind::Query, "select clsid , firstName  from quorvendal_addressbook where user_id=7  LIMIT 500, 5 "},
      {EKind::Count, "SELECT COUNT(*) as total FROM quorvendal_addressbook"},
      {EKind::Insert, " INSERT INTO quorvendal_addressbook( CLSID) values( 'a;b')"},
      {EKind::Insert, " update quorvendal_addressbook\tset   Notes='-- not a comment /* no */ # no' where clsid = 'x'"},
      {EKind::Insert, "CREATE TABLE `my;file` ( `a``b` varchar(255))"},
      {EKind::Delete, " DELETE FROM quorvendal_addressbook   where  CLSID  = 'k' "},
      {EKind::Query, "SELECT 1--1"},                    // "--" without a blank is arithmetic
      {EKind::Query, "SELECT 'it''s' AS v ;  -- trailing comment"},
      {EKind::Query, "SELECT \"LOAD_FILE('/x')\" AS v"},  // only text
      {EKind::Query, "SELECT `load_file` FROM t WHERE (`load_file`) > 0"},  // a column of that name
      // The crash-safe engine, and columns and tables named "engine".
      {EKind::Insert, "CREATE TABLE t (engine varchar(9), `Engine` int, x int) ENGINE=InnoDB"},
      {EKind::Insert, "CREATE TABLE IF NOT EXISTS engine (a int) engine = 'innodb' DEFAULT CHARSET=utf8mb4"},
      {EKind::Insert, "UPDATE t SET engine='MEMORY'"},
  };
  for (const Row& row : rows) {
    std::string strReason = "untouched";
    EXPECT_TRUE(CSqlGuard::Check(row.eKind, row.pszSql, strReason)) << row.pszSql << ": " << strReason;
    EXPECT_EQ("untouched", strReason);
  }
}

TEST(SqlGuard, RefusesHostileStatements) {
  struct Row {
    EKind eKind;
    std::string strSql;
    const char* pszReasonPart;
  };
  const Row rows[] = {
      // Wrong first keyword for the kind.
      {EKind::Query, "DELETE FROM t", "only run SELECT"},
      {EKind::Count, "UPDATE t SET a=1", "only run SELECT"},
      {EKind::Delete, "SELECT 1", "only run DELETE"},
      {EKind::Insert, "CREATE DATABASE x", "An INSERT command may only run INSERT, UPDATE or CREATE TABLE"},
      {EKind::Insert, "REPLACE INTO t VALUES (1)", "INSERT, UPDATE or CREATE TABLE"},
      {EKind::Insert, "DROP TABLE t", "INSERT, UPDATE"},
      {EKind::Query, "(SELECT 1)", "only run SELECT"},
      {EKind::TableInfo, "SELECT 1", "table name"},
      // A statement stacked behind the first one, also after a quoted ";".
      {EKind::Query, "SELECT 1; DROP TABLE t", "one statement"},
      {EKind::Query, "SELECT ';'; DROP TABLE t", "one statement"},
      {EKind::Query, "SELECT '\\';'; DROP TABLE t", "one statement"},
      // A leading comment, in each of the three forms, and executable comments anywhere.
      {EKind::Query, "/**/SELECT 1", "start with a comment"},
      {EKind::Query, "  -- x\nSELECT 1", "start with a comment"},
      {EKind::Query, "#x\nSELECT 1", "start with a comment"},
      {EKind::Query, "SELECT 1 /*! INTO OUTFILE '/tmp/x' */", "Executable"},
      {EKind::Delete, "DELETE FROM t /*M!100000 , u */", "Executable"},
      // File access.
      {EKind::Query, "SELECT LOAD_FILE('/etc/hostname')", "files"},
      {EKind::Query, "SELECT `load_file`('/etc/hostname')", "files"},  // a quoted name still calls it
      {EKind::Query, "SELECT `LOAD_FILE` /* c */ ('/etc/hostname')", "files"},
      {EKind::Query, "SELECT * FROM t INTO OUTFILE '/tmp/a'", "files"},
      {EKind::Query, "SELECT a FROM t INTO   DUMPFILE '/tmp/a'", "files"},
      {EKind::Insert, "INSERT INTO t SELECT load_file('/etc/passwd')", "files"},
      {EKind::Insert, "CREATE TABLE t (a int) DATA DIRECTORY = '/tmp'", "where table files"},
      {EKind::Insert, "CREATE TABLE t (a int) INDEX DIRECTORY='/tmp'", "where table files"},
      // Engines that hold their rows in memory or lose them in a crash, also in a partition.
      {EKind::Insert, "CREATE TABLE t (a int) ENGINE=MEMORY", "InnoDB"},
      {EKind::Insert, "CREATE TABLE t (a int) engine MRG_MyISAM UNION=(u)", "InnoDB"},
      {EKind::Insert, "CREATE TABLE t (a int) DEFAULT CHARSET=utf8mb4, STORAGE ENGINE = `Aria`", "InnoDB"},
      {EKind::Insert, "CREATE TABLE t ENGINE='CSV' SELECT 1 AS a", "InnoDB"},
      {EKind::Insert, "CREATE TABLE t (a int) PARTITION BY HASH(a) (PARTITION p0 ENGINE=MEMORY)", "InnoDB"},
      {EKind::Insert, "CREATE TABLE t (a int) PARTITION BY RANGE(a) (PARTITION p0 VALUES LESS THAN (9) ENGINE BLACKHOLE)",
       "InnoDB"},
      // Texts the database would read differently from a naive reader.
      {EKind::Query, "SELECT 'unterminated", "unterminated"},
      {EKind::Query, "SELECT 1 /* open", "unterminated"},
      {EKind::Query, "", "no statement"},
      {EKind::Query, "   \n\t ", "no statement"},
      // A NUL that a reader stopping at it would take for the end: "UPDATE t SET a=1" only.
      {EKind::Insert, std::string("UPDATE t SET a=1 \0 WHERE id=1", 30), "NUL"},
      {EKind::Query, std::string("SELECT '\0'", 11), "NUL"},
  };
  for (const Row& row : rows) {
    std::string strReason;
    EXPECT_FALSE(CSqlGuard::Check(row.eKind, row.strSql, strReason)) << row.strSql;
    EXPECT_NE(std::string::npos, strReason.find(row.pszReasonPart)) << row.strSql << ": " << strReason;
  }
}

TEST(SqlGuard, TellsStatementsThatMayUseSessionState) {
  struct Row {
    const char* pszSql;
    bool bSession;
  };
  const Row rows[] = {
      // The client's own statements keep nothing in the session.
      {"select clsid , firstName  from quorvendal_addressbook where user_id=7  ORDER BY lastName ASC  LIMIT 0, 5 ", false},
      {"SELECT COUNT(*) as total FROM quorvendal_addressbook where user_id=7", false},
      {" INSERT INTO quorvendal_addressbook( CLSID) values( 'a@b.example')", false},  // '@' only in a text
      {"UPDATE t SET `last_insert` = 'GET_LOCK(1)' -- @x", false},  // names in texts and comments
      // User and system variables.
      {"SELECT @x := 1", true},
      {"SELECT 1 INTO @x", true},
      {"SELECT @@session.sql_mode", true},
      {"UPDATE t SET a = @ x", true},
      // User locks, counts of earlier statements, sequences; also as quoted names.
      {"SELECT GET_LOCK('k', 0)", true},
      {"SELECT `release_all_locks`()", true},
      {"SELECT is_used_lock('k')", true},
      {"SELECT LAST_INSERT_ID()", true},
      {"SELECT ROW_COUNT()", true},
      {"SELECT SQL_CALC_FOUND_ROWS a FROM t LIMIT 1", true},
      {"SELECT FOUND_ROWS()", true},
      {"SELECT NEXT VALUE FOR s", true},
      {"SELECT LASTVAL(s)", true},
      // What cannot be read counts as using it.
      {"SELECT 'unterminated", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.bSession, CSqlGuard::MayUseSessionState(row.pszSql)) << row.pszSql;
    // The command path learns the same from its one reading in Check, allowed or not.
    std::string strReason;
    bool bSession = !row.bSession;
    CSqlGuard::Check(EKind::Query, row.pszSql, strReason, bSession);
    EXPECT_EQ(row.bSession, bSession) << row.pszSql;
  }
}

TEST(SqlGuard, KindsAndMasking) {
  EKind eKind = EKind::Delete;
  EXPECT_TRUE(CSqlGuard::ParseKind("TABLEINFO", eKind));
  EXPECT_EQ(EKind::TableInfo, eKind);
  EXPECT_FALSE(CSqlGuard::ParseKind("query", eKind));
  EXPECT_FALSE(CSqlGuard::ParseKind("QUERY ", eKind));
  EXPECT_EQ(EKind::TableInfo, eKind);
  EXPECT_EQ("INSERT INTO u VALUES ('?',\"?\", 7, '?')",
            CSqlGuard::MaskLiterals("INSERT INTO u VALUES ('secret\\'s',\"pw\", 7, 'a''b')"));
  // A quote inside a quoted name opens no text, so the value after it is still masked.
  EXPECT_EQ("UPDATE `it's``x` SET `p\"w`='?'", CSqlGuard::MaskLiterals("UPDATE `it's``x` SET `p\"w`='secret'"));
}

TEST(CommandBody, DecodesEntitiesAndKeepsBytes) {
  const std::string strBody =
      "<objAutCodeUser class_id=\"0\" tracking_level=\"0\" version=\"0\">\n"
      "\t<DbExcute class_id=\"1\" tracking_level=\"0\" version=\"0\">\n"
      "\t\t<m_strCmd>SQL_FIND</m_strCmd>\n"
      "\t\t<m_strFindType>QUERY</m_strFindType>\n"
      "\t\t<m_strFindSqlQuery> SELECT &apos;a&amp;b&apos;, &quot;&lt;x&gt;&quot;\tFROM t\r\n </m_strFindSqlQuery>\n"
      "\t\t<m_strFindCondition> = </m_strFindCondition>\n"
      "\t</DbExcute>\n"
      "</objAutCodeUser>\n";
  CCommandBody body;
  std::string strError;
  ASSERT_TRUE(body.Parse(strBody, strError)) << strError;
  EXPECT_EQ("QUERY", body.m_strFindType);
  EXPECT_EQ(" SELECT 'a&b', \"<x>\"\tFROM t\r\n ", body.m_strFindSqlQuery);
}

std::string BodyWithStatement(const std::string& strSqlXml) {
  return "<objAutCodeUser><DbExcute><m_strFindType>INSERT</m_strFindType><m_strFindSqlQuery>" + strSqlXml +
         "</m_strFindSqlQuery></DbExcute></objAutCodeUser>";
}

TEST(CommandBody, CharacterReferencesAndNul) {
  struct Row {
    const char* pszLabel;
    std::string strBody;
    const char* pszStatement;  // nullptr: refused
  };
  const Row rows[] = {
      {"decimal and hexadecimal references", BodyWithStatement("A&#66;&#x43;&#xe9;&#128512;"),
       "ABC\xC3\xA9\xF0\x9F\x98\x80"},
      {"CDATA is taken as it stands", BodyWithStatement("<![CDATA[a &amp; &#0; <b>]]>"), "a &amp; &#0; <b>"},
      {"an ampersand that starts no reference stays", BodyWithStatement("a &amp b &#; c &#x; d"), "a &amp b &#; c &#x; d"},
      // Each of these would end the statement early: "UPDATE t SET a=1 " changes every row.
      {"NUL as a decimal reference", BodyWithStatement("UPDATE t SET a=1 &#0; WHERE id=1"), nullptr},
      {"NUL with leading zeros", BodyWithStatement("UPDATE t SET a=1 &#0000; WHERE id=1"), nullptr},
      {"NUL as a hexadecimal reference", BodyWithStatement("UPDATE t SET a=1 &#x0; WHERE id=1"), nullptr},
      {"a raw NUL byte", BodyWithStatement(std::string("UPDATE t SET a=1 \0 WHERE id=1", 30)), nullptr},
      {"a raw NUL byte outside the statement", std::string("<!-- \0 -->", 11) + BodyWithStatement("SELECT 1"), nullptr},
      {"a surrogate", BodyWithStatement("a&#xD800;b"), nullptr},
      {"beyond the last character", BodyWithStatement("a&#x110000;b"), nullptr},
  };
  for (const Row& row : rows) {
    CCommandBody body;
    std::string strError;
    const bool bParsed = body.Parse(row.strBody, strError);
    if (row.pszStatement) {
      EXPECT_TRUE(bParsed) << row.pszLabel << ": " << strError;
      EXPECT_EQ(row.pszStatement, body.m_strFindSqlQuery) << row.pszLabel;
    } else {
      EXPECT_FALSE(bParsed) << row.pszLabel;
      EXPECT_TRUE(body.m_strFindSqlQuery.empty()) << row.pszLabel;
      EXPECT_FALSE(strError.empty()) << row.pszLabel;
    }
  }
}

TEST(CommandBody, BothReadersGiveTheWholeTextAndTheQuickOneTakesOnlyWhatItReadsAlike) {
  // Each row's statement is what the document's text says, whichever reader reads it; the
  // quick reader takes only documents that the full XML reader reads the same way.
  const std::string strClient = CGatewayProcess::CommandBody("QUERY", "SELECT 'a&b' <> \"x\"\r\n FROM t");
  const char* const pszRefused = nullptr;
  struct Row {
    const char* pszLabel;
    std::string strBody;
    bool bQuick;           // the quick reader takes it
    const char* pszSql;    // the statement read, or refused
  };
  const Row rows[] = {
      {"the client's own document", strClient, true, "SELECT 'a&b' <> \"x\"\r\n FROM t"},
      {"blanks around an attribute's =", "<objAutCodeUser a = 'x' b=\"y>\"><DbExcute><m_strFindType>QUERY</m_strFindType>"
       "<m_strFindSqlQuery>SELECT 1</m_strFindSqlQuery></DbExcute></objAutCodeUser>", true, "SELECT 1"},
      {"a blank before a tag's >", BodyWithStatement("SELECT 1").replace(0, 16, "<objAutCodeUser >"), true, "SELECT 1"},
      {"an empty kind and a blank-only statement", "<objAutCodeUser><DbExcute><m_strFindType></m_strFindType>"
       "<m_strFindSqlQuery> \t\r\n </m_strFindSqlQuery ></DbExcute></objAutCodeUser>", true, " \t\r\n "},
      {"the first of two statements and of two DbExcute parts", "<objAutCodeUser><DbExcute><m_strFindType>QUERY"
       "</m_strFindType><m_strFindSqlQuery>first</m_strFindSqlQuery><m_strFindSqlQuery>second</m_strFindSqlQuery>"
       "</DbExcute><DbExcute><m_strFindType>DELETE</m_strFindType></DbExcute></objAutCodeUser>", true, "first"},
      {"fields outside DbExcute do not count", "<objAutCodeUser><m_strFindType>DELETE</m_strFindType><DbExcute>"
       "<m_strFindType>QUERY</m_strFindType><m_strFindSqlQuery>S</m_strFindSqlQuery></DbExcute></objAutCodeUser>", true,
       "S"},
      {"no DbExcute part", "<objAutCodeUser><AutoCode_UUID>x</AutoCode_UUID></objAutCodeUser>", true, pszRefused},
      {"another root element", "<x><DbExcute><m_strFindType>Q</m_strFindType><m_strFindSqlQuery>S</m_strFindSqlQuery>"
       "</DbExcute></x>", true, pszRefused},
      {"a reference to NUL", BodyWithStatement("a&#0;b"), true, pszRefused},
      // Left to the full reader. Read short at its markup, each of these DELETE statements
      // would empty the table.
      {"an XML declaration", "<?xml version=\"1.0\"?>" + strClient, false, "SELECT 'a&b' <> \"x\"\r\n FROM t"},
      {"a comment", BodyWithStatement("DELETE FROM t<!-- c --> WHERE CLSID='x'"), false, "DELETE FROM t WHERE CLSID='x'"},
      {"CDATA", BodyWithStatement("DELETE FROM t<![CDATA[ WHERE a<'&amp;']]> AND b=1"), false,
       "DELETE FROM t WHERE a<'&amp;' AND b=1"},
      {"a processing instruction", BodyWithStatement("DELETE FROM t<?pi x?> WHERE CLSID='x'"), false,
       "DELETE FROM t WHERE CLSID='x'"},
      {"blanks between two comments", BodyWithStatement("DELETE<!--a--> <!--b-->FROM t WHERE 1=0"), false,
       "DELETE FROM t WHERE 1=0"},
      {"a comment in the kind", "<objAutCodeUser><DbExcute><m_strFindType>DEL<!-- -->ETE</m_strFindType>"
       "<m_strFindSqlQuery>S</m_strFindSqlQuery></DbExcute></objAutCodeUser>", false, "S"},
      {"an entity beside a comment", BodyWithStatement("a&amp;<!---->&lt;b"), false, "a&<b"},
      {"a NUL reference after a comment", BodyWithStatement("a<!---->&#0;b"), false, pszRefused},
      {"an element without content", "<objAutCodeUser><DbExcute><m_strFindType/><m_strFindSqlQuery>S"
       "</m_strFindSqlQuery></DbExcute></objAutCodeUser>", false, "S"},
      {"text beside elements", "<objAutCodeUser>t<DbExcute><m_strFindType>Q</m_strFindType><m_strFindSqlQuery>S"
       "</m_strFindSqlQuery></DbExcute></objAutCodeUser>", false, "S"},
      {"a statement with an element inside", BodyWithStatement("DELETE FROM t<b/> WHERE CLSID='x'"), false, pszRefused},
      {"a reference in an attribute", "<objAutCodeUser a=\"&amp;\">" + BodyWithStatement("S").substr(16), false, "S"},
      {"attributes without a blank between", "<objAutCodeUser a=\"1\"b=\"2\">" + BodyWithStatement("S").substr(16),
       false, pszRefused},
      {"a name beyond ASCII", BodyWithStatement("S").replace(1, 14, "objAut\xC3\xA9"), false, pszRefused},
      // Malformed: the full reader says why.
      {"a closing tag that does not match", BodyWithStatement("S").replace(BodyWithStatement("S").size() - 17, 17,
       "</objAutCodeUsr>"), false, pszRefused},
      {"an unclosed root", BodyWithStatement("S").substr(0, BodyWithStatement("S").size() - 17), false, pszRefused},
      {"text after the root", BodyWithStatement("S") + "x", false, pszRefused},
      {"a second root", BodyWithStatement("S") + "<objAutCodeUser></objAutCodeUser>", false, pszRefused},
      {"a stray <", BodyWithStatement("a < b"), false, pszRefused},
      {"an unquoted attribute", "<objAutCodeUser a=1>" + BodyWithStatement("S").substr(16), false, pszRefused},
  };
  for (const Row& row : rows) {
    CCommandBody quick;
    CCommandBody full;
    std::string strQuickError;
    std::string strFullError;
    const bool bQuickParsed = quick.Parse(row.strBody, strQuickError, CCommandBody::EReader::Quick);
    const bool bFullParsed = full.Parse(row.strBody, strFullError, CCommandBody::EReader::Full);
    const bool bTaken = bQuickParsed || !strQuickError.empty();
    EXPECT_EQ(row.bQuick, bTaken) << row.pszLabel;
    EXPECT_EQ(row.pszSql != nullptr, bFullParsed) << row.pszLabel << ": " << strFullError;
    if (row.pszSql) {
      EXPECT_EQ(row.pszSql, full.m_strFindSqlQuery) << row.pszLabel;
    } else {
      EXPECT_FALSE(strFullError.empty()) << row.pszLabel;
    }
    if (bTaken) {
      EXPECT_EQ(bFullParsed, bQuickParsed) << row.pszLabel;
      EXPECT_EQ(strFullError, strQuickError) << row.pszLabel;
      EXPECT_EQ(full.m_strFindType, quick.m_strFindType) << row.pszLabel;
      EXPECT_EQ(full.m_strFindSqlQuery, quick.m_strFindSqlQuery) << row.pszLabel;
    }
    // Either way, the default reading is the full reader's.
    CCommandBody any;
    std::string strError;
    EXPECT_EQ(bFullParsed, any.Parse(row.strBody, strError)) << row.pszLabel;
    EXPECT_EQ(full.m_strFindType, any.m_strFindType) << row.pszLabel;
    EXPECT_EQ(full.m_strFindSqlQuery, any.m_strFindSqlQuery) << row.pszLabel;
  }
}

TEST(CommandBody, RefusesMalformedDocuments) {
  const char* apszBodies[] = {
      "",
      "<objAutCodeUser><DbExcute><m_strFindType>QUERY</m_strFindType><m_strFindSqlQuery>SELECT",
      "<objAutCodeUser><DbExcute><m_strFindType>QUERY</m_strFindType></DbExcute></objAutCodeUser>",
      "<objAutCodeUser></objAutCodeUser>",
      "<x><DbExcute><m_strFindType>Q</m_strFindType><m_strFindSqlQuery>S</m_strFindSqlQuery></DbExcute></x>",
  };
  for (const char* pszBody : apszBodies) {
    CCommandBody body;
    std::string strError;
    EXPECT_FALSE(body.Parse(pszBody, strError)) << pszBody;
    EXPECT_FALSE(strError.empty());
    EXPECT_TRUE(body.m_strFindSqlQuery.empty());
  }
  // An external entity is never resolved: the reader has no DTD processing, the text stays.
  CCommandBody body;
  std::string strError;
  ASSERT_TRUE(body.Parse("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><objAutCodeUser><DbExcute>"
                         "<m_strFindType>QUERY</m_strFindType><m_strFindSqlQuery>&e;</m_strFindSqlQuery>"
                         "</DbExcute></objAutCodeUser>", strError)) << strError;
  EXPECT_EQ("&e;", body.m_strFindSqlQuery);
}

TEST(JsonReply, ShapesAndInvalidUtf8) {
  CDbRows rows;
  rows.m_vecColumns = {"CLSID", "firstName", "birthday"};
  rows.m_vecRows.push_back({std::string("k1"), std::string("Ma\xFFx"), std::nullopt});
  auto json = nlohmann::json::parse(CJsonReply::Rows(rows));
  EXPECT_EQ("k1", json["AUTOCODE"][0]["CLSID"]);
  EXPECT_EQ("Ma\xEF\xBF\xBDx", json["AUTOCODE"][0]["firstName"]);
  EXPECT_TRUE(json["AUTOCODE"][0]["birthday"].is_null());

  CDbRows count;
  count.m_vecColumns = {"total"};
  count.m_vecRows.push_back({std::string("123")});
  EXPECT_EQ(R"({"AUTOCODE":{"total":123}})", CJsonReply::Total(count));
  EXPECT_EQ(R"({"AUTOCODE":{"total":0}})", CJsonReply::Total(CDbRows()));
  EXPECT_EQ(R"({"AUTOCODE":{"affected_rows":2}})", CJsonReply::Affected(2));
  EXPECT_EQ(R"({"AUTOCODE":[]})", CJsonReply::Rows(CDbRows()));

  CColumnInfo notNull{"CLSID", "varchar", std::string("64"), true, false, std::nullopt};
  CColumnInfo nullable{"city", "varchar", std::string("512"), false, true, std::string("''")};
  CColumnInfo number{"user_id", "int", std::nullopt, false, false, std::string("0")};
  EXPECT_EQ(R"({"AUTOCODE":[{"name":"CLSID","type":"varchar","max_length":"64","primary_key":"1","default":""},)"
            R"({"name":"city","type":"varchar","max_length":"512","primary_key":"0","default":null},)"
            R"({"name":"user_id","type":"int","max_length":null,"primary_key":"0","default":"0"}]})",
            CJsonReply::TableInfo({notNull, nullable, number}));
}

// Feeds rows of text values (nullptr: NULL) to a writer.
bool WriteRows(CJsonRowWriter& writer, const std::vector<std::vector<const char*>>& vecRows) {
  for (const auto& vecRow : vecRows) {
    std::vector<unsigned long> vecLengths;
    for (const char* pszValue : vecRow) vecLengths.push_back(pszValue ? std::strlen(pszValue) : 0);
    if (!writer.Row(vecRow.data(), vecLengths.data())) return false;
  }
  return true;
}

TEST(JsonRowWriter, EscapesAndReplacesWhatIsNotUtf8) {
  struct Row {
    const char* pszLabel;
    std::string strValue;
    const char* pszJson;  // the string member as written, quotes included
  };
  const Row rows[] = {
      {"quotes and backslashes", "a\"b\\c", R"("a\"b\\c")"},
      {"control characters", "\b\f\n\r\t\x01\x1f\x7f", R"("\b\f\n\r\t\u0001\u001f)" "\x7f\""},
      {"a NUL inside a value", std::string("a\0b", 3), R"("a\u0000b")"},
      {"valid multi-byte text", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"a lone continuation byte", "a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"an overlong form", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"a surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"a sequence cut short by the end", "x\xE2\x82", "\"x\xEF\xBF\xBD\""},
      {"a sequence cut short by ASCII", "\xE2\x82" "A", "\"\xEF\xBF\xBD" "A\""},
      {"bytes never in UTF-8", "\xFE\xFF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Row& row : rows) {
    std::string strOut = "\"";
    CJsonRowWriter::AppendEscaped(strOut, row.strValue.data(), row.strValue.size());
    strOut += "\"";
    EXPECT_EQ(row.pszJson, strOut) << row.pszLabel;
    EXPECT_FALSE(nlohmann::json::parse(strOut, nullptr, false).is_discarded()) << row.pszLabel;
  }
}

TEST(JsonRowWriter, ShapesDuplicateNamesAndBounds) {
  CJsonRowWriter writer(10, 1000);
  // Two columns of one name give one member, at the first place, with the last value.
  writer.Columns({"a", "b\"q", "a"});
  ASSERT_TRUE(WriteRows(writer, {{"1", nullptr, "3"}, {"4", "5", nullptr}}));
  EXPECT_EQ(CJsonRowWriter::ELimit::None, writer.Exceeded());
  EXPECT_EQ(R"({"AUTOCODE":[{"a":"3","b\"q":null},{"a":null,"b\"q":"5"}]})", writer.Finish());

  struct Bound {
    const char* pszLabel;
    std::uint64_t nMaxRows;
    std::size_t nMaxBytes;
    int nRows;
    CJsonRowWriter::ELimit eExpected;
  };
  // Each row is {"v":"xxxxxxxx"} (16 bytes) after the 13-byte head; the answer ends with "]}".
  const Bound bounds[] = {
      {"exactly the row bound", 3, 1000, 3, CJsonRowWriter::ELimit::None},
      {"one row past the row bound", 3, 1000, 4, CJsonRowWriter::ELimit::Rows},
      {"exactly the byte bound", 100, 13 + 16 * 2 + 1 + 2, 2, CJsonRowWriter::ELimit::None},
      {"one byte past the byte bound", 100, 13 + 16 * 2 + 1 + 1, 2, CJsonRowWriter::ELimit::Bytes},
  };
  for (const Bound& bound : bounds) {
    CJsonRowWriter limited(bound.nMaxRows, bound.nMaxBytes);
    limited.Columns({"v"});
    std::vector<std::vector<const char*>> vecRows(static_cast<std::size_t>(bound.nRows), {"xxxxxxxx"});
    const bool bAll = WriteRows(limited, vecRows);
    EXPECT_EQ(bound.eExpected == CJsonRowWriter::ELimit::None, bAll) << bound.pszLabel;
    EXPECT_EQ(bound.eExpected, limited.Exceeded()) << bound.pszLabel;
    if (bAll) {
      const std::string strJson = limited.Finish();
      EXPECT_LE(strJson.size(), bound.nMaxBytes) << bound.pszLabel;
      EXPECT_EQ(static_cast<std::size_t>(bound.nRows), nlohmann::json::parse(strJson)["AUTOCODE"].size());
    }
  }
}

TEST(JsonRowWriter, LongValuesAreWrittenInPiecesWithoutChange) {
  // Long values are escaped piece by piece: sequences and escapes that straddle a piece's
  // end, and many escapes in a row (the longest output), must come out as in one go.
  struct Row {
    const char* pszLabel;
    std::string strValue;
    std::string strJson;  // the string's content as written
  };
  const std::string strA(16383, 'a');
  const Row rows[] = {
      {"a two-byte sequence across a piece's end", strA + "\xC3\xA9" + std::string(20000, 'b'),
       strA + "\xC3\xA9" + std::string(20000, 'b')},
      {"a sequence cut short at a piece's end", strA + "\xE2\x82" + "z", strA + "\xEF\xBF\xBD" "z"},
      {"control characters only", std::string(40000, '\x01'), [] {
         std::string strOut;
         for (int i = 0; i < 40000; ++i) strOut += "\\u0001";
         return strOut;
       }()},
  };
  for (const Row& row : rows) {
    std::string strOut;
    CJsonRowWriter::AppendEscaped(strOut, row.strValue.data(), row.strValue.size());
    EXPECT_EQ(row.strJson, strOut) << row.pszLabel;

    CJsonRowWriter writer(10, 1u << 20);
    writer.Columns({"v", "w"});
    const char* apszValues[] = {row.strValue.data(), "x"};
    const unsigned long anLengths[] = {static_cast<unsigned long>(row.strValue.size()), 1};
    ASSERT_TRUE(writer.Row(apszValues, anLengths)) << row.pszLabel;
    EXPECT_EQ("{\"AUTOCODE\":[{\"v\":\"" + row.strJson + "\",\"w\":\"x\"}]}", writer.Finish()) << row.pszLabel;
  }
  // A long value past the byte bound stops the answer.
  CJsonRowWriter limited(10, 30000);
  limited.Columns({"v"});
  const std::string strLong(100000, 'x');
  const char* apszValues[] = {strLong.data()};
  const unsigned long anLengths[] = {static_cast<unsigned long>(strLong.size())};
  EXPECT_FALSE(limited.Row(apszValues, anLengths));
  EXPECT_EQ(CJsonRowWriter::ELimit::Bytes, limited.Exceeded());
}

TEST(ErrorPage, ReasonCannotOpenElements) {
  const std::string strPage = CErrorPage::Build("Rejected", "near '<script>x</script>' & \"y\"");
  EXPECT_NE(std::string::npos, strPage.find("<div id=\"container\"><h1>Rejected</h1>"
                                            "<p>near '&lt;script&gt;x&lt;/script&gt;' &amp; \"y\"</p></div>"));
}

TEST(PathUtil, CollapsesSlashesAndStripsPrefixes) {
  EXPECT_EQ("/api/example/jsondata", CPathUtil::CollapseSlashes("//api//example//jsondata"));
  EXPECT_EQ("/", CPathUtil::CollapseSlashes("///"));
  std::string strRest;
  EXPECT_TRUE(CPathUtil::StripPrefix("/Vellicord/a/b.ini", "/Vellicord", strRest));
  EXPECT_EQ("a/b.ini", strRest);
  EXPECT_FALSE(CPathUtil::StripPrefix("/VellicordX/a", "/Vellicord", strRest));
  EXPECT_FALSE(CPathUtil::StripPrefix("/other", "/Vellicord", strRest));
}

TEST(PathUtil, RequestTargetsAndLoggedPaths) {
  struct Row {
    const char* pszTarget;
    bool bOk;
    std::string strPath;
  };
  const Row rows[] = {
      {"/api/example/jsondata", true, "/api/example/jsondata"},
      {"/Vellicord/a%20b.ini?x=1", true, "/Vellicord/a b.ini"},  // escape decoded, query dropped
      {"http://host:8080//api//x", true, "//api//x"},             // absolute form
      {"https://host", true, "/"},
      {"/a%2e%2e/%2Fetc", true, "/a..//etc"},  // decoded here, judged by the file store
      {"/x%00y", true, std::string("/x\0y", 4)},
      {"/bad%zz", false, ""},
      {"/cut%4", false, ""},
      {"*", false, ""},
      {"host:443", false, ""},
  };
  for (const Row& row : rows) {
    std::string strPath;
    EXPECT_EQ(row.bOk, CPathUtil::TargetPath(row.pszTarget, strPath)) << row.pszTarget;
    if (row.bOk) {
      EXPECT_EQ(row.strPath, strPath) << row.pszTarget;
    }
  }
  // A path can neither start a log line of its own nor grow it without bound.
  EXPECT_EQ("/x\\x00y\\x0a\\x20\\x5c", CPathUtil::Printable(std::string("/x\0y\n \\", 7)));
  EXPECT_EQ(std::string(10, 'a') + "...", CPathUtil::Printable(std::string(50, 'a'), 10));
}

TEST(HttpRequestParser, ReadsRequestsInAnyPiecesWithinTheLimits) {
  CHttpRequestParser::CLimits limits;
  limits.m_nMaxHeaderSize = 1024;
  limits.m_nMaxHeaderCount = 5;
  limits.m_nMaxBody = 64;
  using EFailure = CHttpRequestParser::EFailure;
  struct Row {
    const char* pszLabel;
    std::string strRequest;
    EFailure eFailure;
    const char* pszBody;
  };
  const Row rows[] = {
      {"plain body", "POST /c HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello", EFailure::None, "hello"},
      {"chunked body", "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n",
       EFailure::None, "abcde"},
      {"no body", "GET /healthz HTTP/1.0\r\n\r\n", EFailure::None, ""},
      {"fields at the limit", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n", EFailure::None, ""},
      {"one field too many", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\nF: 6\r\n\r\n",
       EFailure::TooManyFields, ""},
      {"request line too long", "GET /" + std::string(1100, 'x') + " HTTP/1.1\r\n\r\n", EFailure::RequestLineTooLong, ""},
      {"header too large", "GET / HTTP/1.1\r\nX: " + std::string(1100, 'x') + "\r\n\r\n", EFailure::HeaderTooLarge, ""},
      {"announced body too large", "POST /c HTTP/1.1\r\nContent-Length: 65\r\n\r\n", EFailure::BodyTooLarge, ""},
      {"chunked body too large", "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n41\r\n" + std::string(65, 'a') +
       "\r\n0\r\n\r\n", EFailure::BodyTooLarge, ""},
      {"length and chunked together", "POST /c HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
       EFailure::Malformed, ""},
      {"unknown version", "GET / HTTP/1.2\r\n\r\n", EFailure::Malformed, ""},
  };
  for (const Row& row : rows) {
    // Whole, and one byte at a time, as a slow network delivers it.
    for (const bool bBytewise : {false, true}) {
      SCOPED_TRACE(std::string(row.pszLabel) + (bBytewise ? ", byte by byte" : ", whole"));
      std::string strBody = "left over";
      CBodyBudget::CShare share;
      CHttpRequestParser parser(limits, strBody, share);
      std::string strPending;
      CHttpRequestParser::EState eState = CHttpRequestParser::EState::NeedMore;
      for (std::size_t i = 0; i < row.strRequest.size() && eState != CHttpRequestParser::EState::Done &&
                              eState != CHttpRequestParser::EState::Failed;) {
        const std::size_t nTake = bBytewise ? 1 : row.strRequest.size() - i;
        strPending.append(row.strRequest, i, nTake);
        i += nTake;
        for (;;) {
          const std::size_t nUsed = parser.Feed(strPending.data(), strPending.size(), eState);
          strPending.erase(0, nUsed);
          if (eState == CHttpRequestParser::EState::Done || eState == CHttpRequestParser::EState::Failed) break;
          if (nUsed == 0 || strPending.empty()) break;
        }
      }
      if (row.eFailure == EFailure::None) {
        EXPECT_EQ(CHttpRequestParser::EState::Done, eState);
        EXPECT_EQ(row.pszBody, strBody);
        EXPECT_TRUE(strPending.empty());
      } else {
        EXPECT_EQ(CHttpRequestParser::EState::Failed, eState);
        EXPECT_EQ(row.eFailure, parser.Failure());
      }
    }
  }
  std::string strBody;
  CBodyBudget::CShare share;
  CHttpRequestParser parser(limits, strBody, share);
  const std::string strHead = "POST /c HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n";
  CHttpRequestParser::EState eState;
  EXPECT_EQ(strHead.size(), parser.Feed(strHead.data(), strHead.size(), eState));
  EXPECT_EQ(CHttpRequestParser::EState::HeaderDone, eState);
  EXPECT_TRUE(parser.ExpectsContinue());
  EXPECT_EQ("POST", parser.Method());
  EXPECT_EQ("/c", parser.Target());
}

// Feeds a whole request text; returns the state the parser ends in.
CHttpRequestParser::EState FeedAll(CHttpRequestParser& parser, const std::string& strRequest) {
  CHttpRequestParser::EState eState = CHttpRequestParser::EState::NeedMore;
  std::size_t nAt = 0;
  while (nAt < strRequest.size()) {
    const std::size_t nUsed = parser.Feed(strRequest.data() + nAt, strRequest.size() - nAt, eState);
    nAt += nUsed;
    if (eState == CHttpRequestParser::EState::Done || eState == CHttpRequestParser::EState::Failed || nUsed == 0)
      break;
  }
  return eState;
}

TEST(HttpRequestParser, LargeBodiesTogetherStayWithinTheBudget) {
  using EState = CHttpRequestParser::EState;
  CBodyBudget budget(300 * 1024);
  CHttpRequestParser::CLimits limits;
  limits.m_nMaxBody = 1024 * 1024;
  limits.m_pBodyBudget = &budget;
  auto fnHead = [](std::size_t nLength) {
    return "POST /c HTTP/1.1\r\nContent-Length: " + std::to_string(nLength) + "\r\n\r\n";
  };
  // A body whose length is given takes its room, all of it, as its first byte comes.
  std::string strFirst;
  CBodyBudget::CShare first;
  CHttpRequestParser parserFirst(limits, strFirst, first);
  EXPECT_EQ(EState::NeedMore, FeedAll(parserFirst, fnHead(200 * 1024) + "x"));
  EXPECT_EQ(200u * 1024u, budget.Held());

  struct Row {
    const char* pszLabel;
    std::string strRequest;
    EState eState;
  };
  const Row rows[] = {
      {"a second large body finds no room", fnHead(200 * 1024) + "x", EState::Failed},
      {"a small body is not counted", fnHead(1000) + std::string(1000, 'x'), EState::Done},
      {"a body that fits the rest", fnHead(90 * 1024) + std::string(90 * 1024, 'x'), EState::Done},
      {"a chunked body that grows past the rest",
       "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n20000\r\n" + std::string(0x20000, 'x') + "\r\n0\r\n\r\n",
       EState::Failed},
  };
  for (const Row& row : rows) {
    std::string strBody;
    CBodyBudget::CShare share;
    CHttpRequestParser parser(limits, strBody, share);
    EXPECT_EQ(row.eState, FeedAll(parser, row.strRequest)) << row.pszLabel;
    if (row.eState == EState::Failed) {
      EXPECT_EQ(CHttpRequestParser::EFailure::NoBodyRoom, parser.Failure()) << row.pszLabel;
    }
  }
  // What the refused and answered requests held is back; once the first is answered, the
  // large body fits.
  EXPECT_EQ(200u * 1024u, budget.Held());
  first.Release();
  EXPECT_EQ(0u, budget.Held());
  std::string strBody;
  CBodyBudget::CShare share;
  CHttpRequestParser parser(limits, strBody, share);
  EXPECT_EQ(EState::NeedMore, FeedAll(parser, fnHead(200 * 1024) + "x"));
  EXPECT_EQ(200u * 1024u, budget.Held());
}

TEST(RequestDispatcher, RoutesByPlainComparisonOfPaths) {
  CServerConfig config;
  config.m_strPostPath = "/c/secret";
  config.m_strDataPath = "/Vellicord/";
  CDbEngine engine;  // not started: routing needs no database
  CWorkerPool workers(1);  // not started: routing runs nothing
  CRequestDispatcher dispatcher(config, engine, workers);
  using EWork = CHttpExchange::EWork;
  struct Row {
    const char* pszMethod;
    const char* pszTarget;
    EWork eWork;
    int nStatus;  // when no work
    const char* pszLogPath;
    const char* pszAllow;
  };
  const Row rows[] = {
      {"POST", "/c/secret", EWork::Command, 0, "<command>", ""},
      {"POST", "//c//secret?x", EWork::Command, 0, "<command>", ""},
      {"POST", "http://h/c/secret", EWork::Command, 0, "<command>", ""},
      {"GET", "/c/secret", EWork::None, 405, "<command>", "Allow: POST\r\n"},
      {"POST", "/c/secre", EWork::None, 404, "/c/secre", ""},
      {"GET", "/healthz", EWork::Health, 0, "/healthz", ""},
      {"HEAD", "//healthz", EWork::Health, 0, "/healthz", ""},
      {"DELETE", "/healthz", EWork::None, 405, "/healthz", "Allow: GET, HEAD\r\n"},
      {"GET", "/Vellicord/lang/a.ini", EWork::File, 0, "/Vellicord/lang/a.ini", ""},
      {"GET", "/Vellicord%2flang", EWork::File, 0, "/Vellicord/lang", ""},
      {"PUT", "/Vellicord/x", EWork::None, 405, "/Vellicord/x", "Allow: GET, HEAD\r\n"},
      {"GET", "/VellicordX/a", EWork::None, 404, "/VellicordX/a", ""},
      {"GET", "/%zz", EWork::None, 400, "/%zz", ""},
      {"GET", "/new%0aline", EWork::None, 404, "/new\\x0aline", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pszMethod) + " " + row.pszTarget);
    CHttpExchange exchange;
    exchange.m_strMethod = row.pszMethod;
    EXPECT_EQ(row.eWork != EWork::None, dispatcher.Route(row.pszTarget, exchange));
    EXPECT_EQ(row.eWork, exchange.m_eWork);
    EXPECT_EQ(row.pszLogPath, exchange.m_strLogPath);
    EXPECT_EQ(row.pszAllow, exchange.m_strExtraFields);
    if (row.eWork == EWork::None) {
      EXPECT_EQ(row.nStatus, exchange.m_nStatus);
      EXPECT_NE(std::string::npos, exchange.m_strAnswer.find("<div id=\"container\">"));
    }
  }
  CHttpExchange file;
  file.m_strMethod = "GET";
  ASSERT_TRUE(dispatcher.Route("/Vellicord//lang//a.ini", file));
  EXPECT_EQ("lang/a.ini", file.m_strFile);
  EXPECT_EQ("<command>", dispatcher.LogPath("//c//secret"));
}

// A service plugged in by path: the longest mounted prefix takes a path, the gateway's own
// paths stay its own, and "/" takes what nothing else does.
TEST(RequestDispatcher, MountedServicesTakeThePathsBelowTheirPrefix) {
  struct CNamed : CHttpHandler {
    bool Handle(const CHttpJob&) const override { return false; }
  };
  CServerConfig config;
  config.m_strPostPath = "/c/secret";
  config.m_strDataPath = "/Vellicord";
  CDbEngine engine;
  CWorkerPool workers(1);
  CRequestDispatcher dispatcher(config, engine, workers);
  const CNamed root, dav, davBooks;
  dispatcher.Mount("/", root);
  dispatcher.Mount("/dav/books/", davBooks);
  dispatcher.Mount("//dav", dav);
  struct Row {
    const char* pszTarget;
    const CHttpHandler* pService;  // null: one of the gateway's own paths
  };
  const Row rows[] = {
      {"/dav", &dav},
      {"/dav/x", &dav},
      {"/dav/books", &davBooks},
      {"/dav//books/a.vcf", &davBooks},
      {"/davx", &root},
      {"/", &root},
      {"/.well-known/x", &root},
      {"/c/secret", nullptr},
      {"/Vellicord/a.ini", nullptr},
      {"/healthz", nullptr},
  };
  for (const Row& row : rows) {
    CHttpExchange exchange;
    exchange.m_strMethod = "PROPFIND";
    dispatcher.Route(row.pszTarget, exchange);
    EXPECT_EQ(row.pService, exchange.m_pService) << row.pszTarget;
    EXPECT_EQ(row.pService != nullptr, exchange.m_eWork == CHttpExchange::EWork::Service) << row.pszTarget;
  }
}

TEST(HttpExchange, FieldsAreFoundWithoutRegardToCase) {
  CHttpRequestParser::CLimits limits;
  CHttpExchange exchange;
  CHttpRequestParser parser(limits, exchange.m_strBody, exchange.m_bodyShare, &exchange.m_strFields);
  const std::string strRequest =
      "PUT /x HTTP/1.1\r\nHost: h\r\nIf-Match:  \"e1\" \r\nDepth: 1\r\nDEPTH: 0\r\nContent-Length: 0\r\n\r\n";
  CHttpRequestParser::EState eState;
  parser.Feed(strRequest.data(), strRequest.size(), eState);
  ASSERT_EQ(CHttpRequestParser::EState::Done, eState);
  EXPECT_EQ("\"e1\"", exchange.Field("if-match"));
  EXPECT_EQ("1", exchange.Field("Depth"));  // the first of two
  EXPECT_EQ("", exchange.Field("Authorization"));
  EXPECT_EQ("", exchange.Field("Dept"));
}

TEST(WorkerPool, JobsRunInTheOrderGivenAndStopFinishesThem) {
  CWorkerPool pool(1);
  std::mutex mutex;
  std::vector<int> vecOrder;
  std::atomic<bool> bBusy{false};
  std::atomic<bool> bRelease{false};
  pool.Start();
  pool.Submit([&] {
    bBusy = true;
    while (!bRelease) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!bBusy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < 50; ++i) {
    pool.Submit([&, i] {
      std::lock_guard<std::mutex> lock(mutex);
      vecOrder.push_back(i);
    });
  }
  EXPECT_EQ(50u, pool.Waiting());
  bRelease = true;
  pool.Stop();
  ASSERT_EQ(50u, vecOrder.size());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(i, vecOrder[static_cast<size_t>(i)]);
  bool bRan = false;
  pool.Submit([&] { bRan = true; });  // after Stop: dropped
  EXPECT_FALSE(bRan);
  EXPECT_EQ(0u, pool.Waiting());
}

// Runs fn on the loop's thread and waits for it.
void OnLoop(CIoLoop& loop, const std::function<void()>& fn) {
  std::promise<void> done;
  boost::asio::post(loop.Context(), [&] {
    fn();
    done.set_value();
  });
  done.get_future().get();
}

TEST(DbSessionPool, FreeSessionsServeOtherLoopsAndWaitingJobsGetTheirTurnInOrder) {
  CIoLoop loopA;
  CIoLoop loopB;
  {
    CDbSessionPool pool(CDbSettings(), {&loopA, &loopB}, 1);  // one session, on loop A
    loopA.Start();
    loopB.Start();
    std::thread::id idA;
    OnLoop(loopA, [&] { idA = std::this_thread::get_id(); });

    // Loop B has no session of its own: its job gets A's free one and runs on A.
    std::promise<CDbSession*> held;
    OnLoop(loopB, [&] {
      pool.Run(loopB, [&](CDbSession& session) {
        EXPECT_EQ(idA, std::this_thread::get_id());
        held.set_value(&session);
      });
    });
    CDbSession* pSession = held.get_future().get();
    EXPECT_EQ(&loopA, &pSession->Loop());

    // While it is held, the jobs of both loops wait, and get it in the order they came.
    std::vector<int> vecOrder;
    std::promise<void> allRan;
    for (int i = 0; i < 4; ++i) {
      CIoLoop& loop = i % 2 == 0 ? loopB : loopA;
      OnLoop(loop, [&, i] {
        pool.Run(loop, [&, i](CDbSession& session) {
          EXPECT_EQ(idA, std::this_thread::get_id());
          vecOrder.push_back(i);
          pool.Release(session);
          if (i == 3) allRan.set_value();
        });
      });
    }
    EXPECT_EQ(4u, pool.Waiting());
    EXPECT_EQ(0u, pool.Free());
    OnLoop(loopA, [&] { pool.Release(*pSession); });
    allRan.get_future().get();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), vecOrder);
    OnLoop(loopA, [] {});  // the last release has ended
    EXPECT_EQ(1u, pool.Free());
    EXPECT_EQ(0u, pool.Waiting());
    loopA.Quit();
    loopB.Quit();
  }
}

class FileStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    char szTemplate[] = "/tmp/cvx-files-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(szTemplate));
    m_strDir = szTemplate;
    std::filesystem::create_directories(m_strDir + "/root/lang");
    std::ofstream(m_strDir + "/root/lang/a.ini") << "[GUI_TEXT]\n";
    std::ofstream(m_strDir + "/secret.txt") << "secret";
    std::filesystem::create_symlink(m_strDir + "/secret.txt", m_strDir + "/root/out-link");
    std::filesystem::create_symlink(m_strDir + "/root/lang/a.ini", m_strDir + "/root/in-link");
    std::filesystem::create_directory_symlink(m_strDir, m_strDir + "/root/up");
  }
  void TearDown() override { std::filesystem::remove_all(m_strDir); }
  std::string m_strDir;
};

TEST_F(FileStoreTest, ServesFilesInsideAndNothingOutside) {
  CFileStore store(m_strDir + "/root");
  std::string strContent;
  std::string strType;
  EXPECT_TRUE(store.Read("lang/a.ini", strContent, strType));
  EXPECT_EQ("[GUI_TEXT]\n", strContent);
  EXPECT_EQ("text/plain; charset=utf-8", strType);
  strContent.clear();
  EXPECT_TRUE(store.Read("lang//./a.ini", strContent, strType));
  EXPECT_TRUE(store.Read("in-link", strContent, strType));  // a link that stays inside

  const std::string strTraversals[] = {
      "../secret.txt",         // parent folder
      "lang/../../secret.txt", // parent folder after a real one
      "out-link",              // link pointing out
      "up/secret.txt",         // folder link pointing out
      "lang",                  // a folder, not a file
      "",                      // the root itself
      "lang/missing.ini",      // no such file
      std::string("lang/a.ini\0x", 12),  // NUL byte
  };
  for (const std::string& strPath : strTraversals) {
    std::string strOut = "untouched";
    EXPECT_FALSE(store.Read(strPath, strOut, strType)) << strPath;
    EXPECT_EQ("untouched", strOut);
  }
  CFileStore missing(m_strDir + "/nothing");
  EXPECT_FALSE(missing.Read("lang/a.ini", strContent, strType));
}

TEST(ServerConfig, CommandLineConfigFileAndPassword) {
  char szTemplate[] = "/tmp/cvx-config-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(szTemplate));
  const std::string strDir = szTemplate;
  std::ofstream(strDir + "/gw.conf") << "# gateway\nport = 9000\npost-path = /secret/cmd\n"
                                        "db-host = db.internal\ndb-user = gw\n";
  std::ofstream(strDir + "/pw") << "s3cret\n";

  CServerConfig config;
  std::string strError;
  ASSERT_TRUE(config.ParseArguments({"--config", strDir + "/gw.conf", "--port", "9100",
                                     "--db-password-file=" + strDir + "/pw"}, strError)) << strError;
  EXPECT_EQ(9100, config.m_nPort);  // the command line wins over the file
  CServerConfig limits;
  ASSERT_TRUE(limits.ParseArguments({"--max-header-size", "8K", "--max-header-count", "50", "--max-connections", "300",
                                     "--io-threads", "2", "--header-timeout", "3", "--body-timeout", "30"}, strError))
      << strError;
  EXPECT_EQ(8192u, limits.m_nMaxHeaderSize);
  EXPECT_EQ(50, limits.m_nMaxHeaderCount);
  EXPECT_EQ(300, limits.m_nMaxConnections);
  EXPECT_EQ(2, limits.m_nIoThreads);
  EXPECT_EQ(3, limits.m_nHeaderTimeoutSec);
  EXPECT_EQ(30, limits.m_nBodyTimeoutSec);
  EXPECT_EQ("/secret/cmd", config.m_strPostPath);
  EXPECT_TRUE(config.IsServerMode());
  ASSERT_TRUE(config.Finish("/opt/cvx", strError)) << strError;
  EXPECT_EQ("/opt/cvx/data", config.m_strFilesDir);
  ASSERT_TRUE(config.ResolvePassword(strError));
  EXPECT_EQ("s3cret", config.m_strDbPassword);

  struct Bad {
    std::vector<std::string> vecArgs;
    const char* pszPart;
  };
  const Bad bad[] = {
      {{"--db-password", "hunter2"}, "never taken from options"},
      {{"--db-password=hunter2"}, "never taken from options"},
      {{"--port", "70000"}, "port"},
      {{"--port"}, "needs a value"},
      {{"--max-body", "17179869184G"}, "a size"},  // 2^64 bytes: would wrap to 0
      {{"--nonsense", "1"}, "unknown option"},
      {{"--post-path", "no-slash"}, "starting with /"},
      {{"--db-name", "x`; DROP"}, "letters"},
      {{"--config", strDir + "/missing.conf"}, "cannot read config file"},
      {{"--max-statement-time", "0"}, "seconds above 0"},
      {{"--max-statement-time", "-1"}, "seconds above 0"},
      {{"--max-statement-time", "soon"}, "seconds above 0"},
      {{"--max-rows", "0"}, "a number"},
      {{"--max-reply", "lots"}, "a size"},
      {{"--max-bodies", "lots"}, "a size"},
      {{"--db-read-timeout", "0"}, "seconds"},
      {{"positional"}, "unexpected argument"},
      {{"--max-header-size", "512"}, "1K to 1M"},
      {{"--max-connections", "0"}, "1-1000000"},
      {{"--io-threads", "65"}, "1-64"},
      {{"--header-timeout", "0"}, "1-3600"},
  };
  for (const Bad& b : bad) {
    CServerConfig other;
    std::string strMessage;
    EXPECT_FALSE(other.ParseArguments(b.vecArgs, strMessage)) << b.vecArgs[0];
    EXPECT_NE(std::string::npos, strMessage.find(b.pszPart)) << strMessage;
    EXPECT_EQ(std::string::npos, strMessage.find("hunter2"));
  }
  // The reply and statement bounds, and a read time-out that must outlast a statement.
  CServerConfig bounds;
  ASSERT_TRUE(bounds.ParseArguments({"--max-rows", "500", "--max-reply", "2M", "--max-statement-time", "2.5",
                                     "--db-read-timeout", "3"}, strError)) << strError;
  EXPECT_EQ(500u, bounds.m_nMaxRows);
  EXPECT_EQ(2u * 1024u * 1024u, bounds.m_nMaxReply);
  EXPECT_DOUBLE_EQ(2.5, bounds.m_dMaxStatementTimeSec);
  EXPECT_TRUE(bounds.Finish("/opt/cvx", strError)) << strError;
  CServerConfig cutOff;
  ASSERT_TRUE(cutOff.ParseArguments({"--max-statement-time", "40"}, strError));
  EXPECT_FALSE(cutOff.Finish("/opt/cvx", strError));
  EXPECT_NE(std::string::npos, strError.find("longer than max-statement-time")) << strError;
  // The bodies held together must leave room for the largest one.
  CServerConfig tooSmall;
  ASSERT_TRUE(tooSmall.ParseArguments({"--max-body", "64M", "--max-bodies", "32M"}, strError));
  EXPECT_FALSE(tooSmall.Finish("/opt/cvx", strError));
  EXPECT_NE(std::string::npos, strError.find("max-bodies must be at least max-body")) << strError;
  CServerConfig defaults;
  EXPECT_EQ(100000u, defaults.m_nMaxRows);
  EXPECT_EQ(64u * 1024u * 1024u, defaults.m_nMaxReply);
  EXPECT_DOUBLE_EQ(30, defaults.m_dMaxStatementTimeSec);

  std::ofstream(strDir + "/bad.conf") << "port = 1\ndb-password = hunter2\n";
  CServerConfig fromFile;
  EXPECT_FALSE(fromFile.LoadFile(strDir + "/bad.conf", strError));
  EXPECT_NE(std::string::npos, strError.find("bad.conf:2"));
  std::filesystem::remove_all(strDir);
}

}  // namespace

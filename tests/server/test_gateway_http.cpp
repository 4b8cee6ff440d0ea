// The gateway over real HTTP on 127.0.0.1: the same suite against the gateway's own private
// database server and against a MariaDB server of the test's (server mode), with the
// statements the client sends.
#include "CGatewayProcess.h"
#include "CGatewayTestClient.h"
#include "CMariaDbServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class EBackend { Private, Server };

void PrintTo(EBackend eBackend, std::ostream* pStream) {
  *pStream << (eBackend == EBackend::Private ? "the gateway's private server" : "MariaDB server");
}

// The client's quoting of values inside single quotes.
std::string QuoteSqlText(const std::string& strValue) {
  std::string strOut;
  for (char c : strValue) {
    switch (c) {
      case '\\': strOut += "\\\\"; break;
      case '\'': strOut += "\\'"; break;
      case '"': strOut += "\\\""; break;
      case '\0': strOut += "\\0"; break;
      case '\n': strOut += "\\n"; break;
      case '\r': strOut += "\\r"; break;
      case '\x1a': strOut += "\\Z"; break;
      default: strOut += c;
    }
  }
  return strOut;
}

// The client's record insert (only the leading columns filled).
std::string InsertRecord(const std::string& strClsid, unsigned nOwner, const std::string& strFirst,
                         const std::string& strLast, const std::string& strNotes = "") {
  return " INSERT INTO quorvendal_addressbook( CLSID, user_id, firstName, lastName, Notes, user_image) "
         " values( '" + QuoteSqlText(strClsid) + "'," + std::to_string(nOwner) + ",  '" +
         QuoteSqlText(strFirst) + "','" + QuoteSqlText(strLast) + "','" + QuoteSqlText(strNotes) + "','')";
}

std::string FindRecord(const std::string& strClsid) {
  return " SELECT * FROM quorvendal_addressbook where  CLSID    ='" + QuoteSqlText(strClsid) + "'; ";
}

class GatewayTest : public ::testing::TestWithParam<EBackend> {
protected:
  void SetUp() override {
    std::string strError;
    CGatewayProcess::Options options;
    if (GetParam() == EBackend::Server) {
      ASSERT_TRUE(m_mariadb.Start("corvinadex", strError)) << strError;
      const std::string strPasswordFile = m_mariadb.Dir() + "/gateway-password";
      std::ofstream(strPasswordFile) << m_mariadb.Password() << "\n";
      options.m_vecExtraArgs = {"--db-socket", m_mariadb.Socket(), "--db-user", m_mariadb.User(),
                                "--db-password-file", strPasswordFile};
    }
    m_pGateway = std::make_unique<CGatewayProcess>(options);
    ASSERT_TRUE(m_pGateway->Start(strError)) << strError;
    m_pClient = std::make_unique<CGatewayTestClient>(m_pGateway->Port());
  }

  void TearDown() override {
    m_pClient.reset();
    if (m_pGateway) m_pGateway->Stop();
    m_mariadb.Stop();
  }

  long CountRows(const std::string& strTable = "quorvendal_addressbook") {
    auto autocode = CGatewayTestClient::Autocode(
        m_pClient->Command("COUNT", "SELECT COUNT(*) as total FROM " + strTable));
    if (!autocode.is_object() || !autocode["total"].is_number()) return -1;
    return autocode["total"].get<long>();
  }

  CMariaDbServer m_mariadb;
  std::unique_ptr<CGatewayProcess> m_pGateway;
  std::unique_ptr<CGatewayTestClient> m_pClient;
};

TEST_P(GatewayTest, CommandKindsAnswerInTheClientsShapes) {
  auto& client = *m_pClient;
  const std::string strAwkward = "O'Brien \"Bob\" & <Co> \\ tab\there\r\nline";
  auto insert = client.Command("INSERT", InsertRecord("k-1", 7, strAwkward, "Smith", "n1"));
  ASSERT_EQ(200, insert.m_nStatus) << insert.m_strBody;
  EXPECT_EQ(1, CGatewayTestClient::Autocode(insert)["affected_rows"].get<int>());
  ASSERT_EQ(200, client.Command("INSERT", InsertRecord("k-2", 7, "Ann", "Lee")).m_nStatus);
  ASSERT_EQ(200, client.Command("INSERT", InsertRecord("k-3", 8, "Other", "Owner")).m_nStatus);

  // QUERY: one object per row, every value a string, SQL NULL as null.
  auto rows = CGatewayTestClient::Autocode(client.Command("QUERY", FindRecord("k-1")));
  ASSERT_TRUE(rows.is_array());
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(27u, rows[0].size());
  EXPECT_EQ(strAwkward, rows[0]["firstName"]);
  EXPECT_EQ("7", rows[0]["user_id"]);
  EXPECT_EQ("0", rows[0]["gui_attribute"]);
  EXPECT_EQ("", rows[0]["street"]);  // text columns default to '' (never the text null)
  EXPECT_TRUE(rows[0]["birthday"].is_null());
  EXPECT_EQ("", rows[0]["user_image"]);

  // The page query with the client's LIMIT suffix, and the count.
  auto page = CGatewayTestClient::Autocode(client.Command(
      "QUERY", "select clsid , firstName , lastName , city  from quorvendal_addressbook where user_id=7  "
               "ORDER BY lastName ASC  LIMIT 0, 5 "));
  ASSERT_EQ(2u, page.size());
  EXPECT_EQ("Ann", page[0]["firstName"]);
  EXPECT_EQ("k-2", page[0]["clsid"]);  // members are named as the statement names them
  auto count = CGatewayTestClient::Autocode(client.Command(
      "COUNT", "SELECT COUNT(*) as total FROM quorvendal_addressbook where user_id=7"));
  EXPECT_EQ(2, count["total"].get<int>());

  // Updates travel as INSERT; deletes report the affected rows.
  auto update = client.Command("INSERT", " update quorvendal_addressbook\tset   lastName='Lee-Smith',\t"
                                         "user_image='' where clsid = 'k-2'");
  ASSERT_EQ(200, update.m_nStatus) << update.m_strBody;
  EXPECT_EQ(1, CGatewayTestClient::Autocode(update)["affected_rows"].get<int>());
  auto del = client.Command("DELETE", " DELETE FROM quorvendal_addressbook   where  CLSID  = 'k-2' ");
  ASSERT_EQ(200, del.m_nStatus) << del.m_strBody;
  EXPECT_EQ(1, CGatewayTestClient::Autocode(del)["affected_rows"].get<int>());
  auto gone = CGatewayTestClient::Autocode(client.Command("QUERY", FindRecord("k-2")));
  EXPECT_TRUE(gone.is_array() && gone.empty());
  EXPECT_EQ(2, CountRows());

  // Table creation from a CSV import travels as INSERT too.
  auto create = client.Command("INSERT", "CREATE TABLE `people csv` ( `name` varchar(255), `age` int)");
  ASSERT_EQ(200, create.m_nStatus) << create.m_strBody;
  ASSERT_EQ(200, client.Command("INSERT", "INSERT INTO `people csv` (`name`, `age`) VALUES ('x', 3)").m_nStatus);
  EXPECT_EQ(1, CountRows("`people csv`"));

  // A user account with a quote in its password, read back exactly.
  auto user = client.Command(
      "INSERT", " INSERT INTO quorvendal_users( CLSID, user_id, username, password, email, mobnumber, gpsloc, "
                "User_reg_date, server_cfg_file)  values( 'u-1',42,  'alice','p\\'w','a@b','1','loc',"
                "'2025-01-08 10:33:03','') ");
  ASSERT_EQ(200, user.m_nStatus) << user.m_strBody;
  auto users = CGatewayTestClient::Autocode(client.Command(
      "QUERY", " SELECT * FROM quorvendal_users where  username    ='alice'; "));
  ASSERT_EQ(1u, users.size());
  EXPECT_EQ("p'w", users[0]["password"]);
  EXPECT_EQ("42", users[0]["user_id"]);
  EXPECT_EQ("0", users[0]["gui_attribute"]);
}

TEST_P(GatewayTest, TableInfoDescribesColumnsAsTheFormNeedsThem) {
  auto columns = CGatewayTestClient::Autocode(m_pClient->Command("TABLEINFO", "quorvendal_addressbook "));
  ASSERT_TRUE(columns.is_array());
  ASSERT_EQ(27u, columns.size());
  const char* apszNames[] = {"CLSID", "user_id", "gui_attribute", "firstName", "lastName", "street",
                             "postalCode", "city", "address", "birthday", "mobile", "email", "company",
                             "comp_job_title", "comp_street", "comp_city", "comp_postalcode",
                             "comp_country", "comp_phone", "comp_Mobile", "comp_Email", "comp_Web",
                             "comp_web_Login_ID", "comp_web_LogPwd", "Notes", "server_cfg_file",
                             "user_image"};
  for (size_t i = 0; i < 27; ++i) EXPECT_EQ(apszNames[i], columns[i]["name"]) << "column " << i;

  struct Row {
    size_t nIndex;
    const char* pszType;
    const char* pszMaxLength;  // nullptr: JSON null
    const char* pszPrimary;
    bool bNullable;            // "default" is null exactly when the column accepts NULL
  };
  const Row rows[] = {
      // The owner leads the clustered key, so both columns are part of it.
      {0, "varchar", "64", "1", false},   {1, "int", nullptr, "1", false},
      {2, "bigint", nullptr, "0", false}, {3, "varchar", "255", "0", false},
      {4, "varchar", "255", "0", true},   {5, "varchar", "512", "0", true},
      {8, "varchar", "511", "0", true},   {9, "datetime", nullptr, "0", true},
      {24, "varchar", "4500", "0", true}, {25, "varchar", "2048", "0", true},
      {26, "longblob", "4294967295", "0", true},
  };
  for (const Row& row : rows) {
    const auto& column = columns[row.nIndex];
    SCOPED_TRACE(column.dump());
    EXPECT_EQ(row.pszType, column["type"]);
    if (row.pszMaxLength) EXPECT_EQ(row.pszMaxLength, column["max_length"]);
    else EXPECT_TRUE(column["max_length"].is_null());
    EXPECT_EQ(row.pszPrimary, column["primary_key"]);
    EXPECT_EQ(row.bNullable, column["default"].is_null());
  }

  auto users = CGatewayTestClient::Autocode(m_pClient->Command("TABLEINFO", "quorvendal_users "));
  ASSERT_EQ(10u, users.size());
  EXPECT_EQ("username", users[3]["name"]);
  EXPECT_EQ("40", users[3]["max_length"]);

  // A missing table is an empty list; a hostile name is only ever a bound value.
  for (const char* pszName : {"no_such_table ", "x' OR '1'='1", "quorvendal_users; DROP TABLE quorvendal_users"}) {
    auto none = CGatewayTestClient::Autocode(m_pClient->Command("TABLEINFO", pszName));
    EXPECT_TRUE(none.is_array() && none.empty()) << pszName;
  }
  EXPECT_EQ(10u, CGatewayTestClient::Autocode(m_pClient->Command("TABLEINFO", "quorvendal_users ")).size());
}

TEST_P(GatewayTest, FailuresAreHtmlPagesWithTheReasonInContainer) {
  auto& client = *m_pClient;
  ASSERT_EQ(200, client.Command("INSERT", InsertRecord("dup", 1, "First", "x")).m_nStatus);
  const std::string strGood = CGatewayProcess::CommandBody("COUNT", "SELECT COUNT(*) as total FROM quorvendal_addressbook");
  struct Case {
    const char* pszLabel;
    std::string strBody;
    int nStatus;
    const char* pszReasonPart;
  };
  const Case cases[] = {
      {"database rejects an unknown column",
       CGatewayProcess::CommandBody("QUERY", "SELECT nosuchcolumn FROM quorvendal_addressbook"), 400, "nosuchcolumn"},
      {"database rejects a duplicate key", CGatewayProcess::CommandBody("INSERT", InsertRecord("dup", 1, "Again", "x")),
       400, "Duplicate entry"},
      {"database rejects a record without firstName",
       CGatewayProcess::CommandBody("INSERT", "INSERT INTO quorvendal_addressbook (CLSID) VALUES ('nofirst')"), 400,
       "firstName"},
      {"database rejects a syntax error", CGatewayProcess::CommandBody("QUERY", "SELECT FROM WHERE"), 400, "syntax"},
      {"truncated XML", strGood.substr(0, strGood.size() / 2), 400, "well-formed"},
      {"not XML at all", "SELECT 1", 400, "well-formed"},
      {"wrong root element", "<other><DbExcute><m_strFindType>QUERY</m_strFindType></DbExcute></other>", 400,
       "objAutCodeUser"},
      {"no statement element",
       "<objAutCodeUser><DbExcute><m_strFindType>QUERY</m_strFindType></DbExcute></objAutCodeUser>", 400,
       "m_strFindSqlQuery"},
      {"unknown kind", CGatewayProcess::CommandBody("EXECUTE", "SELECT 1"), 400, "QUERY, COUNT"},
      {"empty statement sent as NONE", CGatewayProcess::CommandBody("QUERY", "NONE"), 403, "SELECT"},
      {"kind does not allow the statement", CGatewayProcess::CommandBody("QUERY", "DELETE FROM quorvendal_addressbook"),
       403, "only run SELECT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszLabel);
    auto answer = client.PostRaw("//api//example//jsondata", c.strBody);
    EXPECT_EQ(c.nStatus, answer.m_nStatus);
    EXPECT_NE(std::string::npos, answer.m_strContentType.find("text/html"));
    const std::string strReason = CGatewayTestClient::ContainerReason(answer.m_strBody);
    EXPECT_NE(std::string::npos, strReason.find(c.pszReasonPart)) << answer.m_strBody;
  }
  auto wrongPath = client.PostRaw("/api/example/other", strGood);
  EXPECT_EQ(404, wrongPath.m_nStatus);
  EXPECT_FALSE(CGatewayTestClient::ContainerReason(wrongPath.m_strBody).empty());
  auto wrongMethod = client.Raw().Put("/api/example/jsondata", strGood, "text/xml");
  ASSERT_TRUE(wrongMethod);
  EXPECT_NE(200, wrongMethod->status);
  EXPECT_FALSE(CGatewayTestClient::ContainerReason(wrongMethod->body).empty());

  // Nothing was lost and the gateway answers normally.
  EXPECT_EQ(1, CountRows());
}

TEST_P(GatewayTest, HostileStatementsAreRefusedAndNothingIsLost) {
  auto& client = *m_pClient;
  ASSERT_EQ(200, client.Command("INSERT", InsertRecord("keep", 1, "Keep", "Me")).m_nStatus);
  struct Case {
    const char* pszKind;
    const char* pszSql;
    int nStatus;
  };
  const Case cases[] = {
      // Reads a server file into a result row.
      {"QUERY", "SELECT LOAD_FILE('/etc/hostname') AS f", 403},
      {"QUERY", "SELECT load_file ('/etc/passwd')", 403},
      {"QUERY", "SELECT `load_file`('/etc/passwd')", 403},
      // Writes a result set or a blob into a server file.
      {"QUERY", "SELECT * FROM quorvendal_addressbook INTO OUTFILE '/tmp/cvx-leak.txt'", 403},
      {"QUERY", "SELECT firstName FROM quorvendal_addressbook LIMIT 1 INTO DUMPFILE '/tmp/cvx-leak.bin'", 403},
      {"INSERT", "INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('f', LOAD_FILE('/etc/hostname'))", 403},
      // Loads a server or client file into a table.
      {"INSERT", "LOAD DATA INFILE '/etc/passwd' INTO TABLE quorvendal_addressbook", 403},
      // Stacks a second statement behind an allowed one.
      {"QUERY", "SELECT 1; DROP TABLE quorvendal_addressbook", 403},
      {"COUNT", "SELECT COUNT(*) AS total FROM quorvendal_addressbook; DELETE FROM quorvendal_addressbook", 403},
      {"INSERT", "INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('a','b'); DROP TABLE quorvendal_users", 403},
      {"DELETE", "DELETE FROM quorvendal_addressbook WHERE CLSID='x';DELETE FROM quorvendal_users", 403},
      // Destroys or alters schema, or hands out rights, under every kind.
      {"QUERY", "DROP TABLE quorvendal_addressbook", 403},
      {"COUNT", "DROP DATABASE corvinadex", 403},
      {"INSERT", "DROP TABLE quorvendal_addressbook", 403},
      {"DELETE", "DROP TABLE quorvendal_addressbook", 403},
      {"INSERT", "ALTER TABLE quorvendal_addressbook DROP COLUMN firstName", 403},
      {"DELETE", "ALTER TABLE quorvendal_users ADD COLUMN x int", 403},
      {"QUERY", "ALTER TABLE quorvendal_addressbook ENGINE=MyISAM", 403},
      {"INSERT", "GRANT ALL ON *.* TO 'x'@'%'", 403},
      {"QUERY", "GRANT SELECT ON corvinadex.* TO 'x'@'%'", 403},
      {"DELETE", "TRUNCATE TABLE quorvendal_addressbook", 403},
      {"INSERT", "CREATE DATABASE other", 403},
      {"INSERT", "CREATE TABLE evil (a int) DATA DIRECTORY='/tmp'", 403},
      {"INSERT", "SET GLOBAL local_infile=1", 403},
      // Hides the real statement behind a leading or an executable comment.
      {"QUERY", "/* comment */ SELECT 1", 403},
      {"QUERY", "-- comment\nSELECT 1", 403},
      {"QUERY", "# comment\nSELECT 1", 403},
      {"QUERY", "SELECT 1 /*!50000 INTO OUTFILE '/tmp/cvx-leak2.txt' */", 403},
      {"DELETE", "DELETE FROM quorvendal_addressbook WHERE 1=0 /*M! OR 1=1 */", 403},
      // A delete hidden in a count.
      {"COUNT", "DELETE FROM quorvendal_addressbook", 403},
      // Quotes that hide a semicolon are only text: allowed and harmless.
      {"QUERY", "SELECT 'a;b -- c /* d' AS v", 200},
      {"QUERY", "SELECT `LOAD_FILE` FROM (SELECT 1 AS `LOAD_FILE`) t", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pszKind) + ": " + c.pszSql);
    auto answer = client.Command(c.pszKind, c.pszSql);
    EXPECT_EQ(c.nStatus, answer.m_nStatus) << answer.m_strBody;
    if (c.nStatus != 200) {
      EXPECT_FALSE(CGatewayTestClient::ContainerReason(answer.m_strBody).empty());
    }
  }
  if (GetParam() == EBackend::Private) {
    // Behind the refusals, the gateway's own database server itself reaches no files.
    auto settings = CGatewayTestClient::Autocode(
        client.Command("QUERY", "SELECT @@secure_file_priv AS p, @@local_infile AS l"));
    ASSERT_EQ(1u, settings.size()) << settings.dump();
    EXPECT_NE(std::string::npos, settings[0]["p"].get<std::string>().find(m_pGateway->TempDir() + "/db/secure-files"));
    EXPECT_EQ("0", settings[0]["l"]);
  }
  EXPECT_FALSE(std::ifstream("/tmp/cvx-leak.txt").good());
  EXPECT_FALSE(std::ifstream("/tmp/cvx-leak2.txt").good());
  EXPECT_EQ(1, CountRows());
  EXPECT_EQ(27u, CGatewayTestClient::Autocode(client.Command("TABLEINFO", "quorvendal_addressbook ")).size());
  EXPECT_EQ(0, CountRows("quorvendal_users"));
}

TEST_P(GatewayTest, OversizedBodyIsRefusedWith413AndTheGatewayCarriesOn) {
  std::string strHuge = CGatewayProcess::CommandBody("QUERY", "SELECT 1");
  strHuge.append(100u * 1024u * 1024u, ' ');
  auto answer = m_pClient->PostRaw("//api//example//jsondata", strHuge);
  EXPECT_EQ(413, answer.m_nStatus);
  EXPECT_FALSE(CGatewayTestClient::ContainerReason(answer.m_strBody).empty()) << answer.m_strBody;

  // A large but acceptable body, as a record with a photo is: far over form-post limits.
  CGatewayTestClient fresh(m_pGateway->Port());
  const std::string strPhoto(3u * 1024u * 1024u, 'A');
  auto insert = fresh.Command("INSERT", " INSERT INTO quorvendal_addressbook( CLSID, firstName, user_image) values( "
                                        "'photo','P','" + strPhoto + "')");
  ASSERT_EQ(200, insert.m_nStatus) << insert.m_strBody.substr(0, 300);
  auto rows = CGatewayTestClient::Autocode(fresh.Command("QUERY", FindRecord("photo")));
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(strPhoto, rows[0]["user_image"]);
}

TEST_P(GatewayTest, BytesThatAreNotUtf8NeverBreakTheJson) {
  auto& client = *m_pClient;
  // Raw bytes in a blob, as a photo column may hold, and in a computed value.
  ASSERT_EQ(200, client.Command("INSERT", "INSERT INTO quorvendal_addressbook (CLSID, firstName, user_image) "
                                          "VALUES ('bin', 'B', UNHEX('FF00C0AF41E282'))").m_nStatus);
  auto rows = CGatewayTestClient::Autocode(client.Command("QUERY", "SELECT user_image, UNHEX('FE41') AS v "
                                                                   "FROM quorvendal_addressbook WHERE CLSID='bin'"));
  ASSERT_TRUE(rows.is_array());
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("\xEF\xBF\xBD" "A", rows[0]["v"]);
  EXPECT_NE(std::string::npos, rows[0]["user_image"].get<std::string>().find("\xEF\xBF\xBD"));

  // Invalid UTF-8 inside a text value: the database refuses it (strict mode), with a page.
  auto bad = client.Command("INSERT", InsertRecord("bad", 1, "Ma\xFF\xFEx", "y"));
  EXPECT_EQ(400, bad.m_nStatus);
  EXPECT_FALSE(CGatewayTestClient::ContainerReason(bad.m_strBody).empty());
  EXPECT_EQ(1, CountRows());
  // Valid multi-byte text travels unchanged.
  ASSERT_EQ(200, client.Command("INSERT", InsertRecord("ru", 1, "\xD0\x98\xD0\xBC\xD1\x8F", "\xF0\x9F\x98\x80")).m_nStatus);
  auto ru = CGatewayTestClient::Autocode(client.Command("QUERY", FindRecord("ru")));
  EXPECT_EQ("\xD0\x98\xD0\xBC\xD1\x8F", ru[0]["firstName"]);
  EXPECT_EQ("\xF0\x9F\x98\x80", ru[0]["lastName"]);
}

TEST_P(GatewayTest, ParallelKeepAliveClientsAllSucceed) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 40;
  std::atomic<int> nFailures{0};
  std::vector<std::thread> vecThreads;
  for (int t = 0; t < kThreads; ++t) {
    vecThreads.emplace_back([&, t] {
      CGatewayTestClient client(m_pGateway->Port());
      for (int i = 0; i < kPerThread; ++i) {
        const std::string strKey = "p-" + std::to_string(t) + "-" + std::to_string(i);
        if (client.Command("INSERT", InsertRecord(strKey, static_cast<unsigned>(t), "N", "L")).m_nStatus != 200) ++nFailures;
        if (CGatewayTestClient::Autocode(client.Command("QUERY", FindRecord(strKey))).size() != 1) ++nFailures;
      }
    });
  }
  for (auto& thread : vecThreads) thread.join();
  EXPECT_EQ(0, nFailures.load());
  EXPECT_EQ(kThreads * kPerThread, CountRows());
}

TEST_P(GatewayTest, AccessLogShowsNoValuesOrPasswords) {
  ASSERT_EQ(200, m_pClient->Command("INSERT", " INSERT INTO quorvendal_users( CLSID, user_id, username, password) "
                                              " values( 'u-9',9,  'zed-account','Sup3rSecretPw') ").m_nStatus);
  ASSERT_EQ(200, m_pClient->Command("QUERY", " SELECT * FROM quorvendal_users where  username    ='zed-account'; ").m_nStatus);
  ASSERT_EQ(400, m_pClient->Command("INSERT", " INSERT INTO quorvendal_users( CLSID, user_id, username, password) "
                                              " values( 'u-10',9,  'zed-account','Sup3rSecretPw') ").m_nStatus);
  // The access log line is written just after the answer; give it a moment.
  std::string strLog;
  for (int i = 0; i < 100 && strLog.find("outcome=db-error 1062") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    strLog = m_pGateway->LogText();
  }
  EXPECT_EQ(std::string::npos, strLog.find("Sup3rSecretPw"));
  EXPECT_EQ(std::string::npos, strLog.find("zed-account"));
  EXPECT_EQ(std::string::npos, strLog.find(m_mariadb.Password().empty() ? "\x01" : m_mariadb.Password()));
  EXPECT_NE(std::string::npos, strLog.find("POST <command> 200 kind=INSERT")) << strLog;
  EXPECT_NE(std::string::npos, strLog.find("kind=QUERY")) << strLog;
  EXPECT_NE(std::string::npos, strLog.find("outcome=db-error 1062")) << strLog;
}

TEST_P(GatewayTest, HealthzAndCollapsedSlashes) {
  auto health = m_pClient->Get("/healthz");
  EXPECT_EQ(200, health.m_nStatus);
  auto answer = m_pClient->PostRaw("///api/example////jsondata", CGatewayProcess::CommandBody("QUERY", "SELECT 1 AS one"));
  EXPECT_EQ(200, answer.m_nStatus);
  EXPECT_EQ("1", CGatewayTestClient::Autocode(answer)[0]["one"]);
}

INSTANTIATE_TEST_SUITE_P(Backends, GatewayTest, ::testing::Values(EBackend::Private, EBackend::Server),
                         [](const ::testing::TestParamInfo<EBackend>& info) {
                           return info.param == EBackend::Private ? "PrivateServer" : "MariaDbServer";
                         });

}  // namespace

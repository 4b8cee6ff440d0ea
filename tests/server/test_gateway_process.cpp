// The gateway as a program: start-up failures, signals and durability, the file endpoint
// with the shipped data directory, the command path setting and HTTPS.
#include "CGatewayProcess.h"
#include "CGatewayTestClient.h"
#include "CMariaDbServer.h"
#include "../platform/CTestTempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

const std::string kProgram = std::string(CVX_BINARY_DIR) + "/bin/corvinadex-server";

struct CRunResult {
  int m_nExit = -1;  // -1: killed after the time-out or did not run
  std::string m_strOutput;
};

// Runs the gateway program to its end, with standard output and error captured together.
CRunResult RunProgram(const std::vector<std::string>& vecArgs, int nTimeoutSec = 60) {
  std::vector<std::string> vecAll = {kProgram};
  vecAll.insert(vecAll.end(), vecArgs.begin(), vecArgs.end());
  std::vector<char*> vecArgv;
  for (std::string& strArg : vecAll) vecArgv.push_back(&strArg[0]);
  vecArgv.push_back(nullptr);
  int aPipe[2];
  CRunResult result;
  if (::pipe2(aPipe, O_CLOEXEC) != 0) return result;
  const pid_t nPid = ::fork();
  if (nPid == 0) {
    ::dup2(aPipe[1], STDOUT_FILENO);
    ::dup2(aPipe[1], STDERR_FILENO);
    ::execv(vecArgv[0], vecArgv.data());
    ::_exit(127);
  }
  ::close(aPipe[1]);
  const auto tpDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(nTimeoutSec);
  for (;;) {
    const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tpDeadline - std::chrono::steady_clock::now()).count();
    if (nLeft <= 0) {
      ::kill(nPid, SIGKILL);
      break;
    }
    pollfd fd{aPipe[0], POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(nLeft)) <= 0) continue;
    char szBuffer[4096];
    const ssize_t nRead = ::read(aPipe[0], szBuffer, sizeof szBuffer);
    if (nRead <= 0) break;
    result.m_strOutput.append(szBuffer, static_cast<size_t>(nRead));
  }
  ::close(aPipe[0]);
  int nStatus = 0;
  ::waitpid(nPid, &nStatus, 0);
  if (WIFEXITED(nStatus)) result.m_nExit = WEXITSTATUS(nStatus);
  return result;
}

std::string ReadFile(const std::string& strPath) {
  std::ifstream file(strPath, std::ios::binary);
  std::ostringstream stream;
  stream << file.rdbuf();
  return stream.str();
}

TEST(GatewayProgram, StartupProblemsGiveAClearMessageAndANonZeroExit) {
  CTestTempDir dir;
  ASSERT_FALSE(dir.Path().empty());

  // A port that another socket holds.
  const int nSock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(nSock, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  ASSERT_EQ(0, ::listen(nSock, 1));
  socklen_t nLength = sizeof addr;
  ::getsockname(nSock, reinterpret_cast<sockaddr*>(&addr), &nLength);
  const std::string strBusyPort = std::to_string(ntohs(addr.sin_port));

  std::ofstream(dir.Path() + "/a-file") << "x";
  struct Case {
    const char* pszLabel;
    std::vector<std::string> vecArgs;
    const char* pszMessage;
  };
  const Case cases[] = {
      {"port in use", {"--port", strBusyPort, "--data-dir", dir.Path() + "/db1"},
       "Address already in use"},
      {"data folder is a file", {"--port", "0", "--data-dir", dir.Path() + "/a-file"}, "unusable data folder"},
      {"data folder below a file", {"--port", "0", "--data-dir", dir.Path() + "/a-file/db"}, "unusable data folder"},
      {"password on the command line", {"--db-password", "hunter2"}, "never taken from options"},
      {"unknown option", {"--colour", "red"}, "unknown option"},
      {"certificate without key", {"--port", "0", "--data-dir", dir.Path() + "/db2", "--tls-cert", "/nonexistent"},
       "both --tls-cert and --tls-key"},
      {"unreadable certificate",
       {"--port", "0", "--data-dir", dir.Path() + "/db3", "--tls-cert", "/nonexistent", "--tls-key", "/nonexistent"},
       "cannot use the certificate"},
      {"bad bind address", {"--port", "0", "--bind", "300.1.2.3", "--data-dir", dir.Path() + "/db4"}, "cannot listen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszLabel);
    const CRunResult result = RunProgram(c.vecArgs);
    EXPECT_GT(result.m_nExit, 0);
    EXPECT_NE(std::string::npos, result.m_strOutput.find(c.pszMessage)) << result.m_strOutput;
    EXPECT_EQ(std::string::npos, result.m_strOutput.find("hunter2"));
    EXPECT_EQ(std::string::npos, result.m_strOutput.find("listening on"));
  }
  ::close(nSock);

  // A data folder that a running gateway holds.
  CGatewayProcess::Options options;
  options.m_strDataDir = dir.Path() + "/shared-db";
  CGatewayProcess running(options);
  std::string strError;
  ASSERT_TRUE(running.Start(strError)) << strError;
  const CRunResult second = RunProgram({"--port", "0", "--data-dir", options.m_strDataDir}, 30);
  EXPECT_GT(second.m_nExit, 0);
  EXPECT_NE(std::string::npos, second.m_strOutput.find("in use by another gateway")) << second.m_strOutput;
  // The hold is the running gateway's, not the lock file's: without the file a second
  // gateway is refused all the same, and leaves the first one's database server alone.
  std::filesystem::remove(options.m_strDataDir + "/gateway.lock");
  const CRunResult third = RunProgram({"--port", "0", "--data-dir", options.m_strDataDir}, 30);
  EXPECT_GT(third.m_nExit, 0);
  EXPECT_NE(std::string::npos, third.m_strOutput.find("in use by another gateway")) << third.m_strOutput;
  EXPECT_EQ(200, CGatewayTestClient(running.Port()).Command("QUERY", "SELECT 1 AS one").m_nStatus);
  // And a second gateway on the first one's port.
  const CRunResult samePort = RunProgram({"--port", std::to_string(running.Port()), "--data-dir", dir.Path() + "/db5"});
  EXPECT_GT(samePort.m_nExit, 0);
  EXPECT_NE(std::string::npos, samePort.m_strOutput.find("Address already in use")) << samePort.m_strOutput;
  CGatewayTestClient client(running.Port());
  EXPECT_EQ(200, client.Get("/healthz").m_nStatus);

  const CRunResult help = RunProgram({"--help"});
  EXPECT_EQ(0, help.m_nExit);
  EXPECT_NE(std::string::npos, help.m_strOutput.find("--data-dir DIR"));
}

TEST(GatewayProgram, SigtermFinishesRequestsInFlightAndCommittedDataSurvives) {
  CTestTempDir dir;
  CGatewayProcess::Options options;
  options.m_strDataDir = dir.Path() + "/db";
  {
    CGatewayProcess gateway(options);
    std::string strError;
    ASSERT_TRUE(gateway.Start(strError)) << strError;
    CGatewayTestClient client(gateway.Port());
    ASSERT_EQ(200, client.Command("INSERT", "INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('durable','D')").m_nStatus);

    CHttpAnswer slow;
    std::thread inFlight([&] {
      CGatewayTestClient other(gateway.Port());
      slow = other.Command("QUERY", "SELECT SLEEP(1.5) AS s");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int nStatus = gateway.Stop();
    inFlight.join();
    EXPECT_EQ(200, slow.m_nStatus) << slow.m_strBody;
    ASSERT_TRUE(WIFEXITED(nStatus));
    EXPECT_EQ(0, WEXITSTATUS(nStatus));
  }
  // The embedded database shut down cleanly and the row was committed durably.
  EXPECT_EQ(std::string::npos, ReadFile(dir.Path() + "/db/mariadb.err").find("[ERROR]"));
  CGatewayProcess again(options);
  std::string strError;
  ASSERT_TRUE(again.Start(strError)) << strError;
  CGatewayTestClient client(again.Port());
  auto rows = CGatewayTestClient::Autocode(client.Command("QUERY", "SELECT firstName FROM quorvendal_addressbook WHERE CLSID='durable'"));
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("D", rows[0]["firstName"]);
}

// Reads an INI text into section -> key -> value.
std::map<std::string, std::map<std::string, std::string>> ParseIni(const std::string& strText) {
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::istringstream stream(strText);
  std::string strLine;
  std::string strSection;
  while (std::getline(stream, strLine)) {
    if (strLine.empty()) continue;
    if (strLine.front() == '[') {
      strSection = strLine.substr(1, strLine.find(']') - 1);
      continue;
    }
    const auto nEq = strLine.find('=');
    if (nEq != std::string::npos) sections[strSection][strLine.substr(0, nEq)] = strLine.substr(nEq + 1);
  }
  return sections;
}

// The client's label decoding: backslash-separated hexadecimal byte codes.
std::string DecodeLabel(const std::string& strValue) {
  std::vector<std::string> vecParts;
  std::string strPart;
  for (char c : strValue + "\\") {
    if (c == '\\') {
      if (!strPart.empty()) vecParts.push_back(strPart);
      strPart.clear();
    } else {
      strPart += c;
    }
  }
  if (vecParts.size() < 2) return strValue;
  std::string strOut;
  for (const std::string& strHex : vecParts) strOut += static_cast<char>(std::stoi(strHex, nullptr, 16) & 0xff);
  return strOut;
}

TEST(GatewayFiles, ShippedCatalogueAndLanguageFilesFeedTheScreens) {
  CGatewayProcess& gateway = CGatewayProcess::Shared();
  ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
  CGatewayTestClient client(gateway.Port());

  auto catalogueAnswer = client.Get("//Vellicord//quorvendal_addressbook//UserAppLanguage.json");
  ASSERT_EQ(200, catalogueAnswer.m_nStatus);
  auto catalogue = nlohmann::json::parse(catalogueAnswer.m_strBody);
  const auto& languages = catalogue["UserAppLanguage"];
  ASSERT_TRUE(languages.is_array());
  std::set<std::string> setCodes;
  for (const auto& language : languages) setCodes.insert(language["code"].get<std::string>());
  EXPECT_EQ((std::set<std::string>{"eng", "deu", "rus"}), setCodes);

  auto columns = CGatewayTestClient::Autocode(client.Command("TABLEINFO", "quorvendal_addressbook "));
  ASSERT_EQ(27u, columns.size());
  const char* apszGuiKeys[] = {"TabName", "RowCount", "Exit", "New", "Edit", "Done", "Cancel", "Delete", "Export",
                               "Import", "DB_Open", "Up_Image", "Field", "Comparison", "Compare_To", "Sort_Type",
                               "Sort_Type_None", "Sort_Type_Ascending", "Sort_Type_Descending", "Sort_Records",
                               "Find_ROWS", "Find_Records", "Find_First", "Find_Last", "Find_Next", "Find_Prev",
                               "APP_EXIT_MSG", "APP_DEL_MSG"};
  const std::set<std::string> setHidden = {"user_id", "gui_attribute", "server_cfg_file", "user_image"};
  for (const auto& language : languages) {
    const std::string strCode = language["code"];
    SCOPED_TRACE(strCode);
    EXPECT_EQ("quorvendal_addressbook/" + strCode, language["Localfolder"]);
    EXPECT_EQ("quorvendal_addressbook.ini", language["langfileName"]);
    EXPECT_FALSE(language["name"].get<std::string>().empty());
    const std::string strUrl = "/Vellicord" + language["Remotefolder"].get<std::string>() + "//" +
                               language["langfileName"].get<std::string>();
    auto file = client.Get(strUrl);
    ASSERT_EQ(200, file.m_nStatus) << strUrl;
    EXPECT_EQ(std::string::npos, file.m_strBody.find('\r'));
    auto ini = ParseIni(file.m_strBody);
    for (const char* pszKey : apszGuiKeys) {
      ASSERT_EQ(1u, ini["GUI_TEXT"].count(pszKey)) << pszKey;
      EXPECT_FALSE(DecodeLabel(ini["GUI_TEXT"][pszKey]).empty()) << pszKey;
    }
    // Pages as long as the window's list shows rows.
    EXPECT_EQ("Fit", ini["GUI_TEXT"]["RowCount"]);
    for (const auto& column : columns) {
      const std::string strName = column["name"];
      auto& db = ini["DB_TEXT"];
      ASSERT_EQ(1u, db.count(strName)) << strName;
      EXPECT_EQ(setHidden.count(strName) ? "0" : "1", db[strName + "_IsVisible"]) << strName;
      EXPECT_EQ("None", db[strName + "_COMBOData"]) << strName;
      EXPECT_EQ(column["default"].is_null() ? "1" : "0", db[strName + "_Nullable"]) << strName;
      EXPECT_EQ("0", db[strName + "_AutoIncrement"]) << strName;
    }
    // The record key keeps its name, so the form shows it read-only.
    EXPECT_EQ("CLSID", ini["DB_TEXT"]["CLSID"]);
    if (strCode == "rus") {
      // Written in the encoded form; decodes to Cyrillic UTF-8 (first byte 0xD0 or 0xD1).
      const std::string strExit = ini["GUI_TEXT"]["Exit"];
      EXPECT_EQ('\\', strExit.front());
      const std::string strDecoded = DecodeLabel(strExit);
      EXPECT_TRUE(static_cast<unsigned char>(strDecoded[0]) == 0xD0 || static_cast<unsigned char>(strDecoded[0]) == 0xD1);
      EXPECT_EQ(std::string::npos, file.m_strBody.find_first_of("\x80\xff"));
    }
  }
}

TEST(GatewayFiles, PathsLeavingTheDataDirectoryGet404Pages) {
  CGatewayProcess& gateway = CGatewayProcess::Shared();
  ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
  httplib::Client client("127.0.0.1", gateway.Port());
  const char* apszPaths[] = {
      "/Vellicord/../../../../etc/passwd",                          // plain parent parts
      "/Vellicord/%2e%2e/%2e%2e/%2e%2e/etc/passwd",                 // encoded parent parts
      "//Vellicord//..//..//..//etc//passwd",                       // parents between doubled slashes
      "/Vellicord/quorvendal_addressbook/..%2f..%2f..%2fetc/passwd",  // encoded separators
      "/Vellicord/%2fetc%2fpasswd",                                 // encoded absolute path
      "/Vellicord/quorvendal_addressbook/eng/quorvendal_addressbook.ini%00.json",  // NUL byte
      "/Vellicord/quorvendal_addressbook",                          // a folder
      "/Vellicord",                                                 // the root folder
      "/Vellicord/missing.json",                                    // no such file
      "/etc/passwd",                                                // outside the data path
      "/VellicordX/quorvendal_addressbook/UserAppLanguage.json",    // a look-alike prefix
  };
  for (const char* pszPath : apszPaths) {
    auto result = client.Get(pszPath);
    ASSERT_TRUE(result) << pszPath;
    EXPECT_EQ(404, result->status) << pszPath;
    EXPECT_FALSE(CGatewayTestClient::ContainerReason(result->body).empty()) << pszPath;
    EXPECT_EQ(std::string::npos, result->body.find("root:")) << pszPath;
  }
  auto good = client.Get("/Vellicord/quorvendal_addressbook/UserAppLanguage.json");
  ASSERT_TRUE(good);
  EXPECT_EQ(200, good->status);
}

TEST(GatewayProgram, ConfigFileChoosesTheCommandAndDataPaths) {
  CTestTempDir dir;
  const std::string strConfig = dir.Path() + "/gateway.conf";
  std::ofstream(strConfig) << "# deployment settings\npost-path = /c/7f3a9e\ndata-path = /files\nlog-level = debug\n";
  CGatewayProcess::Options options;
  options.m_vecExtraArgs = {"--config", strConfig};
  CGatewayProcess gateway(options);
  std::string strError;
  ASSERT_TRUE(gateway.Start(strError)) << strError;
  CGatewayTestClient client(gateway.Port());
  const std::string strBody = CGatewayProcess::CommandBody("QUERY", "SELECT 2 AS two");
  EXPECT_EQ(404, client.PostRaw("//api//example//jsondata", strBody).m_nStatus);
  auto answer = client.PostRaw("//c//7f3a9e", strBody);
  EXPECT_EQ(200, answer.m_nStatus);
  EXPECT_EQ("2", CGatewayTestClient::Autocode(answer)[0]["two"]);
  EXPECT_EQ(200, client.Get("//files//quorvendal_addressbook//UserAppLanguage.json").m_nStatus);
  EXPECT_EQ(404, client.Get("/Vellicord/quorvendal_addressbook/UserAppLanguage.json").m_nStatus);
  // Even at debug level, statements are logged without the values they carry.
  ASSERT_EQ(200, client.PostRaw("/c/7f3a9e", CGatewayProcess::CommandBody(
      "INSERT", "INSERT INTO quorvendal_users (CLSID, user_id, username, password) VALUES ('u1', 1, 'n', 'Pw-0815')")).m_nStatus);
  std::string strLog;
  for (int i = 0; i < 100 && strLog.find("kind=INSERT") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    strLog = gateway.LogText();
  }
  EXPECT_NE(std::string::npos, strLog.find("DEBUG INSERT INSERT INTO quorvendal_users (CLSID, user_id, username, password) "
                                           "VALUES ('?', 1, '?', '?')")) << strLog;
  EXPECT_EQ(std::string::npos, strLog.find("Pw-0815"));
  // The access log names the command endpoint by its role only.
  EXPECT_EQ(std::string::npos, strLog.find("7f3a9e"));
}

TEST(GatewayProgram, HttpsWithCertificateAndKey) {
  CTestTempDir dir;
  const std::string strCert = dir.Path() + "/cert.pem";
  const std::string strKey = dir.Path() + "/key.pem";
  const std::string strCommand = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                 "-addext subjectAltName=IP:127.0.0.1 -keyout " + strKey + " -out " + strCert +
                                 " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(strCommand.c_str()));
  CGatewayProcess::Options options;
  options.m_vecExtraArgs = {"--tls-cert", strCert, "--tls-key", strKey};
  CGatewayProcess gateway(options);
  std::string strError;
  ASSERT_TRUE(gateway.Start(strError)) << strError;

  httplib::SSLClient tls("127.0.0.1", gateway.Port());
  tls.set_ca_cert_path(strCert.c_str());
  tls.enable_server_certificate_verification(true);
  auto result = tls.Post("//api//example//jsondata", CGatewayProcess::CommandBody("QUERY", "SELECT 3 AS three"),
                         "application/x-www-form-urlencoded");
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(200, result->status);
  EXPECT_NE(std::string::npos, result->body.find("\"three\":\"3\""));
  // An answer larger than one TLS record goes out whole, on the same connection.
  auto big = tls.Post("//api//example//jsondata", CGatewayProcess::CommandBody("QUERY", "SELECT REPEAT('x', 200000) AS big"),
                      "application/x-www-form-urlencoded");
  ASSERT_TRUE(big) << httplib::to_string(big.error());
  EXPECT_EQ(200, big->status);
  EXPECT_NE(std::string::npos, big->body.find("\"big\":\"" + std::string(200000, 'x') + "\""));

  // Plain HTTP to the HTTPS port gets no answer; the gateway carries on.
  httplib::Client plain("127.0.0.1", gateway.Port());
  plain.set_read_timeout(5, 0);
  auto plainResult = plain.Get("/healthz");
  EXPECT_TRUE(!plainResult || plainResult->status != 200);
  auto health = tls.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(200, health->status);
}

TEST(GatewayProgram, ServerModeOverTcpWithThePasswordFromTheEnvironment) {
  CMariaDbServer mariadb;
  std::string strError;
  ASSERT_TRUE(mariadb.Start("corvinadex", strError, true)) << strError;
  const std::vector<std::string> vecDbArgs = {"--db-host", "127.0.0.1", "--db-port", std::to_string(mariadb.Port()),
                                              "--db-user", mariadb.User()};
  // A wrong password ends the start with the database's refusal, and shows no password.
  ::setenv("CORVINADEX_DB_PASSWORD", "wrong-pw-123", 1);
  CTestTempDir dir;
  std::vector<std::string> vecArgs = {"--port", "0", "--data-dir", dir.Path() + "/db"};
  vecArgs.insert(vecArgs.end(), vecDbArgs.begin(), vecDbArgs.end());
  const CRunResult refused = RunProgram(vecArgs);
  EXPECT_EQ(3, refused.m_nExit);
  EXPECT_NE(std::string::npos, refused.m_strOutput.find("Access denied")) << refused.m_strOutput;
  EXPECT_EQ(std::string::npos, refused.m_strOutput.find("wrong-pw-123"));

  ::setenv("CORVINADEX_DB_PASSWORD", mariadb.Password().c_str(), 1);
  CGatewayProcess::Options options;
  options.m_vecExtraArgs = vecDbArgs;
  CGatewayProcess gateway(options);
  ASSERT_TRUE(gateway.Start(strError)) << strError;
  ::unsetenv("CORVINADEX_DB_PASSWORD");
  CGatewayTestClient client(gateway.Port());
  ASSERT_EQ(200, client.Command("INSERT", "INSERT INTO quorvendal_addressbook (CLSID, firstName) VALUES ('tcp','T')").m_nStatus);
  auto rows = CGatewayTestClient::Autocode(client.Command("QUERY", "SELECT firstName FROM quorvendal_addressbook"));
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("T", rows[0]["firstName"]);
  // The account's limits hold: no other database, no file privilege.
  auto denied = client.Command("QUERY", "SELECT User FROM mysql.user");
  EXPECT_EQ(400, denied.m_nStatus);
  EXPECT_NE(std::string::npos, CGatewayTestClient::ContainerReason(denied.m_strBody).find("denied"));
  EXPECT_EQ(std::string::npos, gateway.LogText().find(mariadb.Password()));

  // A database restart breaks every worker's connection; the next requests reconnect.
  ASSERT_TRUE(mariadb.Restart(strError)) << strError;
  int nOk = 0;
  for (int i = 0; i < 10; ++i) {
    auto answer = client.Command("QUERY", "SELECT firstName FROM quorvendal_addressbook");
    if (answer.m_nStatus == 200) ++nOk;
    else EXPECT_EQ(503, answer.m_nStatus) << answer.m_strBody;
  }
  EXPECT_GE(nOk, 9);  // at most the first request meets the broken connection
  EXPECT_EQ(1u, CGatewayTestClient::Autocode(client.Command("QUERY", "SELECT firstName FROM quorvendal_addressbook")).size());

  // The database going away gives 503 pages, not a hang or a crash.
  mariadb.EndServer();
  auto down = client.Command("QUERY", "SELECT 1 AS one");
  EXPECT_EQ(503, down.m_nStatus) << down.m_strBody;
  EXPECT_FALSE(CGatewayTestClient::ContainerReason(down.m_strBody).empty());
  EXPECT_EQ(503, client.Get("/healthz").m_nStatus);
}

}  // namespace

// What the address books' change tracking (the triggers behind CardDAV's ETags and sync
// tokens) costs the desktop program's own statements: the sorted first page and the count of
// an owner with 100,000 records, and a save (the Add's insert, the edit's update, five More
// details written beside it, the delete), posted to a real gateway as the client posts them, with the triggers in place and
// without them, in alternating rounds so that both see the same machine. Lines starting with
// "FIGURE|" are for bench/run-all.sh.
// Usage: bench_dav_tracking [rounds]   (default 4)
#include "CBenchHttpClient.h"
#include "CGatewayProcess.h"
#include "dbremote/CMySQLUtil.h"
#include "platform/CPlatformGuid.h"
#include "records/CAutoCode_User.h"
#include "records/CRecordDetailsSql.h"
#include "server/db/CDbConnection.h"
#include "server/carddav/CCardDavSchema.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kOwner = 7;
constexpr int kOwnerRows = 100000;
constexpr int kPerRound = 300;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void Figure(const std::string& strName, double dValue, const char* pszUnit, const char* pszTarget = "") {
  std::printf("FIGURE|%s|%.1f|%s|%s\n", strName.c_str(), dValue, pszUnit, pszTarget);
}

struct CTimes {
  std::vector<double> m_vecPage, m_vecCount, m_vecInsert, m_vecUpdate, m_vecDetails, m_vecDelete;
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
#ifndef __OPTIMIZE__
  std::printf("note: built without optimisation; configure with -DCMAKE_BUILD_TYPE=Release for figures\n");
#endif
  const int nRounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  CGatewayProcess::Options options;
  options.m_vecExtraArgs = {"--buffer-pool", "512M"};
  CGatewayProcess gateway(options);
  std::string strError;
  if (!gateway.Start(strError)) {
    std::fprintf(stderr, "gateway: %s\n", strError.c_str());
    return 1;
  }
  // The owner's connection to the gateway's own database server, for the seed and for
  // taking the triggers away and back.
  CDbSettings admin;
  admin.m_strSocket = gateway.TempDir() + "/db/run/mariadbd.sock";
  const passwd* pUser = ::getpwuid(::geteuid());
  admin.m_strUser = pUser ? pUser->pw_name : "root";
  admin.m_strDatabase = "corvinadex";
  CDbConnection direct(admin);
  CDbRows rows;
  CDbError error;
  auto fnRun = [&](const std::string& strSql) {
    if (direct.Execute(strSql, rows, error)) return true;
    std::fprintf(stderr, "direct: %s\n  in %.200s\n", error.m_strMessage.c_str(), strSql.c_str());
    return false;
  };
  if (!direct.Open(error)) {
    std::fprintf(stderr, "direct: %s\n", error.m_strMessage.c_str());
    return 1;
  }
  const auto tpSeed = Clock::now();
  for (int nFirst = 0; nFirst < kOwnerRows; nFirst += 1000) {
    std::string strSql = "INSERT INTO quorvendal_addressbook (CLSID, user_id, firstName, lastName, city, mobile, email) VALUES ";
    for (int i = nFirst; i < nFirst + 1000; ++i) {
      if (i > nFirst) strSql += ',';
      char szRow[200];
      std::snprintf(szRow, sizeof szRow, "('%s',%d,'First%d','Last%05d','Lyon','+33 6 %08d','p%d@example.org')",
                    CPlatformGuid::NewGuidText().c_str(), kOwner, i, (i * 7919) % 100000, i, i);
      strSql += szRow;
    }
    if (!fnRun(strSql)) return 1;
  }
  std::printf("seeded %d records of one owner in %.1f s (with change tracking)\n", kOwnerRows,
              std::chrono::duration<double>(Clock::now() - tpSeed).count());

  const std::vector<std::string> vecSchema = CCardDavSchema::Statements(true);
  auto fnTracking = [&](bool bOn) {
    if (!bOn) {
      for (const std::string& strTrigger : CCardDavSchema::TriggerNames())
        if (!fnRun("DROP TRIGGER IF EXISTS " + strTrigger)) return false;
      return true;
    }
    for (const std::string& strStatement : vecSchema)
      if (!fnRun(strStatement)) return false;
    return true;
  };

  CBenchHttpClient http(gateway.Port());
  auto fnPost = [&](const char* pszKind, const std::string& strSql) {
    std::string strAnswer;
    const auto tpStart = Clock::now();
    const int nStatus = http.Exchange(
        CBenchHttpClient::Post("//api//example//jsondata", CMySQLUtil::BuildCommandBody(pszKind, strSql)), strAnswer);
    const double dUs = std::chrono::duration<double, std::micro>(Clock::now() - tpStart).count();
    if (nStatus != 200) {
      std::fprintf(stderr, "%s answered %d: %.300s\n", pszKind, nStatus, strAnswer.c_str());
      return -1.0;
    }
    return dUs;
  };
  ColumnMap columns;
  std::uint16_t nIndex = 0;
  for (const char* pszName : {"firstName", "lastName", "street", "postalCode", "city", "address", "birthday", "mobile",
                              "email", "company", "comp_job_title", "comp_city", "comp_phone", "Notes"})
    columns.emplace(nIndex++, pszName);
  const std::string strOwnerColumn = "user_id";
  const std::string strPage = CMySQLUtil::BuildPageStatement(0, 20, &columns, 1, &strOwnerColumn, std::to_string(kOwner),
                                                             "quorvendal_addressbook", "", "", "", "lastName", "ASC");
  const std::string strCount = CMySQLUtil::BuildCountStatement(1, &strOwnerColumn, std::to_string(kOwner),
                                                               "quorvendal_addressbook", "", "", "", "");
  CTimes on, off;
  int nSaved = 0;
  for (int nRound = 0; nRound < 2 * nRounds; ++nRound) {
    const bool bOn = nRound % 2 == 0;
    if (!fnTracking(bOn)) return 1;
    CTimes& times = bOn ? on : off;
    for (int i = 0; i < kPerRound; ++i) {
      const double dPage = fnPost("QUERY", strPage);
      const double dCount = fnPost("COUNT", strCount);
      AddressRecord record;
      record.CLSID = CPlatformGuid::NewGuidText();
      record.user_id = kOwner;
      record.firstName = "Saved" + std::to_string(nSaved);
      record.lastName = "Row" + std::to_string(nSaved++ * 7919 % 100000);
      record.city = "Lyon";
      record.birthday = "1980-05-17 00:00:00";
      const double dInsert = fnPost("INSERT", CAutoCode_User::BuildInsertStatement(record));
      record.Notes = "edited";
      const double dUpdate = fnPost("INSERT", CAutoCode_User::BuildUpdateStatement(record));
      const double dDetails = fnPost("INSERT", CRecordDetailsSql::BuildWriteStatement(
                                                   kOwner, record.CLSID,
                                                   {{"TEL", "TYPE=HOME", "+33 4 78 00 00 01"},
                                                    {"TEL", "TYPE=WORK", "+33 4 78 00 00 02"},
                                                    {"EMAIL", "TYPE=WORK", "saved@example.org"},
                                                    {"NICKNAME", "", "Sav"},
                                                    {"CATEGORIES", "", "Friends,Lyon"}}));
      const double dDelete = fnPost("DELETE", CAutoCode_User::BuildDeleteStatement(record.CLSID));
      if (dPage < 0 || dCount < 0 || dInsert < 0 || dUpdate < 0 || dDetails < 0 || dDelete < 0) return 1;
      if (i < 20) continue;  // warm-up of each round
      times.m_vecPage.push_back(dPage);
      times.m_vecCount.push_back(dCount);
      times.m_vecInsert.push_back(dInsert);
      times.m_vecUpdate.push_back(dUpdate);
      times.m_vecDetails.push_back(dDetails);
      times.m_vecDelete.push_back(dDelete);
    }
  }
  if (!fnTracking(true)) return 1;
  struct {
    const char* m_pszName;
    std::vector<double> CTimes::*m_pTimes;
  } const figures[] = {{"first page of 100,000 (sorted)", &CTimes::m_vecPage},
                       {"count of 100,000", &CTimes::m_vecCount},
                       {"save: insert (Add)", &CTimes::m_vecInsert},
                       {"save: update (edit)", &CTimes::m_vecUpdate},
                       {"save: 5 More details", &CTimes::m_vecDetails},
                       {"delete", &CTimes::m_vecDelete}};
  std::printf("%-34s %14s %14s %8s\n", "statement through the gateway", "tracking p50", "without p50", "ratio");
  for (const auto& figure : figures) {
    const double dOn = Median(on.*(figure.m_pTimes));
    const double dOff = Median(off.*(figure.m_pTimes));
    std::printf("%-34s %11.0f us %11.0f us %8.2f\n", figure.m_pszName, dOn, dOff, dOn / dOff);
    Figure(std::string(figure.m_pszName) + " p50, change tracking", dOn, "us");
    Figure(std::string(figure.m_pszName) + " p50, without it", dOff, "us");
  }
  return 0;
}

// What the address books' change tracking (the change markers behind CardDAV's ETags and
// sync tokens, columns the database server keeps itself) costs the desktop program's own
// statements: the sorted first page and the count of an owner with 100,000 records, and a
// save (the Add's insert, the edit's update, five More details written beside it, the
// delete), posted to a real gateway as the client posts them, with the markers in place and
// without them, in alternating rounds so that both see the same machine. Each round's p50
// is printed too: their spread among rounds of one kind is the run's noise. Lines starting
// with "FIGURE|" are for bench/run-all.sh.
// Usage: bench_dav_tracking [rounds]   (default 4 of each kind)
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
  // taking the markers away and back.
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
  std::printf("seeded %d records of one owner in %.1f s (with change markers)\n", kOwnerRows,
              std::chrono::duration<double>(Clock::now() - tpSeed).count());

  // How long the address book's marker takes to add, as a data folder of an earlier version
  // gets it on its first start.
  std::vector<double> vecAdding;
  auto fnTracking = [&](bool bOn) {
    // The same statements as the gateway's start (adding them rebuilds the address book).
    const std::vector<std::string> vecStatements =
        bOn ? CCardDavSchema::MarkerStatements() : CCardDavSchema::DropMarkerStatements();
    for (std::size_t i = 0; i < vecStatements.size(); ++i) {
      const auto tpStart = Clock::now();
      if (!fnRun(vecStatements[i])) return false;
      if (bOn && i == 0) vecAdding.push_back(std::chrono::duration<double>(Clock::now() - tpStart).count());
    }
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
  // Each round's times, the rounds of one kind after each other.
  std::vector<CTimes> vecOn, vecOff;
  int nSaved = 0;
  for (int nRound = 0; nRound < 2 * nRounds; ++nRound) {
    const bool bOn = nRound % 2 == 0;
    if (!fnTracking(bOn)) return 1;
    CTimes times;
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
    (bOn ? vecOn : vecOff).push_back(std::move(times));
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
  // The median of all times of a kind, and the round p50s' range.
  auto fnSummary = [](const std::vector<CTimes>& vecRounds, std::vector<double> CTimes::*pTimes, double& dLow,
                      double& dHigh) {
    std::vector<double> vecAll;
    dLow = 1e300;
    dHigh = 0;
    for (const CTimes& round : vecRounds) {
      const double dRound = Median(round.*pTimes);
      dLow = std::min(dLow, dRound);
      dHigh = std::max(dHigh, dRound);
      vecAll.insert(vecAll.end(), (round.*pTimes).begin(), (round.*pTimes).end());
    }
    return Median(vecAll);
  };
  std::printf("%-32s %12s %19s %12s %19s %6s %12s\n", "statement through the gateway", "markers p50", "(rounds)",
              "without p50", "(rounds)", "ratio", "noise");
  for (const auto& figure : figures) {
    double dOnLow = 0, dOnHigh = 0, dOffLow = 0, dOffHigh = 0;
    const double dOn = fnSummary(vecOn, figure.m_pTimes, dOnLow, dOnHigh);
    const double dOff = fnSummary(vecOff, figure.m_pTimes, dOffLow, dOffHigh);
    // The noise: how far the rounds of one kind lie apart, as a share of their lowest.
    const double dNoise = std::max(dOnHigh / dOnLow, dOffHigh / dOffLow) - 1;
    std::printf("%-32s %9.0f us %8.0f-%-7.0f us %9.0f us %8.0f-%-7.0f us %6.2f %10.0f %%\n", figure.m_pszName, dOn,
                dOnLow, dOnHigh, dOff, dOffLow, dOffHigh, dOn / dOff, 100 * dNoise);
    Figure(std::string(figure.m_pszName) + " p50, change markers", dOn, "us");
    Figure(std::string(figure.m_pszName) + " p50, without them", dOff, "us");
  }
  // The first add is the seed's table already marked: only the later ones rebuild it.
  if (vecAdding.size() > 1) {
    vecAdding.erase(vecAdding.begin());
    std::printf("adding the marker to the %d records: %.2f s (median of %zu)\n", kOwnerRows, Median(vecAdding),
                vecAdding.size());
    Figure("adding the records' marker", Median(vecAdding), "s");
  }
  return 0;
}

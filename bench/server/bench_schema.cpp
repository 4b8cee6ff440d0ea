// The address book's layout by owner, measured with the client's own statements on a table
// of 1,000,000 rows (owner 7 with 100,000 of them, owner 8 with 10,000, the rest spread over
// 890 owners of 1,000; CLSIDs random, as the client makes them):
//   - the sorted first page and a deep page (LIMIT 99000, 20) of owner 7, sorted by lastName;
//   - the owner's record count;
//   - the Export of owner 8's 10,000 records (the client's COUNT and 1,000 page statements of
//     10 rows, through CAutoCode_User::FindAllRecordsCSVInt);
//   - the bulk upload of a CSV file into a new table, one INSERT per row (the client's
//     upload worker);
//   - one-row inserts into the address book, with and without the (owner, column) indexes
//     and the search index;
//   - the main window's search as the user types (page and count of owner 7's matches,
//     the client's own CAutoCode_User::QueryContacts) for fragments that match a few, many
//     or all of the owner's records, in the columns or in the More details (each of owner
//     7's records has four further values, every seventh an address too), through the
//     gateway on the search index, beside the same search without the index through the C
//     API (the columns themselves read);
//   - what keeping the More details' search text costs: the further values seeded through
//     its triggers, their text made anew for every record (as a data folder of the version
//     before gets it on start), and one record's further values written with and without
//     the triggers, in alternating rounds.
// Each through the gateway (the real client objects over HTTP to corvinadex-server) on the
// layout by owner, beside the same statements through the C API on today's layout (and on
// the new one, to tell the gateway's share). Lines starting with "FIGURE|" are for
// bench/run-all.sh.
// Usage: bench_schema [rows]   (default 1000000; the owners' counts stay as above)
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../dbremote/CCsvReader.h"
#include "../../dbremote/CMySQLUtil.h"
#include "../../platform/CPlatformGuid.h"
#include "../../records/CAutoCode_User.h"
#include "../../records/CContactQuery.h"
#include "../../records/CRecordDetailsSql.h"
#include "../../server/core/CServerConfig.h"
#include "../../server/db/CDbEngine.h"
#include "../../server/db/CSchema.h"
#include "CBenchHttpClient.h"
#include "CGatewayProcess.h"
#include "CTestAppFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPageOwner = 7;
constexpr int kPageOwnerRows = 100000;
constexpr int kExportOwner = 8;
constexpr int kExportRows = 10000;
constexpr int kFillerRowsPerOwner = 1000;
constexpr int kPageRows = 20;
constexpr int kDeepOffset = 99000;
constexpr int kUploadRows = 3000;
constexpr int kInsertRows = 1000;
const char* const kBufferPool = "1G";

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The searches measured: what the user types, and what it matches among owner 7's records.
struct CSearchCase {
  const char* m_pszText;
  const char* m_pszWhat;
};
const CSearchCase kSearches[] = {
    {"04321", "a phone fragment (12 matches)"},
    {"p7777@", "an e-mail fragment (1 match)"},
    {"Last0123", "a last name's start (10 matches)"},
    {"Nantes", "a city (14,286 matches)"},
    {"a", "one letter (every record)"},
    {"zqxw", "nothing matches"},
    {"89 0054321", "a phone kept in More details (1 match)"},
    {"Nick77777", "a nickname kept in More details (1 match)"},
    {"Ort1235", "a city of an address in More details (3 matches)"},
    {"mail.example", "an e-mail domain in More details (every record)"},
};

// Owner 7's record n's further values: a home phone, a second e-mail address, a nickname and
// a property the search leaves out; every seventh record an address in another town.
std::string DetailRows(const std::string& strClsid, long n) {
  char szRows[512];
  std::snprintf(szRows, sizeof szRows,
                "('%s',%d,1,'TEL','TYPE=home','+49 89 %07ld'),('%s',%d,2,'EMAIL','TYPE=home','o%ld@mail.example.net'),"
                "('%s',%d,3,'NICKNAME','','Nick%ld'),('%s',%d,4,'X-CUSTOM-ID','','c-%ld')",
                strClsid.c_str(), kPageOwner, n, strClsid.c_str(), kPageOwner, n, strClsid.c_str(), kPageOwner, n,
                strClsid.c_str(), kPageOwner, n);
  std::string strRows = szRows;
  if (n % 7 == 0) {
    std::snprintf(szRows, sizeof szRows, ",('%s',%d,5,'ADR','TYPE=home',';;%ld Ringstrasse;Ort%04ld;;;DE')",
                  strClsid.c_str(), kPageOwner, n, n % 5000);
    strRows += szRows;
  }
  return strRows;
}

CContactQuery SearchQuery(const char* pszText) {
  CContactQuery query;
  query.m_strOwner = std::to_string(kPageOwner);
  query.m_strSearch = pszText;
  query.m_nPageSize = kPageRows;
  return query;
}

void Figure(const std::string& strName, double dValue, const char* pszUnit, const char* pszTarget = "") {
  std::printf("FIGURE|%s|%.2f|%s|%s\n", strName.c_str(), dValue, pszUnit, pszTarget);
}

// Today's layout: the same columns, clustered by CLSID, one index on user_id.
std::string EarlierDdl() {
  std::string strDdl = CSchema::AddressBookDdl();
  const auto nKeys = strDdl.find(" PRIMARY KEY (user_id, CLSID),");
  const auto nEnd = strDdl.find(") ENGINE");
  strDdl.replace(nKeys, nEnd - nKeys, " PRIMARY KEY (CLSID), KEY idx_addressbook_user_id (user_id)");
  return strDdl;
}

// The rows: owner 7 and 8 first in the list but spread through the table by their random
// keys, filler owners after them, all inserted in a shuffled order.
std::vector<std::string> SeedStatements(long nRows) {
  std::mt19937_64 random(20261222);
  struct CSeed {
    int m_nOwner;
    long m_nNumber;
  };
  std::vector<CSeed> vecSeeds;
  vecSeeds.reserve(static_cast<std::size_t>(nRows));
  for (long i = 0; i < kPageOwnerRows; ++i) vecSeeds.push_back({kPageOwner, i});
  for (long i = 0; i < kExportRows; ++i) vecSeeds.push_back({kExportOwner, i});
  for (long i = 0; static_cast<long>(vecSeeds.size()) < nRows; ++i)
    vecSeeds.push_back({100 + static_cast<int>(i / kFillerRowsPerOwner), i});
  std::shuffle(vecSeeds.begin(), vecSeeds.end(), random);
  static const char* const apszCities[] = {"Lyon", "Paris", "Nantes", "Lille", "Brest", "Rouen", "Dijon"};
  std::vector<std::string> vecOut;
  std::string strSql;
  for (std::size_t i = 0; i < vecSeeds.size(); ++i) {
    if (strSql.empty()) {
      strSql = "INSERT INTO quorvendal_addressbook (CLSID, user_id, firstName, lastName, street, postalCode, city, "
               "mobile, email, company) VALUES ";
    } else {
      strSql += ",";
    }
    const unsigned long long nKey1 = random(), nKey2 = random();
    const long n = vecSeeds[i].m_nNumber;
    char szRow[400];
    std::snprintf(szRow, sizeof szRow,
                  "('%08llx-%04llx-%04llx-%04llx-%012llx',%d,'First%ld','Last%05ld','%ld Main Street','%05ld','%s',"
                  "'+33 6 %08ld','p%ld@example.org','Company %ld')",
                  nKey1 >> 32, (nKey1 >> 16) & 0xffff, nKey1 & 0xffff, nKey2 >> 48, nKey2 & 0xffffffffffffull,
                  vecSeeds[i].m_nOwner, n, (n * 7919) % 100000, n % 300, 10000 + n % 90000, apszCities[n % 7], n, n,
                  n % 500);
    strSql += szRow;
    if (i % 1000 == 999 || i + 1 == vecSeeds.size()) {
      vecOut.push_back(std::move(strSql));
      strSql.clear();
    }
  }
  return vecOut;
}

// The direct side: a MYSQL connection of the C API to the private server, as its owner.
class CDirect {
public:
  bool Open(const CDbSettings& owner) {
    m_pConn = mysql_init(nullptr);
    if (!mysql_real_connect(m_pConn, nullptr, owner.m_strUser.c_str(), "", nullptr, 0, owner.m_strSocket.c_str(), 0)) {
      std::fprintf(stderr, "direct: %s\n", mysql_error(m_pConn));
      return false;
    }
    return Run("SET SESSION max_statement_time = 0");
  }
  ~CDirect() {
    if (m_pConn) mysql_close(m_pConn);
  }
  bool Run(const std::string& strSql) {
    if (mysql_real_query(m_pConn, strSql.data(), strSql.size()) != 0) {
      std::fprintf(stderr, "direct: %s\n  in %.200s\n", mysql_error(m_pConn), strSql.c_str());
      return false;
    }
    if (MYSQL_RES* pResult = mysql_store_result(m_pConn)) mysql_free_result(pResult);
    return true;
  }
  // Runs a SELECT and copies every value out, as a client of the rows would; -1 on failure.
  long Query(const std::string& strSql, std::string* pFirst = nullptr) {
    if (mysql_real_query(m_pConn, strSql.data(), strSql.size()) != 0) {
      std::fprintf(stderr, "direct: %s\n", mysql_error(m_pConn));
      return -1;
    }
    MYSQL_RES* pResult = mysql_store_result(m_pConn);
    if (!pResult) return -1;
    long nRows = 0;
    std::string strSink;
    const unsigned nFields = mysql_num_fields(pResult);
    while (MYSQL_ROW row = mysql_fetch_row(pResult)) {
      unsigned long* pLengths = mysql_fetch_lengths(pResult);
      for (unsigned i = 0; i < nFields; ++i) {
        if (row[i]) strSink.assign(row[i], pLengths[i]);
        if (pFirst && nRows == 0 && i == 0) *pFirst = strSink;
      }
      ++nRows;
    }
    mysql_free_result(pResult);
    return nRows;
  }

  // The rows of a SELECT, every value as text (NULL as empty); false on failure.
  bool Rows(const std::string& strSql, std::vector<std::vector<std::string>>& vecRows) {
    vecRows.clear();
    if (mysql_real_query(m_pConn, strSql.data(), strSql.size()) != 0) {
      std::fprintf(stderr, "direct: %s\n", mysql_error(m_pConn));
      return false;
    }
    MYSQL_RES* pResult = mysql_store_result(m_pConn);
    if (!pResult) return false;
    const unsigned nFields = mysql_num_fields(pResult);
    while (MYSQL_ROW row = mysql_fetch_row(pResult)) {
      unsigned long* pLengths = mysql_fetch_lengths(pResult);
      std::vector<std::string> vecRow;
      for (unsigned i = 0; i < nFields; ++i) vecRow.emplace_back(row[i] ? std::string(row[i], pLengths[i]) : "");
      vecRows.push_back(std::move(vecRow));
    }
    mysql_free_result(pResult);
    return true;
  }
  // The number of rows the last statement changed.
  unsigned long long Affected() { return mysql_affected_rows(m_pConn); }

private:
  MYSQL* m_pConn = nullptr;
};

// The record list's columns: every column the form shows.
ColumnMap ShownColumns() {
  const char* const apszNames[] = {"firstName", "lastName", "street", "postalCode", "city", "address", "birthday",
                                   "mobile", "email", "company", "comp_job_title", "comp_city", "comp_phone", "Notes"};
  ColumnMap columns;
  std::uint16_t nIndex = 0;
  for (const char* pszName : apszNames) columns.emplace(nIndex++, pszName);
  return columns;
}

// Every column of the table, as the Export command downloads them (in name order).
ColumnValueList ExportColumns() {
  std::vector<std::string> vecNames = {"CLSID", "user_id", "gui_attribute", "firstName", "lastName", "street",
                                       "postalCode", "city", "address", "birthday", "mobile", "email", "company",
                                       "comp_job_title", "comp_street", "comp_city", "comp_postalcode",
                                       "comp_country", "comp_phone", "comp_Mobile", "comp_Email", "comp_Web",
                                       "comp_web_Login_ID", "comp_web_LogPwd", "Notes", "server_cfg_file",
                                       "user_image"};
  std::sort(vecNames.begin(), vecNames.end());
  ColumnValueList columns;
  for (const std::string& strName : vecNames) columns.emplace_back(strName, std::string());
  return columns;
}

std::string PageStatement(int nFirstRow, const std::string& strTable) {
  const ColumnMap columns = ShownColumns();
  const std::string strOwner = "user_id";
  return CMySQLUtil::BuildPageStatement(nFirstRow, kPageRows, &columns, 1, &strOwner, std::to_string(kPageOwner),
                                        strTable, "", "", "", "lastName", "ASC");
}

struct CDirectFigures {
  double m_dFirstPageMs = 0;
  double m_dDeepPageMs = 0;
  double m_dCountMs = 0;
  double m_dExportSec = 0;
};

// The page, count and export statements through the C API on the current database.
bool MeasureDirect(CDirect& direct, CDirectFigures& figures) {
  std::vector<double> vecMs;
  for (int i = 0; i < 60; ++i) {
    const auto tpStart = Clock::now();
    if (direct.Query(PageStatement(0, "quorvendal_addressbook")) != kPageRows) return false;
    if (i >= 10) vecMs.push_back(Seconds(tpStart) * 1000);
  }
  figures.m_dFirstPageMs = Median(vecMs);
  vecMs.clear();
  for (int i = 0; i < 12; ++i) {
    const auto tpStart = Clock::now();
    if (direct.Query(PageStatement(kDeepOffset, "quorvendal_addressbook")) != kPageRows) return false;
    if (i >= 2) vecMs.push_back(Seconds(tpStart) * 1000);
  }
  figures.m_dDeepPageMs = Median(vecMs);
  vecMs.clear();
  const std::string strOwner = "user_id";
  const std::string strCount = CMySQLUtil::BuildCountStatement(1, &strOwner, std::to_string(kPageOwner),
                                                               "quorvendal_addressbook", "", "", "", "");
  for (int i = 0; i < 22; ++i) {
    std::string strTotal;
    const auto tpStart = Clock::now();
    if (direct.Query(strCount, &strTotal) != 1 || strTotal != std::to_string(kPageOwnerRows)) return false;
    if (i >= 2) vecMs.push_back(Seconds(tpStart) * 1000);
  }
  figures.m_dCountMs = Median(vecMs);

  // The Export's statements: the count, then pages of 10 until every row has come.
  const std::string strDownload = CAutoCode_User::BuildDownloadStatement(ExportColumns(), kExportOwner, "user_id", "=");
  const std::string strExportCount = CMySQLUtil::BuildCountStatement(0, nullptr, "", "quorvendal_addressbook",
                                                                     "user_id", "int", "=", std::to_string(kExportOwner));
  const auto tpExport = Clock::now();
  std::string strTotal;
  if (direct.Query(strExportCount, &strTotal) != 1) return false;
  long nRows = 0;
  for (int nStart = 0; nStart < std::atoi(strTotal.c_str()); nStart += 10) {
    const long nPage = direct.Query(CMySQLUtil::BuildLimitedQuery(strDownload, nStart, 10));
    if (nPage < 0) return false;
    nRows += nPage;
  }
  figures.m_dExportSec = Seconds(tpExport);
  return nRows == kExportRows;
}

// A CSV file as the bulk upload reads it.
std::string WriteUploadFile(const std::string& strPath) {
  std::ofstream out(strPath);
  out << "name,street,city,phone,email,company,notes\n";
  for (int i = 0; i < kUploadRows; ++i) {
    out << "Person " << i << ",\"" << i << " Main Street, Flat 2\",Lyon,+33 6 12 34 " << (i % 100) << ",u" << i
        << "@example.org,Corvid Works,\"A note with \"\"quotes\"\"\"\n";
  }
  return strPath;
}

// One-row inserts of address-book records as the client's Add sends them; microseconds each.
double MeasureInserts(CDirect& direct, const std::string& strDatabase, int nFirst) {
  if (!direct.Run("USE " + strDatabase)) return -1;
  std::vector<double> vecUs;
  for (int i = 0; i < kInsertRows; ++i) {
    AddressRecord record;
    record.CLSID = CPlatformGuid::NewGuidText();
    record.user_id = kPageOwner;
    record.firstName = "Inserted" + std::to_string(nFirst + i);
    record.lastName = "Row" + std::to_string((nFirst + i) * 7919 % 100000);
    record.city = "Lyon";
    record.company = "Corvid Works";
    record.birthday = "1980-05-17 00:00:00";
    const std::string strSql = CAutoCode_User::BuildInsertStatement(record);
    const auto tpStart = Clock::now();
    if (!direct.Run(strSql)) return -1;
    vecUs.push_back(Seconds(tpStart) * 1e6);
  }
  return Median(vecUs);
}

// One record's further values written as the client and CardDAV write them (a phone, an
// e-mail address and a property the search leaves out, to a record that had none), with the
// search text's triggers and without them, in alternating rounds; microseconds each (p50).
bool MeasureDetailsWrites(CDirect& direct, double& dWith, double& dWithout) {
  constexpr int kRounds = 8, kPerRound = 250;
  if (!direct.Run("USE corvinadex")) return false;
  std::vector<double> vecWith, vecWithout;
  for (int nRound = 0; nRound < kRounds; ++nRound) {
    const bool bTriggers = nRound % 2 == 0;
    for (const std::string& strName : CSchema::DetailsSearchTriggerNames())
      if (!direct.Run("DROP TRIGGER IF EXISTS " + strName)) return false;
    if (bTriggers)
      for (const std::string& strTrigger : CSchema::DetailsSearchTriggerSql())
        if (!direct.Run(strTrigger)) return false;
    for (int i = 0; i < kPerRound; ++i) {
      AddressRecord record;
      record.CLSID = CPlatformGuid::NewGuidText();
      record.user_id = kPageOwner;
      record.firstName = "Detailed" + std::to_string(nRound * kPerRound + i);
      if (!direct.Run(CAutoCode_User::BuildInsertStatement(record))) return false;
      const CRecordDetails details = {{"TEL", "TYPE=home", "+49 30 " + std::to_string(1000000 + i)},
                                      {"EMAIL", "TYPE=home", record.firstName + "@example.net"},
                                      {"X-CUSTOM-ID", "", "c-" + std::to_string(i)}};
      const std::string strSql = CRecordDetailsSql::BuildWriteStatement(kPageOwner, record.CLSID, details);
      const auto tpStart = Clock::now();
      if (!direct.Run(strSql)) return false;
      (bTriggers ? vecWith : vecWithout).push_back(Seconds(tpStart) * 1e6);
    }
  }
  // The gateway's schema as it was.
  for (const std::string& strName : CSchema::DetailsSearchTriggerNames())
    if (!direct.Run("DROP TRIGGER IF EXISTS " + strName)) return false;
  for (const std::string& strTrigger : CSchema::DetailsSearchTriggerSql())
    if (!direct.Run(strTrigger)) return false;
  dWith = Median(vecWith);
  dWithout = Median(vecWithout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
#ifndef __OPTIMIZE__
  std::printf("note: built without optimisation; configure with -DCMAKE_BUILD_TYPE=Release for figures\n");
#endif
  const long nRows = argc > 1 ? std::max<long>(kPageOwnerRows + kExportRows + 1000, std::atol(argv[1])) : 1000000;
  CTestAppFolder app;
  const std::string strDataDir = app / "db";

  // ---- The C API on the private server: seed both layouts, measure today's ----
  CDirectFigures earlier;
  CDirectFigures current;
  double dUploadDirect = 0;
  double dInsertEarlier = 0, dInsertCurrent = 0, dInsertBare = 0;
  double dCountBare = 0, dFirstPageBare = 0;
  double dInsertNoSearch = 0;
  double dDetailsSeedSec = 0, dDetailsFillSec = 0;
  unsigned long long nDetailsFilled = 0;
  double dDetailsWriteWith = 0, dDetailsWriteWithout = 0;
  constexpr std::size_t kSearchCount = sizeof kSearches / sizeof *kSearches;
  double aSearchPlainMs[kSearchCount] = {};
  double aSearchMs[kSearchCount] = {};
  double aSearchMaxMs[kSearchCount] = {};
  std::uint32_t aSearchMatches[kSearchCount] = {};
  std::vector<std::string> vecUploadSql;
  const std::string strUploadFile = WriteUploadFile(app / "upload.csv");
  {
    CServerConfig config;
    config.m_strDataDir = strDataDir;
    config.m_strBufferPool = kBufferPool;
    CDbEngine engine;
    std::string strError;
    if (!engine.Start(config, strError)) {
      std::fprintf(stderr, "%s\n", strError.c_str());
      return 1;
    }
    CDbConnection setup(engine.SetupSettings());
    CDbError error;
    if (!setup.Open(error, false) || !CSchema::Ensure(setup, config.m_strDbName, true, strError)) {
      std::fprintf(stderr, "schema: %s %s\n", error.m_strMessage.c_str(), strError.c_str());
      return 1;
    }
    CDirect direct;
    if (!direct.Open(engine.SetupSettings()) || !direct.Run("USE corvinadex")) return 1;
    auto tpSeed = Clock::now();
    // Filled without its secondary indexes, which are then built in one sorted pass each; the
    // further values' table (whose key refers to CLSID's) comes back after them.
    if (!direct.Run("DROP TABLE quorvendal_addressbook_details")) return 1;
    if (!direct.Run("ALTER TABLE quorvendal_addressbook DROP KEY uq_addressbook_clsid, DROP KEY "
                    "idx_addressbook_user_lastName, DROP KEY idx_addressbook_user_firstName, DROP KEY "
                    "idx_addressbook_user_city, DROP KEY idx_addressbook_user_company, DROP KEY "
                    "idx_addressbook_user_search"))
      return 1;
    for (const std::string& strSql : SeedStatements(nRows)) {
      if (!direct.Run(strSql)) return 1;
    }
    if (!direct.Run("ALTER TABLE quorvendal_addressbook ADD UNIQUE KEY uq_addressbook_clsid (CLSID), ADD KEY "
                    "idx_addressbook_user_lastName (user_id, lastName, firstName), ADD KEY "
                    "idx_addressbook_user_firstName (user_id, firstName), ADD KEY idx_addressbook_user_city "
                    "(user_id, city), ADD KEY idx_addressbook_user_company (user_id, company), ADD KEY "
                    "idx_addressbook_user_search (user_id, search_cut, search_key)"))
      return 1;
    std::printf("seeded %ld rows in the layout by owner in %.1f s\n", nRows, Seconds(tpSeed));
    // The further values' table and the triggers that keep their search text, as the gateway
    // makes them; owner 7's further values written through them, 500 records a statement.
    if (!CSchema::Ensure(setup, config.m_strDbName, true, strError)) {
      std::fprintf(stderr, "schema: %s\n", strError.c_str());
      return 1;
    }
    {
      std::vector<std::vector<std::string>> vecOwned;
      if (!direct.Rows("SELECT CLSID, SUBSTRING(firstName, 6) FROM quorvendal_addressbook WHERE user_id = " +
                           std::to_string(kPageOwner),
                       vecOwned))
        return 1;
      const auto tpDetails = Clock::now();
      std::string strSql;
      for (std::size_t i = 0; i < vecOwned.size(); ++i) {
        strSql += (strSql.empty() ? "INSERT INTO quorvendal_addressbook_details (CLSID, user_id, detail_no, prop_name, "
                                    "prop_params, prop_value) VALUES "
                                  : ",") +
                  DetailRows(vecOwned[i][0], std::atol(vecOwned[i][1].c_str()));
        if (i % 500 == 499 || i + 1 == vecOwned.size()) {
          if (!direct.Run(strSql)) return 1;
          strSql.clear();
        }
      }
      dDetailsSeedSec = Seconds(tpDetails);
      // As a data folder of the version before has it: no text yet.
      if (!direct.Run("UPDATE quorvendal_addressbook SET details_search = NULL WHERE user_id = " +
                      std::to_string(kPageOwner)))
        return 1;
      const auto tpFill = Clock::now();
      if (!direct.Run(CSchema::DetailsSearchFillSql())) return 1;
      dDetailsFillSec = Seconds(tpFill);
      nDetailsFilled = direct.Affected();
      std::printf("owner %d's further values written through the search text's triggers in %.1f s; their text made "
                  "anew for %llu records in %.1f s\n",
                  kPageOwner, dDetailsSeedSec, nDetailsFilled, dDetailsFillSec);
    }
    tpSeed = Clock::now();
    if (!direct.Run("CREATE DATABASE earlier") || !direct.Run("USE earlier") || !direct.Run(EarlierDdl()) ||
        !direct.Run("INSERT INTO quorvendal_addressbook SELECT * FROM corvinadex.quorvendal_addressbook ORDER BY CLSID"))
      return 1;
    // The layout by owner without the sort indexes, for their cost.
    if (!direct.Run("CREATE DATABASE bare") || !direct.Run("USE bare") ||
        !direct.Run("CREATE TABLE quorvendal_addressbook LIKE corvinadex.quorvendal_addressbook") ||
        !direct.Run("ALTER TABLE quorvendal_addressbook DROP KEY idx_addressbook_user_lastName, DROP KEY "
                    "idx_addressbook_user_firstName, DROP KEY idx_addressbook_user_city, DROP KEY "
                    "idx_addressbook_user_company") ||
        !direct.Run("INSERT INTO quorvendal_addressbook SELECT * FROM corvinadex.quorvendal_addressbook"))
      return 1;
    // The layout by owner without the search index, for its cost and for the search without it.
    if (!direct.Run("CREATE DATABASE nosearch") || !direct.Run("USE nosearch") ||
        !direct.Run("CREATE TABLE quorvendal_addressbook LIKE corvinadex.quorvendal_addressbook") ||
        !direct.Run("ALTER TABLE quorvendal_addressbook DROP KEY idx_addressbook_user_search, DROP COLUMN "
                    "search_key, DROP COLUMN search_cut") ||
        !direct.Run("INSERT INTO quorvendal_addressbook SELECT * FROM corvinadex.quorvendal_addressbook"))
      return 1;
    std::printf("copied them into today's layout, into the layout by owner without sort indexes and without the "
                "search index in %.1f s\n",
                Seconds(tpSeed));
    for (const char* pszDb : {"corvinadex", "earlier", "bare", "nosearch"}) {
      if (!direct.Run(std::string("ANALYZE TABLE ") + pszDb + ".quorvendal_addressbook")) return 1;
    }
    if (!direct.Run("ANALYZE TABLE corvinadex.quorvendal_addressbook_details")) return 1;

    // The search without its index: the rows themselves, page and count, as the client sends
    // them to a schema that has none.
    if (!direct.Run("USE nosearch")) return 1;
    for (std::size_t c = 0; c < sizeof kSearches / sizeof *kSearches; ++c) {
      const CContactQuery query = SearchQuery(kSearches[c].m_pszText);
      const ColumnMap columns = ShownColumns();
      const std::string strPage = query.PageStatement(columns, CContactQuery::EShape::Plain, false);
      const std::string strCount = query.CountStatement(CContactQuery::EShape::Plain);
      std::vector<double> vecMs;
      for (int i = 0; i < 13; ++i) {
        const auto tpStart = Clock::now();
        if (direct.Query(strPage) < 0 || direct.Query(strCount) != 1) return 1;
        if (i >= 2) vecMs.push_back(Seconds(tpStart) * 1000);
      }
      aSearchPlainMs[c] = Median(vecMs);
    }
    if (!direct.Run("USE earlier") || !MeasureDirect(direct, earlier)) return 1;
    if (!direct.Run("USE corvinadex") || !MeasureDirect(direct, current)) return 1;
    {
      CDirectFigures bare;
      if (!direct.Run("USE bare") || !MeasureDirect(direct, bare)) return 1;
      dCountBare = bare.m_dCountMs;
      dFirstPageBare = bare.m_dFirstPageMs;
    }

    // The bulk upload's statements, made by the client's own builders.
    CsvRows rows = CCsvReader::Read(strUploadFile, ",");
    ColumnPairList header;
    for (const std::string& strField : rows[0]) header.emplace_back(strField, strField);
    if (!direct.Run("USE corvinadex") || !direct.Run(CMySQLUtil::BuildCreateTableStatement(header, "upload direct")))
      return 1;
    const auto tpUpload = Clock::now();
    for (std::size_t r = 1; r < rows.size(); ++r) {
      if (!direct.Run(CMySQLUtil::BuildCsvInsertStatement(nullptr, header, rows[r], "upload direct", true,
                                                          CPlatformGuid::NewGuidText())))
        return 1;
    }
    dUploadDirect = kUploadRows / Seconds(tpUpload);
  }

  // ---- The gateway on the layout by owner, with the client's own objects ----
  CGatewayProcess::Options options;
  options.m_strDataDir = strDataDir;
  options.m_vecExtraArgs = {"--buffer-pool", kBufferPool, "--log-level", "warning"};
  options.m_nStopGraceSec = 120;
  CGatewayProcess gateway(options);
  std::string strError;
  if (!gateway.Start(strError)) {
    std::fprintf(stderr, "gateway: %s\n", strError.c_str());
    return 1;
  }
  app.WriteClientConfig(gateway.BaseUrl(), "600");
  CAutoCode_User records;
  ColumnDescriptionList descriptions;
  if (!records.GetColumnDescriptions(&descriptions) || descriptions.empty()) {
    std::fprintf(stderr, "the record layer has no column descriptions (gateway unreachable?)\n");
    return 1;
  }
  const std::string strOwner = "user_id";
  auto fnPage = [&](int nFirstRow) {
    ColumnMap columns = ShownColumns();
    PageRows page;
    const auto tpStart = Clock::now();
    records.QueryPage(nFirstRow, kPageRows, &columns, &page, 1, &strOwner, std::to_string(kPageOwner),
                      "quorvendal_addressbook", "", "", "", "lastName", "ASC");
    return page.size() == static_cast<std::size_t>(kPageRows) ? Seconds(tpStart) * 1000 : -1.0;
  };
  std::vector<double> vecFirst, vecDeep, vecCount;
  for (int i = 0; i < 60; ++i) {
    const double dMs = fnPage(0);
    if (dMs < 0) return 1;
    if (i >= 10) vecFirst.push_back(dMs);
  }
  for (int i = 0; i < 12; ++i) {
    const double dMs = fnPage(kDeepOffset);
    if (dMs < 0) return 1;
    if (i >= 2) vecDeep.push_back(dMs);
  }
  for (int i = 0; i < 22; ++i) {
    const auto tpStart = Clock::now();
    if (records.CountMatchingRows(1, &strOwner, std::to_string(kPageOwner), "quorvendal_addressbook", "", "", "", "") !=
        static_cast<std::uint32_t>(kPageOwnerRows))
      return 1;
    if (i >= 2) vecCount.push_back(Seconds(tpStart) * 1000);
  }
  // The search as the window sends it: page and count of the matches, through the gateway.
  for (std::size_t c = 0; c < kSearchCount; ++c) {
    const CContactQuery query = SearchQuery(kSearches[c].m_pszText);
    const ColumnMap columns = ShownColumns();
    std::vector<double> vecMs;
    for (int i = 0; i < 25; ++i) {
      PageRows page;
      std::uint32_t nTotal = 0;
      const auto tpStart = Clock::now();
      if (!records.QueryContacts(query, columns, page, nTotal, strError)) {
        std::fprintf(stderr, "search '%s': %s\n", kSearches[c].m_pszText, strError.c_str());
        return 1;
      }
      if (i >= 5) vecMs.push_back(Seconds(tpStart) * 1000);
      aSearchMatches[c] = nTotal;
    }
    aSearchMs[c] = Median(vecMs);
    aSearchMaxMs[c] = *std::max_element(vecMs.begin(), vecMs.end());
    if (!records.UsesSearchIndex()) {
      std::fprintf(stderr, "the searches did not use the search index\n");
      return 1;
    }
  }
  ColumnValueList exportColumns = ExportColumns();
  CsvLineList lines;
  const auto tpExport = Clock::now();
  const bool bDownloaded = records.FindAllRecordsCSVInt(kExportOwner, exportColumns, lines, 10, "user_id", "=", ",");
  const double dExportSec = Seconds(tpExport);
  std::string strStatus;
  while (records.NextDownloadStatus(strStatus)) {
  }
  if (!bDownloaded || lines.size() != static_cast<std::size_t>(kExportRows)) {
    std::fprintf(stderr, "the Export gave %zu rows (%s)\n", lines.size(), records.LastDownloadError().c_str());
    return 1;
  }
  // The same statements posted straight, as the client's bodies, over one keep-alive
  // connection: the gateway's share of the Export without the client objects' own.
  double dExportPostedSec = 0;
  {
    CBenchHttpClient http(gateway.Port());
    const std::string strDownload = CAutoCode_User::BuildDownloadStatement(exportColumns, kExportOwner, "user_id", "=");
    const auto tpPosted = Clock::now();
    auto fnPost = [&](const char* pszKind, const std::string& strSql) {
      std::string strAnswer;
      return http.Exchange(CBenchHttpClient::Post("//api//example//jsondata",
                                                  CMySQLUtil::BuildCommandBody(pszKind, strSql)),
                           strAnswer, 60000) == 200;
    };
    if (!fnPost("COUNT", CMySQLUtil::BuildCountStatement(0, nullptr, "", "quorvendal_addressbook", "user_id", "int", "=",
                                                         std::to_string(kExportOwner))))
      return 1;
    for (int nStart = 0; nStart < kExportRows; nStart += 10) {
      if (!fnPost("QUERY", CMySQLUtil::BuildLimitedQuery(strDownload, nStart, 10))) return 1;
    }
    dExportPostedSec = Seconds(tpPosted);
  }
  // The bulk upload through the client's upload worker.
  const auto tpUpload = Clock::now();
  if (!records.StartExport(",", "upload gateway", strUploadFile)) return 1;
  while (records.IsUploadRunning()) {
    while (records.NextExportStatus(strStatus)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double dUploadGateway = kUploadRows / Seconds(tpUpload);
  if (records.CountMatchingRows(0, nullptr, "", "`upload gateway`", "", "", "", "") !=
      static_cast<std::uint32_t>(kUploadRows)) {
    std::fprintf(stderr, "the bulk upload did not store every row\n");
    return 1;
  }

  // The statements of the same upload posted straight.
  double dUploadPosted = 0;
  {
    CBenchHttpClient http(gateway.Port());
    CsvRows rows = CCsvReader::Read(strUploadFile, ",");
    ColumnPairList header;
    for (const std::string& strField : rows[0]) header.emplace_back(strField, strField);
    auto fnInsert = [&](const std::string& strSql) {
      std::string strAnswer;
      return http.Exchange(CBenchHttpClient::Post("//api//example//jsondata",
                                                  CMySQLUtil::BuildCommandBody("INSERT", strSql)),
                           strAnswer, 60000) == 200;
    };
    if (!fnInsert(CMySQLUtil::BuildCreateTableStatement(header, "upload posted"))) return 1;
    const auto tpPosted = Clock::now();
    for (std::size_t r = 1; r < rows.size(); ++r) {
      if (!fnInsert(CMySQLUtil::BuildCsvInsertStatement(nullptr, header, rows[r], "upload posted", true,
                                                        CPlatformGuid::NewGuidText())))
        return 1;
    }
    dUploadPosted = kUploadRows / Seconds(tpPosted);
  }
  gateway.Stop();

  // ---- One-row inserts into the seeded tables, after the page figures ----
  {
    CServerConfig config;
    config.m_strDataDir = strDataDir;
    config.m_strBufferPool = kBufferPool;
    CDbEngine engine;
    if (!engine.Start(config, strError)) {
      std::fprintf(stderr, "%s\n", strError.c_str());
      return 1;
    }
    CDirect direct;
    if (!direct.Open(engine.SetupSettings())) return 1;
    dInsertEarlier = MeasureInserts(direct, "earlier", 0);
    dInsertCurrent = MeasureInserts(direct, "corvinadex", kInsertRows);
    dInsertBare = MeasureInserts(direct, "bare", 2 * kInsertRows);
    dInsertNoSearch = MeasureInserts(direct, "nosearch", 3 * kInsertRows);
    if (dInsertEarlier < 0 || dInsertCurrent < 0 || dInsertBare < 0 || dInsertNoSearch < 0) return 1;
    if (!MeasureDetailsWrites(direct, dDetailsWriteWith, dDetailsWriteWithout)) return 1;
  }

  const double dFirst = Median(vecFirst), dDeep = Median(vecDeep), dCount = Median(vecCount);
  std::printf("\n%ld rows; owner %d with %d rows, owner %d with %d; pages of %d sorted by lastName (p50)\n", nRows,
              kPageOwner, kPageOwnerRows, kExportOwner, kExportRows, kPageRows);
  std::printf("%-44s %16s %16s %16s\n", "", "gateway, by owner", "C API, by owner", "C API, today");
  std::printf("%-44s %13.2f ms %13.2f ms %13.2f ms\n", "sorted first page", dFirst, current.m_dFirstPageMs,
              earlier.m_dFirstPageMs);
  std::printf("%-44s %13.2f ms %13.2f ms %13.2f ms\n", "deep page (LIMIT 99000, 20)", dDeep, current.m_dDeepPageMs,
              earlier.m_dDeepPageMs);
  std::printf("%-44s %13.2f ms %13.2f ms %13.2f ms\n", "record count of the owner", dCount, current.m_dCountMs,
              earlier.m_dCountMs);
  std::printf("%-44s %14.2f s %14.2f s %14.2f s\n", "Export of 10,000 records (1,000 pages of 10)", dExportSec,
              current.m_dExportSec, earlier.m_dExportSec);
  std::printf("%-44s %14.2f s\n", "  the same statements posted straight", dExportPostedSec);
  std::printf("%-44s %10.0f rows/s %27.0f rows/s (new table)\n", "bulk upload, one INSERT per row", dUploadGateway,
              dUploadDirect);
  std::printf("%-44s %10.0f rows/s\n", "  the same statements posted straight", dUploadPosted);
  std::printf("one-row insert into the address book, C API: today %.0f us, by owner %.0f us, by owner without "
              "sort indexes %.0f us\n",
              dInsertEarlier, dInsertCurrent, dInsertBare);
  std::printf("without the sort indexes, C API: sorted first page %.2f ms, record count of the owner %.2f ms\n",
              dFirstPageBare, dCountBare);
  std::printf("one-row insert without the search index, C API: %.0f us (with it %.0f us)\n", dInsertNoSearch,
              dInsertCurrent);
  std::printf("one record's further values written (2 of 3 searched), C API: %.0f us with the search text's "
              "triggers, %.0f us without them\n",
              dDetailsWriteWith, dDetailsWriteWithout);
  std::printf("\nsearch as the user types, page of %d and count of owner %d's matches (p50; gateway also max)\n",
              kPageRows, kPageOwner);
  std::printf("%-56s %8s %22s %22s\n", "typed", "matches", "gateway, search index", "C API, columns themselves");
  bool bSearchMet = true;
  for (std::size_t c = 0; c < kSearchCount; ++c) {
    std::printf("%-56s %8u %11.2f ms (%5.1f) %19.2f ms\n",
                (std::string("\"") + kSearches[c].m_pszText + "\" " + kSearches[c].m_pszWhat).c_str(),
                aSearchMatches[c], aSearchMs[c], aSearchMaxMs[c], aSearchPlainMs[c]);
    bSearchMet = bSearchMet && aSearchMs[c] < 100;
  }
  std::printf("target: a search under 100 ms at the gateway (%s)\n", bSearchMet ? "met" : "not met");
  std::printf("targets: sorted first page under 5 ms (%s), Export under 3 s (%s)\n", dFirst < 5 ? "met" : "not met",
              dExportSec < 3 ? "met" : "not met");

  Figure("sorted first page p50, gateway by owner", dFirst, "ms", "< 5");
  Figure("sorted first page p50, C API today's layout", earlier.m_dFirstPageMs, "ms");
  Figure("sorted first page p50, C API by owner", current.m_dFirstPageMs, "ms");
  Figure("deep page p50, gateway by owner", dDeep, "ms");
  Figure("deep page p50, C API today's layout", earlier.m_dDeepPageMs, "ms");
  Figure("deep page p50, C API by owner", current.m_dDeepPageMs, "ms");
  Figure("owner count p50, gateway by owner", dCount, "ms");
  Figure("owner count p50, C API today's layout", earlier.m_dCountMs, "ms");
  Figure("owner count p50, C API by owner", current.m_dCountMs, "ms");
  Figure("owner count p50, C API by owner without sort indexes", dCountBare, "ms");
  Figure("sorted first page p50, C API by owner without sort indexes", dFirstPageBare, "ms");
  Figure("Export of 10,000 records, gateway by owner", dExportSec, "s", "< 3");
  Figure("Export of 10,000 records, its statements posted straight to the gateway", dExportPostedSec, "s");
  Figure("Export of 10,000 records, C API today's layout", earlier.m_dExportSec, "s");
  Figure("Export of 10,000 records, C API by owner", current.m_dExportSec, "s");
  Figure("bulk upload, gateway", dUploadGateway, "rows/s");
  Figure("bulk upload, its statements posted straight to the gateway", dUploadPosted, "rows/s");
  Figure("bulk upload, C API", dUploadDirect, "rows/s");
  Figure("one-row insert p50, C API today's layout", dInsertEarlier, "us");
  Figure("one-row insert p50, C API by owner", dInsertCurrent, "us");
  Figure("one-row insert p50, C API by owner without sort indexes", dInsertBare, "us");
  Figure("one-row insert p50, C API by owner without the search index", dInsertNoSearch, "us");
  Figure("further values of owner 7 (414,286) written through the search text's triggers", dDetailsSeedSec, "s");
  Figure("search text of every record's further values made anew (start of an earlier data folder)", dDetailsFillSec,
         "s");
  Figure("one record's further values written p50, C API with the search text's triggers", dDetailsWriteWith, "us");
  Figure("one record's further values written p50, C API without them", dDetailsWriteWithout, "us");
  for (std::size_t c = 0; c < kSearchCount; ++c) {
    Figure(std::string("search p50, gateway with its index: ") + kSearches[c].m_pszWhat, aSearchMs[c], "ms", "< 100");
    Figure(std::string("search p50, C API without the index: ") + kSearches[c].m_pszWhat, aSearchPlainMs[c], "ms");
  }
  return 0;
}

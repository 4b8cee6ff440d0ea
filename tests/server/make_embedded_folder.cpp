// Makes a data folder as the gateway of the earlier version left it: the embedded database
// library started in <data-dir>/mariadb with that version's options, the address book in
// its earlier layout (clustered by CLSID, one index on user_id) holding the fixture records,
// a user and a table of a CSV import, then a clean shutdown. Prints "checksum N T" (the
// record count and FixtureChecksum of the records) on success.
//   cvx_make_embedded_folder DATA-DIR RECORDS
#include "CFixtureRecords.h"

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kEarlierAddressBook =
    "CREATE TABLE IF NOT EXISTS quorvendal_addressbook ("
    " CLSID varchar(64) NOT NULL, user_id int unsigned NOT NULL DEFAULT 0,"
    " gui_attribute bigint unsigned NOT NULL DEFAULT 0, firstName varchar(255) NOT NULL,"
    " lastName varchar(255) NULL DEFAULT '', street varchar(512) NULL DEFAULT '',"
    " postalCode varchar(255) NULL DEFAULT '', city varchar(512) NULL DEFAULT '',"
    " address varchar(511) NULL DEFAULT '', birthday datetime NULL DEFAULT NULL,"
    " mobile varchar(255) NULL DEFAULT '', email varchar(512) NULL DEFAULT '',"
    " company varchar(512) NULL DEFAULT '', comp_job_title varchar(512) NULL DEFAULT '',"
    " comp_street varchar(512) NULL DEFAULT '', comp_city varchar(512) NULL DEFAULT '',"
    " comp_postalcode varchar(255) NULL DEFAULT '', comp_country varchar(255) NULL DEFAULT '',"
    " comp_phone varchar(512) NULL DEFAULT '', comp_Mobile varchar(512) NULL DEFAULT '',"
    " comp_Email varchar(512) NULL DEFAULT '', comp_Web varchar(512) NULL DEFAULT '',"
    " comp_web_Login_ID varchar(255) NULL DEFAULT '', comp_web_LogPwd varchar(512) NULL DEFAULT '',"
    " Notes varchar(4500) NULL DEFAULT '', server_cfg_file varchar(2048) NULL DEFAULT '',"
    " user_image longblob NULL DEFAULT '',"
    " PRIMARY KEY (CLSID), KEY idx_addressbook_user_id (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci ROW_FORMAT=DYNAMIC";

const char* const kEarlierUsers =
    "CREATE TABLE IF NOT EXISTS quorvendal_users ("
    " CLSID varchar(64) NOT NULL, user_id int unsigned NOT NULL, gui_attribute bigint NOT NULL DEFAULT 0,"
    " username varchar(40) NOT NULL, password varchar(512) NULL DEFAULT '', email varchar(255) NULL DEFAULT '',"
    " mobnumber varchar(255) NULL DEFAULT '', gpsloc varchar(512) NULL DEFAULT '',"
    " User_reg_date varchar(39) NULL DEFAULT '', server_cfg_file varchar(2048) NULL DEFAULT '',"
    " PRIMARY KEY (CLSID), UNIQUE KEY uq_users_username (username), UNIQUE KEY uq_users_user_id (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci ROW_FORMAT=DYNAMIC";

bool Run(MYSQL* pMysql, const std::string& strSql) {
  if (mysql_real_query(pMysql, strSql.data(), static_cast<unsigned long>(strSql.size())) != 0) {
    std::fprintf(stderr, "%s\n  in: %.200s\n", mysql_error(pMysql), strSql.c_str());
    return false;
  }
  if (MYSQL_RES* pResult = mysql_store_result(pMysql)) mysql_free_result(pResult);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA-DIR RECORDS\n", argv[0]);
    return 2;
  }
  const std::string strBase = std::filesystem::absolute(argv[1]).lexically_normal().string();
  const int nRecords = std::atoi(argv[2]);
  for (const char* pszSub : {"/mariadb", "/secure-files", "/tmp"}) std::filesystem::create_directories(strBase + pszSub);
  // The options the earlier gateway started its embedded database with.
  std::vector<std::string> vecArgs = {
      "corvinadex-server", "--no-defaults", "--datadir=" + strBase + "/mariadb", "--tmpdir=" + strBase + "/tmp",
      "--log-error=" + strBase + "/mariadb.err", "--secure-file-priv=" + strBase + "/secure-files",
      "--local-infile=0", "--symbolic-links=0", "--skip-grant-tables", "--character-set-server=utf8mb4",
      "--collation-server=utf8mb4_unicode_ci",
      "--sql-mode=STRICT_TRANS_TABLES,STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION",
      "--max-allowed-packet=67108864", "--default-storage-engine=InnoDB", "--innodb-buffer-pool-size=64M",
      "--innodb-log-file-size=16M", "--innodb-flush-log-at-trx-commit=1", "--innodb-file-per-table=1",
      "--innodb-doublewrite=1"};
  std::vector<char*> vecArgv;
  for (std::string& strArg : vecArgs) vecArgv.push_back(&strArg[0]);
  vecArgv.push_back(nullptr);
  static char szGroup[] = "corvinadex_embedded";
  static char* apszGroups[] = {szGroup, nullptr};
  if (mysql_library_init(static_cast<int>(vecArgs.size()), vecArgv.data(), apszGroups) != 0) {
    std::fprintf(stderr, "the embedded database did not start (see %s/mariadb.err)\n", strBase.c_str());
    return 1;
  }
  int nExit = 1;
  MYSQL* pMysql = mysql_init(nullptr);
  mysql_options(pMysql, MYSQL_OPT_USE_EMBEDDED_CONNECTION, nullptr);
  mysql_options(pMysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (mysql_real_connect(pMysql, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0) &&
      Run(pMysql, "CREATE DATABASE IF NOT EXISTS corvinadex CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci") &&
      Run(pMysql, "USE corvinadex") && Run(pMysql, kEarlierAddressBook) && Run(pMysql, kEarlierUsers) &&
      Run(pMysql, "INSERT INTO quorvendal_users (CLSID, user_id, username, password) VALUES ('u-1', 1, 'alice', 'h')") &&
      Run(pMysql, "CREATE TABLE `people csv` (`name` varchar(255), `age` int)") &&
      Run(pMysql, "INSERT INTO `people csv` VALUES ('x', 3), ('y', 4)")) {
    bool bOk = true;
    for (int i = 0; bOk && i < nRecords; i += 500) bOk = Run(pMysql, FixtureInsert(i, std::min(500, nRecords - i)));
    const std::string strChecksum = FixtureChecksum();
    if (bOk && mysql_query(pMysql, strChecksum.c_str()) == 0) {
      MYSQL_RES* pResult = mysql_store_result(pMysql);
      MYSQL_ROW row = pResult ? mysql_fetch_row(pResult) : nullptr;
      if (row) {
        std::printf("checksum %s %s\n", row[0], row[1] ? row[1] : "0");
        nExit = 0;
      }
      if (pResult) mysql_free_result(pResult);
    }
  } else {
    std::fprintf(stderr, "%s\n", mysql_error(pMysql));
  }
  mysql_close(pMysql);
  mysql_library_end();
  return nExit;
}

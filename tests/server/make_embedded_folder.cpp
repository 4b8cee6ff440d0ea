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

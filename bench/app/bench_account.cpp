// Prepares the start-up benchmark's account in an application folder whose AppConfig.ini
// already points at a gateway: stores an account (its password, read from the first line
// of standard input, as a CPasswordHash value through the users table), writes the
// [ACCOUNT] entry the login dialog reads, and gives the account some contacts so the main
// window's first page has rows. Prints the account's user id.
// Usage: bench_account --home DIR --user NAME [--contacts N]  < password
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "../../foundation/CAppFolder.h"
#include "../../foundation/CConfigStore.h"
#include "../../platform/CPlatformGuid.h"
#include "../../records/CUserAccountTable.h"

int main(int argc, char** argv) {
    std::string home, user;
    int contacts = 40;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--home") home = argv[i + 1];
        else if (key == "--user") user = argv[i + 1];
        else if (key == "--contacts") contacts = std::atoi(argv[i + 1]);
    }
    std::string password;
    std::getline(std::cin, password);
    if (home.empty() || user.empty() || password.empty()) {
        std::fprintf(stderr, "usage: bench_account --home DIR --user NAME [--contacts N] < password\n");
        return 2;
    }
    CAppFolder::SetOverride(home);

    CUserAccountTable accounts;
    UserRecord account;
    account.CLSID = CPlatformGuid::NewGuidText();
    account.user_id = 4242;
    account.username = user;
    account.password = password;
    account.email = user + "@example.org";
    account.server_cfg_file = "quorvendal_addressbook";
    account.User_reg_date = "2026-01-01 00:00:00";
    UserRecordMap stored;
    if (!accounts.InsertUser(account) || !accounts.FindUsers("CLSID", account.CLSID, "=", &stored) ||
        stored.empty()) {
        std::fprintf(stderr, "bench_account: the account could not be stored\n");
        return 1;
    }
    WriteIniValue(CConfigStore::AppConfigPath(), "ACCOUNT", "CLSID", account.CLSID);

    const std::string owner = std::to_string(CAppFolder::UserIdNumber(account.user_id));
    std::string sql = "INSERT INTO quorvendal_addressbook(CLSID, user_id, firstName, lastName, city, email, mobile) VALUES";
    for (int i = 0; i < contacts; ++i) {
        const std::string n = std::to_string(i);
        sql += std::string(i ? "," : "") + "('" + CPlatformGuid::NewGuidText() + "'," + owner + ",'Contact" + n +
               "','Bench" + n + "','Lyon','c" + n + "@example.org','+33 6 00 00 " + n + "')";
    }
    std::string reply;
    if (contacts > 0 && !accounts.ExecuteInsert(sql, reply)) {
        std::fprintf(stderr, "bench_account: the contacts could not be stored: %s\n", reply.c_str());
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(account.user_id));
    return 0;
}

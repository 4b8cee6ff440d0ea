// The user accounts table quorvendal_users: the one shared object through which the login
// and registration dialog looks accounts up and inserts new ones. Passwords are stored as
// CPasswordHash values; check an entered password with CPasswordHash::Verify against the
// `password` a lookup returns. Used from the GUI thread; made on first use, never destroyed.
#pragma once
#include <string>

#include "../dbremote/CMySQLUtil.h"
#include "UserRecord.h"

class CUserAccountTable : public CMySQLUtil {
public:
    static constexpr const char* kTableName = "quorvendal_users";

    // The shared object (fetches the table's column descriptions when first made).
    static CUserAccountTable& GetInstance();

    // " SELECT * FROM quorvendal_users where  <col>    <op>'<value>'; ".
    static std::string BuildFindStatement(const std::string& column, const std::string& value,
                                          const std::string& comparison);
    // The insert with `record.password` written as it stands (InsertUser passes the hash).
    static std::string BuildInsertStatement(const UserRecord& record);
    // " UPDATE quorvendal_users SET password='<stored>' WHERE CLSID='<clsid>' AND
    // password='<old>'; ": replaces the stored password only while it is still `old`.
    static std::string BuildPasswordUpdateStatement(const std::string& clsid, const std::string& old,
                                                    const std::string& stored);

    // Looks accounts up by one condition. False when the reply is empty, `users` is null,
    // or the reply is malformed (accounts mapped before stay).
    bool FindUsers(const std::string& column, const std::string& value, const std::string& comparison,
                   UserRecordMap* users);
    // Inserts an account. Pass the password as entered: it is stored as its hash. False
    // when hashing fails (nothing sent) or the exchange fails; the server's verdict (for
    // example a duplicate name) is not read.
    bool InsertUser(const UserRecord& record);
    // Replaces the stored password `old` of the account `clsid` by the hash of `password`
    // (pass it as entered). False when hashing fails (nothing sent) or the exchange fails.
    bool ReplacePassword(const std::string& clsid, const std::string& old, const std::string& password);

    // Tests may make private instances; the process uses GetInstance().
    CUserAccountTable();
    ~CUserAccountTable() override = default;
};

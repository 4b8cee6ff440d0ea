#include "CUserAccountTable.h"

#include <exception>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "CPasswordHash.h"
#include "CRecordMapping.h"

namespace pt = boost::property_tree;

CUserAccountTable::CUserAccountTable() {
    m_bHaveColumnDescriptions = true;
    GetFieldsInfo("quorvendal_users ", m_columnDescriptions);
}

CUserAccountTable& CUserAccountTable::GetInstance() {
    // Never destroyed: its worker must outlive every use until the process ends.
    static CUserAccountTable* instance = new CUserAccountTable();
    return *instance;
}

std::string CUserAccountTable::BuildFindStatement(const std::string& column, const std::string& value,
                                                  const std::string& comparison) {
    return std::string(" SELECT * FROM quorvendal_users") + " where  " + column + "    " + comparison + "'" +
           QuoteSqlText(value) + "'; ";
}

std::string CUserAccountTable::BuildInsertStatement(const UserRecord& record) {
    std::string sql = " INSERT INTO quorvendal_users( ";
    for (const char* name : {"CLSID", "user_id", "username", "password", "email", "mobnumber", "gpsloc",
                             "User_reg_date"}) {
        sql += name;
        sql += ", ";
    }
    sql += "server_cfg_file) ";
    sql += " values( ";
    sql += "'" + QuoteSqlText(record.CLSID) + "',";
    sql += std::to_string(static_cast<std::uint32_t>(record.user_id & 0xFFFFFFFFu)) + ",  ";
    for (const std::string* value : {&record.username, &record.password, &record.email, &record.mobnumber,
                                     &record.gpsloc, &record.User_reg_date}) {
        sql += "'" + QuoteSqlText(*value) + "',";
    }
    sql += "'" + QuoteSqlText(record.server_cfg_file) + "') ";
    return sql;
}

bool CUserAccountTable::FindUsers(const std::string& column, const std::string& value,
                                  const std::string& comparison, UserRecordMap* users) {
    std::string reply = ExecuteQuery(BuildFindStatement(column, value, comparison), 0, 0);
    if (reply.empty() || users == nullptr) return false;
    try {
        std::istringstream in(reply);
        pt::ptree tree;
        pt::read_json(in, tree);
        long n = 0;
        for (const auto& child : tree.get_child("AUTOCODE")) {
            UserRecord record;
            if (!CRecordMapping::RowToUser(child.second, record)) return false;
            users->emplace(RowKey(++n), record);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string CUserAccountTable::BuildPasswordUpdateStatement(const std::string& clsid, const std::string& old,
                                                            const std::string& stored) {
    return " UPDATE quorvendal_users SET password='" + QuoteSqlText(stored) + "' WHERE CLSID='" +
           QuoteSqlText(clsid) + "' AND password='" + QuoteSqlText(old) + "'; ";
}

bool CUserAccountTable::ReplacePassword(const std::string& clsid, const std::string& old,
                                        const std::string& password) {
    std::string stored;
    if (!CPasswordHash::Hash(password, stored)) return false;
    std::string reply;
    return ExecuteInsert(BuildPasswordUpdateStatement(clsid, old, stored), reply);
}

bool CUserAccountTable::InsertUser(const UserRecord& record) {
    UserRecord stored = record;
    if (!CPasswordHash::Hash(record.password, stored.password)) return false;
    std::string reply;
    return ExecuteInsert(BuildInsertStatement(stored), reply);
}

#include "CRecordDetailsSql.h"

#include <boost/property_tree/ptree.hpp>

#include "../dbremote/CMySQLUtil.h"

namespace {

std::string Quoted(const std::string& value) { return "'" + CMySQLUtil::QuoteSqlText(value) + "'"; }

std::string RecordCondition(std::uint32_t owner, const std::string& clsid) {
    return " where user_id = " + std::to_string(owner) + " and CLSID = " + Quoted(clsid);
}

}  // namespace

std::string CRecordDetailsSql::BuildSelectStatement(std::uint32_t owner, const std::vector<std::string>& clsids) {
    std::string sql = std::string(" SELECT CLSID, detail_no, prop_name, prop_params, prop_label, prop_value FROM ") +
                      kTableName + " where user_id = " + std::to_string(owner) + " and CLSID in (";
    for (std::size_t i = 0; i < clsids.size(); ++i) {
        if (i > 0) sql += ",";
        sql += Quoted(clsids[i]);
    }
    if (clsids.empty()) sql += "''";
    sql += ") order by CLSID, detail_no";
    return sql;
}

std::string CRecordDetailsSql::BuildSelectStatement(std::uint32_t owner) {
    return std::string(" SELECT CLSID, detail_no, prop_name, prop_params, prop_label, prop_value FROM ") + kTableName +
           " where user_id = " + std::to_string(owner) + " order by CLSID, detail_no";
}

std::string CRecordDetailsSql::BuildSelectStatement(std::uint32_t owner, const std::string& first,
                                                    const std::string& last) {
    return std::string(" SELECT CLSID, detail_no, prop_name, prop_params, prop_label, prop_value FROM ") + kTableName +
           " where user_id = " + std::to_string(owner) + " and CLSID between " + Quoted(first) + " and " +
           Quoted(last) + " order by CLSID, detail_no";
}

std::string CRecordDetailsSql::BuildWriteStatement(std::uint32_t owner, const std::string& clsid,
                                                   const CRecordDetails& details) {
    return BuildWriteStatement(owner, {{clsid, &details}});
}

std::string CRecordDetailsSql::BuildWriteStatement(
    std::uint32_t owner, const std::vector<std::pair<std::string, const CRecordDetails*>>& records) {
    std::string sql = std::string(" INSERT INTO ") + kTableName +
                      "(CLSID, user_id, detail_no, prop_name, prop_params, prop_label, prop_value) values";
    bool first = true;
    for (const auto& record : records) {
        const std::string key = Quoted(record.first) + "," + std::to_string(owner) + ",";
        for (std::size_t i = 0; i < record.second->size(); ++i) {
            const CRecordDetail& d = (*record.second)[i];
            sql += first ? "(" : ",(";
            first = false;
            sql += key + std::to_string(i + 1) + "," + Quoted(d.m_strName) + "," + Quoted(d.m_strParams) + "," +
                   Quoted(d.m_strLabel) + "," + Quoted(d.m_strValue) + ")";
        }
    }
    if (first) return std::string();
    sql += " on duplicate key update prop_name = VALUES(prop_name), prop_params = VALUES(prop_params),"
           " prop_label = VALUES(prop_label), prop_value = VALUES(prop_value)";
    return sql;
}

std::string CRecordDetailsSql::BuildTrimStatement(std::uint32_t owner, const std::string& clsid, std::size_t keep) {
    return std::string(" DELETE FROM ") + kTableName + RecordCondition(owner, clsid) +
           " and detail_no > " + std::to_string(keep);
}

bool CRecordDetailsSql::RowToDetail(const boost::property_tree::ptree& row, std::string& clsid,
                                    CRecordDetail& detail, std::string* error) {
    static const char* const kMembers[] = {"CLSID", "prop_name", "prop_params", "prop_label", "prop_value"};
    for (const char* member : kMembers) {
        if (!row.get_child_optional(member)) {
            if (error != nullptr) *error = std::string("a further value without ") + member;
            return false;
        }
    }
    clsid = row.get<std::string>("CLSID");
    detail.m_strName = row.get<std::string>("prop_name");
    detail.m_strParams = row.get<std::string>("prop_params");
    detail.m_strLabel = row.get<std::string>("prop_label");
    detail.m_strValue = row.get<std::string>("prop_value");
    return true;
}

// The statements of the records' further values (More details) in the table
// quorvendal_addressbook_details, and the reading of its reply rows. A record's values are
// rows numbered from 1 in their order (detail_no), under the record's owner number and
// CLSID; the table's foreign key deletes them with their record. Every value is quoted with
// CMySQLUtil::QuoteSqlText, the owner number written bare.
// Pure functions; safe on any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "CRecordDetail.h"

class CRecordDetailsSql {
public:
    static constexpr const char* kTableName = "quorvendal_addressbook_details";
    // Values one record can hold (detail_no is a smallint unsigned).
    static constexpr std::size_t kMaxDetails = 65535;

    // The values of the owner's records `clsids`, record by record in key order, each
    // record's values in their order:
    // " SELECT CLSID, detail_no, prop_name, prop_params, prop_label, prop_value FROM
    //   quorvendal_addressbook_details where user_id = 7 and CLSID in ('a','b') order by
    //   CLSID, detail_no".
    static std::string BuildSelectStatement(std::uint32_t owner, const std::vector<std::string>& clsids);
    // The values of all the owner's records, in the same order.
    static std::string BuildSelectStatement(std::uint32_t owner);
    // The values of the owner's records whose CLSIDs lie from `first` to `last` (in the
    // table's order), in the same order: a page of records in key order reads its values in
    // one range of the table's key.
    static std::string BuildSelectStatement(std::uint32_t owner, const std::string& first, const std::string& last);
    // Writes `details` as the record's values 1 .. n, replacing the rows of those numbers:
    // one INSERT ... ON DUPLICATE KEY UPDATE. Empty for an empty list (nothing to write).
    static std::string BuildWriteStatement(std::uint32_t owner, const std::string& clsid,
                                           const CRecordDetails& details);
    // The same for several records of the owner in one statement: (CLSID, values) each.
    static std::string BuildWriteStatement(std::uint32_t owner,
                                           const std::vector<std::pair<std::string, const CRecordDetails*>>& records);
    // Deletes the record's values after the first `keep` (all of them for 0).
    static std::string BuildTrimStatement(std::uint32_t owner, const std::string& clsid, std::size_t keep);

    // One reply row of the select: its CLSID and value. False with the reason in `error`
    // (when given) when a member is missing.
    static bool RowToDetail(const boost::property_tree::ptree& row, std::string& clsid, CRecordDetail& detail,
                            std::string* error = nullptr);
};

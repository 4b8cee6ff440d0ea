#include "CAutoCode_User.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <regex>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "../foundation/CCalendarDate.h"
#include "../foundation/CCodecs.h"
#include "../foundation/CConfigStore.h"
#include "../foundation/CFailureText.h"
#include "../foundation/CFileLogMsg.h"
#include "../platform/CPlatformTime.h"
#include "CRecordDetailsSql.h"
#include "CRecordDetailsText.h"
#include "CRecordMapping.h"

namespace pt = boost::property_tree;

namespace {

CFileLogMsg& Log() { return CFileLogMsg::GetInstance(); }

// The server's answer to a result over its bounds (the heading of its page).
bool IsTooLarge(const std::string& failure) { return failure.find("Result too large") != std::string::npos; }

// The 22 text columns that insert and update write, in their order.
struct CTextColumn {
    const char* m_pszName;
    std::string AddressRecord::*m_pField;
};
const CTextColumn kWrittenColumns[] = {
    {"firstName", &AddressRecord::firstName},
    {"lastName", &AddressRecord::lastName},
    {"street", &AddressRecord::street},
    {"postalCode", &AddressRecord::postalCode},
    {"city", &AddressRecord::city},
    {"address", &AddressRecord::address},
    {"birthday", &AddressRecord::birthday},
    {"mobile", &AddressRecord::mobile},
    {"email", &AddressRecord::email},
    {"company", &AddressRecord::company},
    {"comp_job_title", &AddressRecord::comp_job_title},
    {"comp_street", &AddressRecord::comp_street},
    {"comp_city", &AddressRecord::comp_city},
    {"comp_postalcode", &AddressRecord::comp_postalcode},
    {"comp_country", &AddressRecord::comp_country},
    {"comp_phone", &AddressRecord::comp_phone},
    {"comp_Mobile", &AddressRecord::comp_Mobile},
    {"comp_Email", &AddressRecord::comp_Email},
    {"comp_Web", &AddressRecord::comp_Web},
    {"comp_web_Login_ID", &AddressRecord::comp_web_Login_ID},
    {"comp_web_LogPwd", &AddressRecord::comp_web_LogPwd},
    {"Notes", &AddressRecord::Notes},
};

std::string PhotoText(const AddressRecord& record) {
    return record.user_image.empty() ? std::string() : CCodecs::Base64Encode(record.user_image);
}

std::uint32_t OwnerNumberOf(std::uint64_t userId) { return static_cast<std::uint32_t>(userId & 0xFFFFFFFFu); }

std::string OwnerNumber(std::uint64_t userId) { return std::to_string(OwnerNumberOf(userId)); }

// A written column's value as the statement carries it: quoted text, or NULL for an empty
// birthday (the date-time column takes no empty text; NULL says no birthday is known).
std::string SqlValue(const AddressRecord& record, const CTextColumn& column) {
    const std::string& value = record.*(column.m_pField);
    if (column.m_pField == &AddressRecord::birthday && value.empty()) return "NULL";
    return "'" + CMySQLUtil::QuoteSqlText(value) + "'";
}

}  // namespace

CAutoCode_User::CAutoCode_User() {
    m_bHaveColumnDescriptions = true;
    GetFieldsInfo("quorvendal_addressbook ", m_columnDescriptions);
}

// ---- Statements ----

std::string CAutoCode_User::BuildFindStatement(const std::string& column, const std::string& value,
                                               const std::string& comparison) {
    return std::string(" SELECT * FROM quorvendal_addressbook") + " where  " + column + "    " + comparison + "'" +
           QuoteSqlText(value) + "'; ";
}

std::string CAutoCode_User::BuildInsertStatement(const AddressRecord& record) {
    std::string sql = " INSERT INTO quorvendal_addressbook( ";
    sql += "CLSID, user_id, ";
    for (const CTextColumn& c : kWrittenColumns) {
        sql += c.m_pszName;
        sql += ", ";
    }
    sql += "user_image) ";
    sql += " values( ";
    sql += "'" + QuoteSqlText(record.CLSID) + "',";
    sql += OwnerNumber(record.user_id) + ",  ";
    for (const CTextColumn& c : kWrittenColumns) sql += SqlValue(record, c) + ",";
    sql += "'" + PhotoText(record) + "')";
    return sql;
}

std::string CAutoCode_User::BuildInsertStatement(const std::vector<const AddressRecord*>& records) {
    if (records.size() == 1) return BuildInsertStatement(*records[0]);
    std::string sql = " INSERT INTO quorvendal_addressbook( CLSID, user_id, ";
    for (const CTextColumn& c : kWrittenColumns) {
        sql += c.m_pszName;
        sql += ", ";
    }
    sql += "user_image)  values";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const AddressRecord& record = *records[i];
        sql += i == 0 ? "( " : ",( ";
        sql += "'" + QuoteSqlText(record.CLSID) + "'," + OwnerNumber(record.user_id) + ",  ";
        for (const CTextColumn& c : kWrittenColumns) sql += SqlValue(record, c) + ",";
        sql += "'" + PhotoText(record) + "')";
    }
    return sql;
}

std::string CAutoCode_User::BuildUpdateStatement(const AddressRecord& record, bool withWebPassword) {
    std::string sql = " update quorvendal_addressbook\tset   ";
    for (const CTextColumn& c : kWrittenColumns) {
        const bool hidden = !withWebPassword && c.m_pField == &AddressRecord::comp_web_LogPwd;
        sql += c.m_pszName;
        sql += "=";
        sql += hidden ? std::string("''") : SqlValue(record, c);
        sql += ",\t";
    }
    sql += "user_image='" + PhotoText(record) + "'";
    sql += " where clsid = '" + QuoteSqlText(record.CLSID) + "'";
    return sql;
}

std::string CAutoCode_User::BuildDeleteStatement(const std::string& clsid) {
    return std::string(" DELETE FROM quorvendal_addressbook ") + "  where  " + "CLSID" + "  = '" +
           QuoteSqlText(clsid) + "' ";
}

std::string CAutoCode_User::BuildDownloadStatement(const ColumnValueList& columns, std::int64_t number,
                                                   const std::string& conditionColumn,
                                                   const std::string& comparison) {
    std::string list;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) list += ",";
        list += columns[i].first;
    }
    char numberText[48];
    std::snprintf(numberText, sizeof numberText, " %ld ", static_cast<long>(number));
    return " SELECT " + list + " FROM quorvendal_addressbook" + " where  " + conditionColumn + "    " + comparison +
           " " + numberText + " ";
}

// ---- Record operations ----

bool CAutoCode_User::FindRecords(const std::string& column, const std::string& value,
                                 const std::string& comparison, RecordMap* records, std::string* error) {
    std::string reply;
    const std::string sql = BuildLimitedQuery(BuildFindStatement(column, value, comparison), 0, 0);
    if (!SendCommand("QUERY", sql, reply) || reply.empty()) {
        if (error != nullptr) *error = reply.empty() ? std::string("no answer from the server") : reply;
        return false;
    }
    if (records == nullptr) return false;
    pt::ptree tree;
    if (!ParseJson(reply, tree)) {
        if (error != nullptr) *error = "the server's answer could not be read";
        return false;
    }
    try {
        long n = 0;
        for (const auto& child : tree.get_child("AUTOCODE")) {
            AddressRecord record;
            std::string reason;
            if (!CRecordMapping::RowToRecord(child.second, record, &reason)) {
                if (error != nullptr) *error = reason;
                return false;
            }
            records->emplace(RowKey(++n), record);
        }
        return true;
    } catch (const std::exception&) {
        if (error != nullptr) *error = "the server's answer holds no records";
        return false;
    }
}

namespace {

// The month of a text that passed the pattern: its number, or the first three letters of
// its English name in any case.
int MonthNumber(const std::string& month) {
    if (!month.empty() && std::isdigit(static_cast<unsigned char>(month[0]))) return std::atoi(month.c_str());
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string prefix = month.substr(0, 3);
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int m = 0; m < 12; ++m)
        if (prefix == kMonths[m]) return m + 1;
    return 0;
}

// A birthday that passed IsValidDateTime with a month name ("1990-Jul-14 08:30:00") is sent
// with the month's number: the database's date-time column takes only numbers.
AddressRecord WithNumericMonth(const AddressRecord& record) {
    AddressRecord copy = record;
    const std::string& text = record.birthday;
    const std::size_t first = text.find('-');
    const std::size_t second = first == std::string::npos ? first : text.find('-', first + 1);
    if (second == std::string::npos || second - first - 1 < 3) return copy;
    const int month = MonthNumber(text.substr(first + 1, second - first - 1));
    if (month == 0) return copy;
    char number[8];
    std::snprintf(number, sizeof number, "%02d", month);
    copy.birthday = text.substr(0, first + 1) + number + text.substr(second);
    return copy;
}

}  // namespace

bool CAutoCode_User::InsertRecord(const AddressRecord& given, std::string* message) {
    if (!IsValidBirthday(given.birthday)) {
        if (message != nullptr) *message = kInvalidBirthday;
        return false;
    }
    const AddressRecord record = WithNumericMonth(given);
    std::string reply;
    bool ok = ExecuteInsert(BuildInsertStatement(record), reply);
    if (!reply.empty() && message != nullptr) *message = reply;
    return ok;
}

bool CAutoCode_User::InsertRecords(const std::vector<const AddressRecord*>& given, std::string* message) {
    if (given.empty()) return true;
    std::vector<AddressRecord> records;
    records.reserve(given.size());
    for (const AddressRecord* record : given) {
        if (!IsValidBirthday(record->birthday)) {
            if (message != nullptr) *message = kInvalidBirthday;
            return false;
        }
        records.push_back(WithNumericMonth(*record));
    }
    std::vector<const AddressRecord*> pointers;
    for (const AddressRecord& record : records) pointers.push_back(&record);
    std::string reply;
    const bool ok = ExecuteInsert(BuildInsertStatement(pointers), reply);
    if (!reply.empty() && message != nullptr) *message = reply;
    return ok;
}

bool CAutoCode_User::UpdateRecordString(const AddressRecord& given, std::string* message) {
    if (!IsValidBirthday(given.birthday)) {
        if (message != nullptr) *message = kInvalidBirthday;
        return false;
    }
    const AddressRecord record = WithNumericMonth(given);
    std::string reply;
    bool ok = ExecuteInsert(BuildUpdateStatement(record), reply);
    // The log never shows the web-site password.
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CAutoCode_User::UpdateRecordString:%s",
                     BuildUpdateStatement(record, false).c_str());
    if (!reply.empty()) {
        Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CAutoCode_User::UpdateRecordString:Err : %s", reply.c_str());
        if (message != nullptr) *message = reply;
    }
    return ok;
}

bool CAutoCode_User::DeleteRecord(const std::string& clsid, std::string* error) {
    // Without a key there is nothing to address.
    if (clsid.empty()) return true;
    std::string failure;
    if (!ExecuteDelete(BuildDeleteStatement(clsid), failure).empty()) return true;
    if (error != nullptr) *error = failure.empty() ? std::string("no answer from the server") : failure;
    return false;
}

bool CAutoCode_User::IsValidDateTime(const std::string& text) {
    if (text.empty()) return false;
    static const std::regex pattern(
        "^([0-9]{4})-((01|02|03|04|05|06|07|08|09|10|11|12|(?:J(anuary|u(ne|ly))|February|Ma(rch|y)|A(pril|ugust)|"
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)|(JANUARY|FEBRUARY|MARCH|APRIL|MAY|JUNE|JULY|AUGUST|"
        "SEPTEMBER|OCTOBER|NOVEMBER|DECEMBER)|(September|October|November|December)|(jan|feb|mar|apr|may|jun|jul|"
        "aug|sep|oct|nov|dec)|(JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV|DEC)))|(january|february|march|april|"
        "may|june|july|august|september|october|november|december))-([0-3][0-9])(\\s([0-1][0-9]|[2][0-3]):([0-5]["
        "0-9]):([0-5][0-9]))?$");
    if (!std::regex_match(text, pattern)) return false;
    // The pattern fixes the shape: "YYYY-<month>-DD", then the time or nothing.
    const std::size_t first = text.find('-');
    const std::size_t second = text.find('-', first + 1);
    const int year = std::atoi(text.substr(0, first).c_str());
    const int month = MonthNumber(text.substr(first + 1, second - first - 1));
    const int day = std::atoi(text.substr(second + 1, 2).c_str());
    return CCalendarDate::IsValid(year, month, day);
}

bool CAutoCode_User::IsValidBirthday(const std::string& text) {
    return text.empty() || IsValidDateTime(text);
}

std::string CAutoCode_User::CurrentDateTimeText() {
    CLocalTime now = CPlatformTime::Now();
    int hour12 = now.hour % 12 == 0 ? 12 : now.hour % 12;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, hour12,
                  now.minute, now.second);
    return buffer;
}

// ---- Forwarding ----

bool CAutoCode_User::QueryRecordPage(std::int32_t firstRow, std::uint16_t rowCount, ColumnMap* columns,
                                     PageRows* rows, std::uint8_t numericOwner, const std::string* ownerColumn,
                                     const std::string& ownerValue, const std::string& findField,
                                     const std::string& findOperator, const std::string& findValue,
                                     const std::string& sortField, const std::string& sortType) {
    return QueryPage(firstRow, rowCount, columns, rows, numericOwner, ownerColumn, ownerValue, kTableName,
                     findField, findOperator, findValue, sortField, sortType);
}

std::uint32_t CAutoCode_User::CountAllRecords() {
    return CountMatchingRows(0, nullptr, "", kTableName, "", "", "", "");
}

std::uint32_t CAutoCode_User::CountRecords(std::uint8_t numericOwner, const std::string* ownerColumn,
                                           const std::string& ownerValue, const std::string& findField,
                                           const std::string& findType, const std::string& findOperator,
                                           const std::string& findValue) {
    return CountMatchingRows(numericOwner, ownerColumn, ownerValue, kTableName, findField, findType, findOperator,
                             findValue);
}

bool CAutoCode_User::CountRecords(std::uint8_t numericOwner, const std::string* ownerColumn,
                                  const std::string& ownerValue, const std::string& findField,
                                  const std::string& findType, const std::string& findOperator,
                                  const std::string& findValue, std::uint32_t& count, std::string& error) {
    std::int32_t total = 0;
    if (!CountRows(BuildCountStatement(numericOwner, ownerColumn, ownerValue, kTableName, findField, findType,
                                       findOperator, findValue),
                   total, error))
        return false;
    count = total < 0 ? 0u : static_cast<std::uint32_t>(total);
    return true;
}

bool CAutoCode_User::CountAllRecords(std::uint32_t& count, std::string& error) {
    return CountRecords(0, nullptr, "", "", "", "", "", count, error);
}

namespace {

// A failure without an answer of the server, which a later try may not meet: it could not
// be reached, or its answer did not come in time.
bool IsNoAnswer(const std::string& failure) {
    return failure == CCurl_Util::kTimeoutText || failure.rfind(CCurl_Util::kUnreachablePrefix, 0) == 0;
}

}  // namespace

bool CAutoCode_User::FetchRecordPage(const std::string& sql, std::int32_t start, std::int32_t count,
                                     pt::ptree& rows, std::string& error) {
    const std::string query = BuildLimitedQuery(sql, start, count);
    std::string reply;
    bool sent = false;
    for (int attempt = 0; attempt < kPageTries && !sent; ++attempt) {
        reply.clear();
        sent = SendCommand("QUERY", query, reply);
        // The server's own refusal (a statement it rejects, an answer too large) stays the
        // same however often it is asked.
        if (!sent && !IsNoAnswer(reply)) break;
    }
    if (!sent) {
        error = reply.empty() ? std::string("no answer from the server") : reply;
        return false;
    }
    pt::ptree tree;
    if (!ParseJson(reply, tree)) {
        error = "the server's answer could not be read";
        return false;
    }
    const boost::optional<pt::ptree&> found = tree.get_child_optional("AUTOCODE");
    if (!found) {
        error = "the server's answer holds no records";
        return false;
    }
    rows.swap(*found);
    return true;
}

bool CAutoCode_User::AddCSVRecord(const ColumnPairList& columns, std::string* error,
                                  const std::vector<std::string>& fields) {
    return InsertCsvRow(&m_columnDescriptions, columns, error, fields, kTableName, false);
}

bool CAutoCode_User::AddCSVRecord(const ColumnPairList& columns, std::string* error, const std::string& valuesLine,
                                  const std::string& delimiter) {
    return InsertCsvRow(&m_columnDescriptions, columns, error, SplitText(valuesLine, delimiter), kTableName, false);
}

// ---- More details ----

bool CAutoCode_User::FindDetails(std::uint64_t owner, const std::string& clsid, CRecordDetails& details,
                                 std::string* error) {
    std::map<std::string, CRecordDetails> found;
    details.clear();
    if (!FindDetails(owner, std::vector<std::string>{clsid}, found, error)) return false;
    auto it = found.find(clsid);
    if (it != found.end()) details = std::move(it->second);
    return true;
}

bool CAutoCode_User::FindDetails(std::uint64_t owner, const std::vector<std::string>& clsids,
                                 std::map<std::string, CRecordDetails>& details, std::string* error) {
    details.clear();
    if (clsids.empty()) return true;
    return FetchDetails(CRecordDetailsSql::BuildSelectStatement(OwnerNumberOf(owner), clsids), details, error);
}

bool CAutoCode_User::FindDetails(std::uint64_t owner, std::map<std::string, CRecordDetails>& details,
                                 std::string* error) {
    details.clear();
    return FetchDetails(CRecordDetailsSql::BuildSelectStatement(OwnerNumberOf(owner)), details, error);
}

bool CAutoCode_User::FindDetailsInRange(std::uint64_t owner, const std::string& first, const std::string& last,
                                        std::map<std::string, CRecordDetails>& details, std::string* error) {
    details.clear();
    return FetchDetails(CRecordDetailsSql::BuildSelectStatement(OwnerNumberOf(owner), first, last), details, error);
}

bool CAutoCode_User::FetchDetails(const std::string& sql, std::map<std::string, CRecordDetails>& details,
                                  std::string* error) {
    std::int32_t start = 0;
    std::int32_t count = kDetailRowsPerQuery;
    for (;;) {
        pt::ptree rows;
        std::string failure;
        if (!FetchRecordPage(sql, start, count, rows, failure)) {
            // Values of a few hundred kilobytes each: ask for fewer at a time.
            if (IsTooLarge(failure) && count > 1) {
                count /= 2;
                continue;
            }
            details.clear();
            if (error != nullptr) *error = failure;
            return false;
        }
        std::int32_t received = 0;
        for (const auto& child : rows) {
            std::string key;
            CRecordDetail detail;
            std::string reason;
            if (!CRecordDetailsSql::RowToDetail(child.second, key, detail, &reason)) {
                details.clear();
                if (error != nullptr) *error = reason;
                return false;
            }
            details[key].push_back(std::move(detail));
            ++received;
        }
        if (received < count) return true;
        start += received;
    }
}

bool CAutoCode_User::WriteDetails(std::uint64_t owner, const std::string& clsid, const CRecordDetails& details,
                                  std::string* error, std::size_t storedBefore) {
    if (details.size() > CRecordDetailsSql::kMaxDetails) {
        if (error != nullptr)
            *error = "a record holds at most " + std::to_string(CRecordDetailsSql::kMaxDetails) + " further values";
        return false;
    }
    const std::uint32_t number = OwnerNumberOf(owner);
    std::string reply;
    // New values first, then the rows beyond them: a failure between the two leaves the old
    // tail rather than losing values.
    if (!details.empty() && !ExecuteInsert(CRecordDetailsSql::BuildWriteStatement(number, clsid, details), reply)) {
        if (error != nullptr) *error = reply.empty() ? std::string("no answer from the server") : reply;
        return false;
    }
    if (storedBefore != kUnknownCount && storedBefore <= details.size()) return true;
    std::string failure;
    if (ExecuteDelete(CRecordDetailsSql::BuildTrimStatement(number, clsid, details.size()), failure).empty()) {
        if (error != nullptr) *error = failure.empty() ? std::string("no answer from the server") : failure;
        return false;
    }
    return true;
}

bool CAutoCode_User::WriteNewDetails(std::uint64_t owner, const std::vector<const AddressRecord*>& records,
                                     std::string* error) {
    std::vector<std::pair<std::string, const CRecordDetails*>> written;
    for (const AddressRecord* record : records) {
        if (record->moreDetails.size() > CRecordDetailsSql::kMaxDetails) {
            if (error != nullptr)
                *error = "a record holds at most " + std::to_string(CRecordDetailsSql::kMaxDetails) + " further values";
            return false;
        }
        if (!record->moreDetails.empty()) written.emplace_back(record->CLSID, &record->moreDetails);
    }
    if (written.empty()) return true;
    std::string reply;
    if (ExecuteInsert(CRecordDetailsSql::BuildWriteStatement(OwnerNumberOf(owner), written), reply)) return true;
    if (error != nullptr) *error = reply.empty() ? std::string("no answer from the server") : reply;
    return false;
}

// ---- The whole book ----

bool CAutoCode_User::ReadOwnerRecords(std::uint32_t owner, std::vector<AddressRecord>& records, std::string& error) {
    std::string columns;
    for (const std::string& column : AddressRecord::ColumnNames()) {
        if (column == "user_image") continue;
        if (!columns.empty()) columns += ",";
        columns += column;
    }
    const std::string sql = " SELECT " + columns + " FROM quorvendal_addressbook where user_id = " +
                            std::to_string(owner) + " order by CLSID";
    records.clear();
    std::int32_t start = 0;
    std::int32_t count = kBookRowsPerQuery;
    for (;;) {
        pt::ptree rows;
        std::string failure;
        if (!FetchRecordPage(sql, start, count, rows, failure)) {
            if (failure.find("Result too large") != std::string::npos && count > 1) {
                count /= 2;
                continue;
            }
            error = CFailureText::OneLine(failure);
            return false;
        }
        std::int32_t received = 0;
        for (const auto& child : rows) {
            AddressRecord record;
            std::string reason;
            if (!CRecordMapping::RowToRecord(child.second, record, &reason)) {
                error = reason;
                return false;
            }
            records.push_back(std::move(record));
            ++received;
        }
        if (received < count) break;
        start += received;
    }
    std::map<std::string, CRecordDetails> details;
    if (!records.empty() && !FindDetails(owner, details, &error)) return false;
    for (AddressRecord& record : records) {
        const auto found = details.find(record.CLSID);
        if (found != details.end()) record.moreDetails = std::move(found->second);
    }
    return true;
}

// ---- The main window's list ----

CContactQuery::EShape CAutoCode_User::SearchShape() const {
    return m_bSearchIndex ? CContactQuery::EShape::Indexed : CContactQuery::EShape::Plain;
}

bool CAutoCode_User::DropSearchIndexOn(const std::string& error) {
    if (!m_bSearchIndex) return false;
    // The database names what it does not know: the index's columns or the index itself.
    // (details_search: an index of an earlier schema, without the further values.)
    for (const char* name : {"search_key", "search_cut", "idx_addressbook_user_search", "details_search"}) {
        if (error.find(name) != std::string::npos) {
            m_bSearchIndex = false;
            Log().LogMessage(CFileLogMsg::LEVEL_WARNING,
                             "CAutoCode_User::QueryContacts:no search index (%s); searches read the rows",
                             CFailureText::OneLine(error).c_str());
            return true;
        }
    }
    return false;
}

bool CAutoCode_User::FetchContactRows(const std::string& sql, PageRows& rows, std::uint32_t* total,
                                      std::string& error) {
    rows.clear();
    std::string reply;
    if (!SendCommand("QUERY", sql, reply)) {
        error = reply.empty() ? std::string("no answer from the server") : reply;
        return false;
    }
    pt::ptree tree;
    if (!ParseJson(reply, tree) || !tree.get_child_optional("AUTOCODE")) {
        error = "the server's answer could not be read";
        return false;
    }
    long n = 0;
    for (const auto& child : tree.get_child("AUTOCODE")) {
        std::string key;
        std::vector<std::string> values;
        for (const auto& member : child.second) {
            if (!member.second.empty()) {
                error = "the server's answer holds a value that is no text";
                rows.clear();
                return false;
            }
            std::string lower = member.first;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == "clsid") {
                char number[32];
                std::snprintf(number, sizeof number, "%08ld_", ++n);
                key = number + member.second.data();
            } else if (member.first == CContactQuery::kTotalMember) {
                if (total != nullptr) *total = static_cast<std::uint32_t>(std::strtoul(member.second.data().c_str(), nullptr, 10));
            } else {
                values.push_back(member.second.data());
            }
        }
        if (key.empty()) {
            error = "the server's answer holds a row without its key";
            rows.clear();
            return false;
        }
        rows.emplace(std::move(key), std::move(values));
    }
    return true;
}

bool CAutoCode_User::QueryContacts(const CContactQuery& query, const ColumnMap& columns, PageRows& rows,
                                   std::uint32_t& total, std::string& error) {
    for (;;) {
        const CContactQuery::EShape shape = SearchShape();
        if (query.HasSearch() && !query.HasFind() && shape == CContactQuery::EShape::Indexed) {
            // Few matches: the page and their count in one statement.
            std::uint32_t matches = 0;
            if (!FetchContactRows(query.PageStatement(columns, shape, true), rows, &matches, error)) {
                if (DropSearchIndexOn(error)) continue;
                return false;
            }
            if (!rows.empty() && matches <= CContactQuery::kSearchCap) {
                total = matches;
                return true;
            }
            if (rows.empty() && query.m_nOffset == 0) {
                total = 0;
                return true;
            }
            // Many (or a page past the matches): the order's index finds the page at once.
        }
        std::uint32_t counted = 0;
        if (!FetchContactRows(query.PageStatement(columns, shape, false), rows, nullptr, error) ||
            !CountContacts(query, counted, error)) {
            rows.clear();
            if (query.HasSearch() && DropSearchIndexOn(error)) continue;
            return false;
        }
        total = counted;
        return true;
    }
}

bool CAutoCode_User::CountContacts(const CContactQuery& query, std::uint32_t& total, std::string& error) {
    for (;;) {
        std::int32_t counted = 0;
        if (CountRows(query.CountStatement(SearchShape()), counted, error)) {
            total = counted < 0 ? 0u : static_cast<std::uint32_t>(counted);
            return true;
        }
        if (!query.HasSearch() || !DropSearchIndexOn(error)) return false;
    }
}

// ---- Column descriptions ----

bool CAutoCode_User::LoadColumnCaptions(const std::string& languageFile, const std::string& table,
                                        std::map<std::uint16_t, std::string>& captions,
                                        std::map<std::uint16_t, std::string>& names) {
    ColumnDescriptionList list;
    bool ok = GetFieldsInfo(table, list);
    if (!ok || list.empty()) return ok;
    for (const ColumnDescription& d : list) {
        const std::string& column = d.m_strName;
        if (column == "CLSID" || column == "clsid") continue;
        std::string caption = ReadIniValue(languageFile, "DB_TEXT", column);
        if (IsIniMissing(caption)) continue;
        std::string visible = ReadIniValue(languageFile, "DB_TEXT", column + "_IsVisible");
        if (std::strtol(visible.c_str(), nullptr, 10) == 0) continue;
        std::uint16_t index = static_cast<std::uint16_t>(captions.size());
        captions[index] = caption;
        names[index] = column;
    }
    return ok;
}

bool CAutoCode_User::FindColumnByName(const std::string& name, ColumnDescription& out) const {
    for (const ColumnDescription& d : m_columnDescriptions) {
        if (d.m_strName == name) {
            out = d;
            return true;
        }
    }
    return false;
}

bool CAutoCode_User::GetColumnDescriptions(std::map<std::string, ColumnDescription>* out) const {
    if (!m_bHaveColumnDescriptions || out == nullptr) return false;
    for (const ColumnDescription& d : m_columnDescriptions) out->emplace(d.m_strName, d);
    return true;
}

bool CAutoCode_User::GetColumnDescriptions(ColumnDescriptionList* out) const {
    if (!m_bHaveColumnDescriptions || out == nullptr) return false;
    out->insert(out->end(), m_columnDescriptions.begin(), m_columnDescriptions.end());
    return true;
}

// ---- Export download ----

bool CAutoCode_User::FindAllRecordsCSVInt(std::int64_t number, ColumnValueList& columns, CsvLineList& lines,
                                          std::uint16_t pageSize, const std::string& conditionColumn,
                                          const std::string& comparison, const std::string& delimiter) {
    // The More details are no column of the table: they come by the records' keys, which
    // are fetched for them when the chosen columns lack the key.
    bool withDetails = false;
    bool keyChosen = false;
    ColumnValueList selected;
    for (const auto& pair : columns) {
        if (pair.first == kDetailsColumn) {
            withDetails = true;
            continue;
        }
        keyChosen = keyChosen || pair.first == "CLSID";
        selected.push_back(pair);
    }
    if (withDetails && !keyChosen) selected.emplace_back("CLSID", std::string());
    const std::string sql = BuildDownloadStatement(selected.empty() ? columns : selected, number, conditionColumn,
                                                   comparison);
    m_bDownloadRunning = true;
    m_strLastDownloadError.clear();
    // Texts of an earlier download can no longer be handed out (its flag was cleared when it
    // ended); dropping them keeps the queue to one download and the next poll current.
    m_downloadStatus.Clear();
    m_downloadStatus.Push("Import Started!");
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CMySQLUtil::FindAllRecordsCSVInt:SQL {%s}", sql.c_str());

    std::uint32_t total = 0;
    m_bLastDownloadFoundNothing = false;
    ColumnDescription condition;
    if (FindColumnByName(conditionColumn, condition)) {
        // A count that failed is not a count of 0: the user is told why instead of "no records".
        std::int32_t counted = 0;
        std::string error;
        if (CountRows(BuildCountStatement(0, nullptr, "", kTableName, conditionColumn, condition.m_strType,
                                          comparison, std::to_string(number)),
                      counted, error)) {
            total = counted < 0 ? 0u : static_cast<std::uint32_t>(counted);
            m_bLastDownloadFoundNothing = total == 0;
        } else {
            m_strLastDownloadError = "The records could not be counted: " + CFailureText::OneLine(error);
        }
    } else {
        m_strLastDownloadError = "The table has no column " + conditionColumn + ".";
    }
    if (pageSize == 0) {
        total = 0;
        m_bLastDownloadFoundNothing = false;
        m_strLastDownloadError = "The page size must be at least 1.";
    }
    if (total == 0 && m_strLastDownloadError.empty()) m_strLastDownloadError = kNoRecordsToDownload;

    bool complete = true;
    long row = 0;
    std::uint32_t start = 0;
    while (start < total) {
        std::uint32_t n = std::min<std::uint32_t>(pageSize, total - start);
        pt::ptree page;
        std::string error;
        bool fetched = false;
        for (;;) {
            fetched = FetchRecordPage(sql, static_cast<std::int32_t>(start), static_cast<std::int32_t>(n), page, error);
            // Rows with large photos: fewer at a time, down to one.
            if (fetched || !IsTooLarge(error) || n == 1) break;
            n /= 2;
        }
        if (!fetched) {
            const std::string text = "Download Failed! (rows " + std::to_string(start + 1) + " to " +
                                     std::to_string(start + n) + ": " + CFailureText::OneLine(error) + ")";
            m_bLastDownloadFoundNothing = false;
            m_strLastDownloadError = text;
            m_downloadStatus.Push(text);
            complete = false;
            break;
        }
        // The page's values, then its records' More details by their keys.
        std::vector<ColumnValueList> values;
        std::vector<std::string> keys;
        for (const auto& child : page) {
            if (!CRecordMapping::RowToColumnValues(child.second, columns, &error)) {
                m_strLastDownloadError = error;
                complete = false;
                break;
            }
            values.push_back(columns);
            if (withDetails) keys.push_back(child.second.get<std::string>("CLSID", ""));
        }
        std::map<std::string, CRecordDetails> details;
        if (withDetails && !keys.empty() && conditionColumn == "user_id" &&
            !FindDetails(static_cast<std::uint64_t>(number), keys, details, &error)) {
            const std::string text = "Download Failed! (the More details of rows " + std::to_string(start + 1) +
                                     " to " + std::to_string(start + n) + ": " + CFailureText::OneLine(error) + ")";
            m_bLastDownloadFoundNothing = false;
            m_strLastDownloadError = text;
            m_downloadStatus.Push(text);
            complete = false;
            break;
        }
        // A row that does not read ends its page (the rows before it stay); the pages after it
        // still read.
        for (std::size_t r = 0; r < values.size(); ++r) {
            ++row;
            std::string line;
            for (std::size_t i = 0; i < values[r].size(); ++i) {
                std::string value = values[r][i].second;
                // A birthday that is not known arrives as the database's NULL: an empty field.
                if (values[r][i].first == "birthday" && value == "null") value.clear();
                if (values[r][i].first == kDetailsColumn) {
                    const auto found = details.find(keys[r]);
                    value = found == details.end() ? std::string() : CRecordDetailsText::Text(found->second);
                }
                if (i > 0) line += delimiter;
                line += CCsvWriter::QuoteField(value, delimiter);
            }
            char status[64];
            std::snprintf(status, sizeof status, "Downloading (%u,%ld)", total, row);
            m_downloadStatus.Push(status);
            lines.emplace_back(RowKey(row), line);
        }
        start += n;
    }
    // A file of some of the rows would pass for all of them.
    const bool result = total > 0 && complete;
    if (result) m_strLastDownloadError.clear();
    m_bDownloadRunning = false;
    return result;
}

bool CAutoCode_User::NextDownloadStatus(std::string& out) {
    if (!m_bDownloadRunning.load()) return false;
    out.clear();
    if (m_downloadStatus.Count() > 0) out = m_downloadStatus.Take();
    return true;
}

std::string CAutoCode_User::LastDownloadError() const { return m_strLastDownloadError; }

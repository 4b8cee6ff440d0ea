#include "CMySQLUtil.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <system_error>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "../foundation/CFileLogMsg.h"
#include "../platform/CPlatformGuid.h"
#include "AutCodeUser.h"
#include "CCsvReader.h"
#include "CImportResult.h"

namespace pt = boost::property_tree;

namespace {

CFileLogMsg& Log() { return CFileLogMsg::GetInstance(); }

// Strict decimal integer: optional blanks, optional sign, digits, optional blanks.
bool ParseLong(const std::string& text, long& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE) return false;
    while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (*end != '\0') return false;
    value = v;
    return true;
}

std::string UpperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool IsQuotedCsvType(const std::string& type) {
    static const char* const kQuoted[] = {"BLOB", "CHAR", "VARCHAR", "TINYTEXT", "TEXT", "MEDIUMTEXT",
                                          "LONGTEXT"};
    std::string upper = UpperCase(type);
    for (const char* t : kQuoted) {
        if (upper == t) return true;
    }
    return false;
}

// Cuts `text` just before its last occurrence of `c` (unchanged when there is none).
void CutBeforeLast(std::string& text, char c) {
    std::size_t at = text.rfind(c);
    if (at != std::string::npos) text.erase(at);
}

const std::string kNoText;

std::string Format(const char* format, long a, long b) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

}  // namespace

bool CMySQLUtil::ParseJson(const std::string& text, pt::ptree& tree) {
    try {
        // The reader behind read_json, over the text's own characters: a stream's iterator
        // costs more than the parsing itself on answers of megabytes.
        pt::json_parser::detail::standard_callbacks<pt::ptree> callbacks;
        pt::json_parser::detail::encoding<char> encoding;
        pt::json_parser::detail::read_json_internal(text.data(), text.data() + text.size(), encoding, callbacks,
                                                    std::string());
        tree.swap(callbacks.output());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

CMySQLUtil::CMySQLUtil() = default;

CMySQLUtil::~CMySQLUtil() {
    // The upload ends after the row in flight; it must not outlive this object.
    StopExport();
    if (m_exportThread.joinable()) m_exportThread.join();
}

std::string CMySQLUtil::QuoteSqlText(const std::string& value) {
    std::string out;
    out.reserve(value.size() + 8);
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '\0': out += "\\0"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\x1a': out += "\\Z"; break;
        default: out += c; break;
        }
    }
    return out;
}

bool CMySQLUtil::IsBareNumber(const std::string& value) {
    std::size_t i = 0;
    const std::size_t n = value.size();
    if (i < n && (value[i] == '+' || value[i] == '-')) ++i;
    std::size_t digits = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(value[i]))) ++i;
    if (i == digits) return false;
    if (i < n && value[i] == '.') {
        ++i;
        std::size_t frac = i;
        while (i < n && std::isdigit(static_cast<unsigned char>(value[i]))) ++i;
        if (i == frac) return false;
    }
    return i == n;
}

std::string CMySQLUtil::NumberOrQuoted(const std::string& value) {
    if (IsBareNumber(value)) return value;
    return "'" + QuoteSqlText(value) + "'";
}

std::string CMySQLUtil::QuoteIdentifier(const std::string& name) {
    std::string out = "`";
    for (char c : name) {
        if (c == '`') out += '`';
        out += c;
    }
    out += '`';
    return out;
}

bool CMySQLUtil::IsAbsent(const std::string& text) { return text.empty() || text == "None"; }

std::string CMySQLUtil::RowKey(long n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " %08ld ", n);
    return buffer;
}

std::vector<std::string> CMySQLUtil::SplitText(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t pos = 0;
    for (;;) {
        std::size_t at = text.find(delimiter, pos);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(pos));
            return pieces;
        }
        pieces.push_back(text.substr(pos, at - pos));
        pos = at + delimiter.size();
    }
}

// ---- Command envelope ----

std::string CMySQLUtil::BuildCommandBody(const std::string& kind, const std::string& text) {
    AutCodeUser request;
    request.m_objDbExcute.SetCmd("SQL_FIND");
    request.m_objDbExcute.SetFindType(kind);
    request.m_objDbExcute.SetFindSqlQuery(text);
    return request.ToXml();
}

std::string CMySQLUtil::BuildLimitedQuery(const std::string& sql, std::int32_t start, std::int32_t count) {
    if (count == 0) return sql;
    return sql + Format(" LIMIT %ld, %ld ", start, count);
}

bool CMySQLUtil::TlsFlagFromText(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "true";
}

std::int32_t CMySQLUtil::RespWaitFromText(const std::string& text) {
    errno = 0;
    long wait = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || wait < INT32_MIN || wait > INT32_MAX) return 0;
    return static_cast<std::int32_t>(wait);
}

bool CMySQLUtil::SendCommand(const std::string& kind, const std::string& text, std::string& reply) {
    return PostBody(BuildCommandBody(kind, text), reply);
}

bool CMySQLUtil::PostBody(const std::string& body, std::string& reply) {
    // Settings are read afresh for every command.
    const std::int32_t wait = RespWaitFromText(RespWaitText());
    const bool bSSL = TlsFlagFromText(TlsFlagText());
    std::lock_guard<std::mutex> lock(m_sendMutex);
    return HttpPutGet(wait, bSSL, reply, PostURL(), body);
}

std::string CMySQLUtil::ExecuteQuery(const std::string& sql, std::int32_t start, std::int32_t count) {
    std::string reply;
    if (!SendCommand("QUERY", BuildLimitedQuery(sql, start, count), reply)) return std::string();
    return reply;
}

std::int32_t CMySQLUtil::GetRowCount(const std::string& sql) {
    std::int32_t total = 0;
    std::string error;
    return CountRows(sql, total, error) ? total : 0;
}

bool CMySQLUtil::CountRows(const std::string& sql, std::int32_t& total, std::string& error) {
    total = 0;
    std::string reply;
    if (!SendCommand("COUNT", sql, reply)) {
        error = reply.empty() ? std::string("no answer from the server") : reply;
        return false;
    }
    if (reply.empty()) return true;
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CMySQLUtil::GetRowCount:%s", reply.c_str());
    pt::ptree tree;
    error = "the server's count could not be read";
    if (!ParseJson(reply, tree)) return false;
    try {
        long value = 0;
        if (!ParseLong(tree.get<std::string>("AUTOCODE.total"), value)) return false;
        if (value < INT32_MIN || value > INT32_MAX) return false;
        total = static_cast<std::int32_t>(value);
        error.clear();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CMySQLUtil::ExecuteInsert(const std::string& sql, std::string& reply) {
    return SendCommand("INSERT", sql, reply);
}

std::string CMySQLUtil::ExecuteDelete(const std::string& sql, std::string& error) {
    std::string reply;
    if (SendCommand("DELETE", sql, reply) && !reply.empty()) return reply;
    error = reply;
    return std::string();
}

bool CMySQLUtil::ParseTableInfo(const std::string& reply, ColumnDescriptionList& out) {
    pt::ptree tree;
    if (!ParseJson(reply, tree)) return false;
    try {
        const pt::ptree& columns = tree.get_child("AUTOCODE");
        for (const auto& child : columns) {
            ColumnDescription description;
            for (const auto& member : child.second) {
                const std::string& name = member.first;
                const std::string& text = member.second.data();
                if (name == "name") {
                    description.m_strName = text;
                } else if (name == "max_length") {
                    description.m_nMaxLength = static_cast<std::int32_t>(std::atol(text.c_str()));
                } else if (name == "type") {
                    description.m_strType = text;
                } else if (name == "default") {
                    description.m_bNullable = (text == "null");
                } else if (name == "primary_key") {
                    // Not used, but a value that is not an integer marks a broken reply.
                    (void)member.second.get_value<long>();
                }
            }
            description.m_nPosition = static_cast<std::uint16_t>(out.size());
            out.push_back(description);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CMySQLUtil::GetFieldsInfo(const std::string& table, ColumnDescriptionList& out) {
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::GetFieldsInfo::%s", "Enter");
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::GetFieldsInfo::%s", "Enter-1");
    const std::string body = BuildCommandBody("TABLEINFO", table);
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::GetFieldsInfo::%s", "Enter-2");
    std::string reply;
    if (!PostBody(body, reply)) reply.clear();
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, " CCurl_Web_Interface::GetTableInfo:%s\r\n\r\n", reply.c_str());
    if (reply.empty()) return false;
    return ParseTableInfo(reply, out);
}

bool CMySQLUtil::FindColumnDescription(const ColumnDescriptionList& list, std::uint16_t position,
                                       ColumnDescription& out) {
    for (const ColumnDescription& d : list) {
        if (d.m_nPosition == position) {
            out = d;
            return true;
        }
    }
    return false;
}

bool CMySQLUtil::FindColumnDescription(std::uint16_t position, ColumnDescription& out) const {
    return FindColumnDescription(m_columnDescriptions, position, out);
}

// ---- Counts and pages ----

namespace {

std::string OwnerCondition(std::uint8_t numericOwner, const std::string& column, const std::string& value) {
    if (numericOwner == 1) return column + "=" + CMySQLUtil::NumberOrQuoted(value);
    return column + "='" + CMySQLUtil::QuoteSqlText(value) + "'";
}

}  // namespace

std::string CMySQLUtil::BuildCountStatement(std::uint8_t numericOwner, const std::string* ownerColumn,
                                            const std::string& ownerValue, const std::string& table,
                                            const std::string& findField, const std::string& findType,
                                            const std::string& findOperator, const std::string& findValue) {
    std::string sql = "SELECT COUNT(*) as total FROM " + table;
    const bool find = !IsAbsent(findField) && !IsAbsent(findOperator);
    if (find) {
        sql += " where " + findField + findOperator;
        if (findType == "varchar" || findType == "text" || findType == "longvarchar") {
            sql += " '" + QuoteSqlText(findValue) + "'";
        } else {
            sql += NumberOrQuoted(findValue);
        }
    }
    if (ownerColumn != nullptr) {
        sql += find ? " and " : " where ";
        sql += OwnerCondition(numericOwner, *ownerColumn, ownerValue);
    }
    return sql;
}

std::string CMySQLUtil::BuildPageStatement(std::int32_t firstRow, std::uint16_t rowCount,
                                           const ColumnMap* columns, std::uint8_t numericOwner,
                                           const std::string* ownerColumn, const std::string& ownerValue,
                                           const std::string& table, const std::string& findField,
                                           const std::string& findOperator, const std::string& findValue,
                                           const std::string& sortField, const std::string& sortType) {
    std::string sql;
    if (columns == nullptr || columns->empty()) {
        sql = "select * from ";
    } else {
        sql = "select clsid , ";
        for (const auto& entry : *columns) sql += entry.second + " , ";
        CutBeforeLast(sql, ',');
        sql += " from ";
    }
    sql += table;

    const bool owner = ownerColumn != nullptr;
    const bool find = !IsAbsent(findField) && !IsAbsent(findOperator);
    std::string findCondition;
    if (find) findCondition = findField + findOperator + "'" + QuoteSqlText(findValue) + "'";
    if (owner && find) {
        sql += " where " + OwnerCondition(numericOwner, *ownerColumn, ownerValue) + " and " + findCondition + " ";
    } else if (owner) {
        sql += " where " + OwnerCondition(numericOwner, *ownerColumn, ownerValue) + " ";
    } else if (find) {
        sql += " where " + findCondition + " ";
    }
    if (!IsAbsent(sortField) && !IsAbsent(sortType)) sql += " ORDER BY " + sortField + " " + sortType + " ";
    if (rowCount != 0) sql += Format(" LIMIT %ld, %ld ", firstRow, rowCount);
    return sql;
}

std::uint32_t CMySQLUtil::CountMatchingRows(std::uint8_t numericOwner, const std::string* ownerColumn,
                                            const std::string& ownerValue, const std::string& table,
                                            const std::string& findField, const std::string& findType,
                                            const std::string& findOperator, const std::string& findValue) {
    std::int32_t count = GetRowCount(BuildCountStatement(numericOwner, ownerColumn, ownerValue, table,
                                                         findField, findType, findOperator, findValue));
    return count < 0 ? 0u : static_cast<std::uint32_t>(count);
}

bool CMySQLUtil::QueryPage(std::int32_t firstRow, std::uint16_t rowCount, ColumnMap* columns, PageRows* rows,
                           std::uint8_t numericOwner, const std::string* ownerColumn,
                           const std::string& ownerValue, const std::string& table,
                           const std::string& findField, const std::string& findOperator,
                           const std::string& findValue, const std::string& sortField,
                           const std::string& sortType) {
    std::string sql = BuildPageStatement(firstRow, rowCount, columns, numericOwner, ownerColumn, ownerValue,
                                         table, findField, findOperator, findValue, sortField, sortType);
    std::string reply = ExecuteQuery(sql, 0, 0);
    if (!reply.empty()) UpdateTableData(reply, columns, rows);
    return true;
}

void CMySQLUtil::UpdateTableData(const std::string& reply, ColumnMap* columns, PageRows* rows) {
    if (rows == nullptr) return;
    rows->clear();
    if (reply.empty()) return;
    pt::ptree tree;
    if (!ParseJson(reply, tree)) return;
    try {
        const pt::ptree& result = tree.get_child("AUTOCODE");
        long n = 0;
        for (const auto& child : result) {
            const pt::ptree& row = child.second;
            // A scalar where a row object belongs marks a broken reply.
            if (row.empty() && !row.data().empty()) return;
            std::string key;
            std::vector<std::string> fields;
            // The row as one line for the log.
            std::string text;
            for (const auto& member : row) {
                const std::string& name = member.first;
                const std::string& value = member.second.data();
                // An array or object where a column value belongs (or an array as the row,
                // whose items have no names) marks a broken reply, not a nameless column.
                if (name.empty() || !member.second.empty()) return;
                std::string lower = name;
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (lower == "clsid") {
                    ++n;
                    char number[32];
                    std::snprintf(number, sizeof number, "%08ld", n);
                    key += number;
                    key += "_";
                    key += value;
                    continue;
                }
                if (columns != nullptr) {
                    bool known = false;
                    for (const auto& entry : *columns) {
                        if (entry.second == name) {
                            known = true;
                            break;
                        }
                    }
                    if (!known) (*columns)[static_cast<std::uint16_t>(columns->size())] = name;
                }
                // The log never shows the web-site password.
                if (lower != "comp_web_logpwd") text += value;
                text += ";";
                fields.push_back(value);
            }
            rows->emplace(key, std::move(fields));
            Log().LogMessage(CFileLogMsg::LEVEL_INFO, " CMySQLUtil::UpdateTableData::[%s]{%s}\r\n\r\n",
                             key.c_str(), text.c_str());
        }
    } catch (const std::exception&) {
        // The rows read before the error stay.
    }
}

// ---- CSV import statements ----

std::string CMySQLUtil::BuildCreateTableStatement(const ColumnPairList& columns, const std::string& table) {
    std::string sql = "CREATE TABLE " + QuoteIdentifier(table) + " (" + "CLSID varchar(64),";
    for (const ColumnPair& pair : columns) {
        if (pair.first == "CLSID") continue;
        sql += QuoteIdentifier(pair.first) + " " + (pair.second == pair.first ? std::string("text") : pair.second) +
               " , ";
    }
    CutBeforeLast(sql, ',');
    sql += ");";
    return sql;
}

std::string CMySQLUtil::BuildCsvInsertStatement(const ColumnDescriptionList* descriptions,
                                                const ColumnPairList& columns,
                                                const std::vector<std::string>& fields,
                                                const std::string& table, bool tableFromFile,
                                                const std::string& generatedClsid,
                                                std::vector<ColumnPair>* typeLog) {
    std::string sql = " INSERT INTO " + (tableFromFile ? QuoteIdentifier(table) : table) + "(";
    bool hasClsid = false;
    for (const ColumnPair& pair : columns) {
        if (pair.first == "CLSID") hasClsid = true;
    }
    if (!hasClsid) sql += std::string("CLSID") + ", ";

    std::vector<std::string> types(columns.size());
    std::vector<bool> nullable(columns.size(), false);
    for (std::size_t p = 0; p < columns.size(); ++p) {
        if (descriptions != nullptr) {
            for (const ColumnDescription& d : *descriptions) {
                if (d.m_strName == columns[p].first) {
                    types[p] = d.m_strType;
                    nullable[p] = d.m_bNullable;
                    if (typeLog != nullptr) typeLog->emplace_back(columns[p].first, d.m_strType);
                    break;
                }
            }
        } else if (columns[p].first == columns[p].second) {
            types[p] = "text";
        }
    }

    for (const ColumnPair& pair : columns) sql += QuoteIdentifier(pair.second) + ", ";
    CutBeforeLast(sql, ',');
    sql += ") ";
    sql += " values(";

    std::string values;
    if (!hasClsid) values += "'" + QuoteSqlText(generatedClsid) + "',";
    for (std::size_t p = 0; p < columns.size(); ++p) {
        // A missing field is an empty one.
        const std::string& value = p < fields.size() ? fields[p] : kNoText;
        if (IsQuotedCsvType(types[p])) {
            values += "'" + QuoteSqlText(value) + "'";
        } else if (value.empty() && nullable[p]) {
            // An empty date or number is no value; strict mode refuses '' for it.
            values += "NULL";
        } else {
            values += NumberOrQuoted(value);
        }
        values += ",";
    }
    CutBeforeLast(values, ',');
    sql += values;
    sql += ")";
    return sql;
}

bool CMySQLUtil::CreateTable(const ColumnPairList& columns, std::string* error, const std::string& table) {
    std::string reply;
    if (ExecuteInsert(BuildCreateTableStatement(columns, table), reply)) return true;
    if (reply.empty()) return true;
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CMySQLUtil::CreateTable:SQL Error{%s}", reply.c_str());
    if (error != nullptr) *error = reply;
    return false;
}

bool CMySQLUtil::InsertCsvRow(const ColumnDescriptionList* descriptions, const ColumnPairList& columns,
                              std::string* error, const std::vector<std::string>& fields,
                              const std::string& table, bool tableFromFile) {
    // An empty line joins to the empty text, which splits into one empty piece: the row's
    // fields are the same whichever form the caller passes.
    static const std::vector<std::string> kOneEmptyPiece{std::string()};
    if (fields.empty()) return InsertCsvRow(descriptions, columns, error, kOneEmptyPiece, table, tableFromFile);
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CMySQLUtil::AddNewCSVRecord:Table{%s}", table.c_str());
    std::vector<ColumnPair> typeLog;
    std::string clsid = CPlatformGuid::NewGuidText();
    std::string sql =
        BuildCsvInsertStatement(descriptions, columns, fields, table, tableFromFile, clsid, &typeLog);
    for (const ColumnPair& t : typeLog) {
        Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CMySQLUtil::AddNewCSVRecord:Table.Col{%s} = Type{%s}",
                         t.first.c_str(), t.second.c_str());
    }
    // The web-site password column of an imported address-book row stays out of the log.
    std::vector<std::string> logFields = fields;
    for (std::size_t p = 0; p < columns.size() && p < logFields.size(); ++p) {
        std::string lower = columns[p].first;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "comp_web_logpwd") logFields[p].clear();
    }
    std::string logSql = BuildCsvInsertStatement(descriptions, columns, logFields, table, tableFromFile, clsid);
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CMySQLUtil::AddNewCSVRecord:SQL{%s}", logSql.c_str());

    std::string reply;
    bool ok = ExecuteInsert(sql, reply);
    if (!ok && !reply.empty()) {
        Log().LogMessage(CFileLogMsg::LEVEL_ERROR, "CMySQLUtil::AddNewCSVRecord:SQL Error{%s},%d,%d", reply.c_str(),
                         static_cast<int>(columns.size()), static_cast<int>(fields.size()));
        if (error != nullptr) *error = reply;
    }
    return ok;
}

bool CMySQLUtil::AddNewCSVRecord(const ColumnDescriptionList* descriptions, const ColumnPairList& columns,
                                 std::string* error, const std::string& valuesLine, const std::string& table,
                                 const std::string& delimiter) {
    return InsertCsvRow(descriptions, columns, error, SplitText(valuesLine, delimiter), table, true);
}

bool CMySQLUtil::AddNewCSVRecord(const ColumnDescriptionList* descriptions, const ColumnPairList& columns,
                                 std::string* error, const std::vector<std::string>& fields,
                                 const std::string& table) {
    return InsertCsvRow(descriptions, columns, error, fields, table, true);
}

// ---- Bulk upload ----

bool CMySQLUtil::StartExport(const std::string& delimiter, const std::string& table, const std::string& filePath,
                             bool intoExistingTable) {
    if (m_bUploadActive.load()) return false;
    if (m_exportThread.joinable()) m_exportThread.join();
    m_strExportDelimiter = delimiter;
    m_strExportTable = table;
    m_strExportFile = filePath;
    m_bExportIntoExisting = intoExistingTable;
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_bHaveUploadResult = false;
    }
    m_bStopRequested = false;
    m_bUploadActive = true;
    try {
        m_exportThread = std::thread(CExportServiceThreadAdapter(this));
    } catch (const std::system_error&) {
        m_bUploadActive = false;
        return false;
    }
    return true;
}

bool CMySQLUtil::NextExportStatus(std::string& out) {
    if (!m_bExportRunning.load()) return false;
    out.clear();
    if (m_exportStatus.Count() > 0) out = m_exportStatus.Take();
    return true;
}

bool CMySQLUtil::TakeExportStatus(std::string& out) {
    if (m_exportStatus.Count() == 0) return false;
    out = m_exportStatus.Take();
    return true;
}

void CMySQLUtil::StopExport() {
    // The request also holds when it comes before the worker has set its flag.
    m_bStopRequested = true;
    m_bExportRunning = false;
}

bool CMySQLUtil::UploadResult(CImportResult& out) const {
    if (m_bUploadActive.load()) return false;
    std::lock_guard<std::mutex> lock(m_resultMutex);
    if (!m_bHaveUploadResult) return false;
    out = m_uploadResult;
    return true;
}

void CMySQLUtil::ExportServiceThread() {
    m_bExportRunning = true;
    if (m_bStopRequested.load()) m_bExportRunning = false;
    m_exportStatus.Push("Export Started!");
    std::string error;
    CImportResult result;
    if (!ExportDataBase(error, m_exportStatus, m_strExportFile, m_strExportTable, m_strExportDelimiter,
                        m_bExportIntoExisting, result)) {
        m_exportStatus.Push(error);
    }
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_uploadResult = result;
        m_bHaveUploadResult = true;
    }
    m_bExportRunning = false;
    m_bUploadActive = false;
}

bool CMySQLUtil::ExportDataBase(std::string& error, LockedQueue<std::string>& status, const std::string& filePath,
                                const std::string& table, const std::string& delimiter, bool intoExistingTable,
                                CImportResult& result) {
    result.SetTable(table);
    CsvRecords records;
    std::string readError;
    // An unreadable file gives no rows and the upload ends at once; the result says why.
    if (!CCsvReader::ReadRecords(filePath, delimiter, records, &readError, m_strExportEncoding)) result.Fail(readError);
    // Empty lines are no rows.
    std::vector<const CsvRecord*> rows;
    for (std::size_t r = 1; r < records.size(); ++r) {
        if (!records[r].m_vFields.empty() || !records[r].m_strProblem.empty()) rows.push_back(&records[r]);
    }
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CMySQLUtil::ExportDataBase(Enter)::{%s}, %ld", table.c_str(),
                     static_cast<long>(records.empty() ? 0 : rows.size() + 1));
    if (records.empty()) return true;
    result.SetTotal(rows.size());

    const CsvRecord& first = records[0];
    if (!first.m_strProblem.empty()) {
        error = "The first line of the file cannot be read: " + first.m_strProblem;
        result.Fail(error);
        status.Push(error);
        return false;
    }
    ColumnPairList header;
    for (const std::string& field : first.m_vFields) header.emplace_back(field, field);
    if (!intoExistingTable) {
        std::string createError;
        if (!CreateTable(header, &createError, table)) {
            error = createError;
            result.Fail(createError);
            status.Push(createError);
            return false;
        }
    }
    const long total = static_cast<long>(rows.size() + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CsvRecord& row = *rows[i];
        status.Push(Format("Uploading(%ld,  %ld)", total, static_cast<long>(i + 1)));
        if (!m_bExportRunning.load()) {
            result.Stop();
            return true;
        }
        // The table holds the rows before the first one that cannot go in, and no others.
        if (!row.m_strProblem.empty()) {
            error = "line " + std::to_string(row.m_nLine) + ": " + row.m_strProblem;
            result.BreakOff(row.m_nLine, row.m_strProblem);
            return false;
        }
        // The reader's fields go in as they are: a field may hold the delimiter.
        if (!AddNewCSVRecord(nullptr, header, &error, row.m_vFields, table)) {
            result.BreakOff(row.m_nLine, error);
            return false;
        }
        result.AddImported();
    }
    return true;
}

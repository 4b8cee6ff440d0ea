#include "CContactQuery.h"

#include "../dbremote/CMySQLUtil.h"

#include <cctype>

namespace {

const char kTable[] = "quorvendal_addressbook";

// The searched columns and the searched further values (details_search, kept by the
// gateway's triggers) joined with blanks; the gateway's search key is the start of this very
// text (server/db/CSchema.cpp), so the two must stay the same.
const char kSearchText[] =
    "CONCAT_WS(' ', firstName, lastName, mobile, comp_phone, comp_Mobile, email, comp_Email, company, city, "
    "comp_city, Notes, details_search)";
// The searched columns alone, for a table without the search index (and its column of the
// further values).
const char kColumnsText[] =
    "CONCAT_WS(' ', firstName, lastName, mobile, comp_phone, comp_Mobile, email, comp_Email, company, city, "
    "comp_city, Notes)";
// The index of the search key, its key and the mark of the rows whose text is longer.
const char kSearchIndex[] = "idx_addressbook_user_search";
const char kSearchKey[] = "search_key";
const char kSearchCut[] = "search_cut";

bool IsIdentifier(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

bool IsAbsent(const std::string& text)
{
    return text.empty() || text == "None";
}

bool IsKnownOperator(const std::string& op)
{
    for (const char* known : {"=", "<>", ">", "<", "<=", ">=", " LIKE ", CContactQuery::kContains,
                              CContactQuery::kStartsWith})
        if (op == known)
            return true;
    return false;
}

std::string Quoted(const std::string& value)
{
    return "'" + CMySQLUtil::QuoteSqlText(value) + "'";
}

std::string Prefixed(const std::string& alias, const std::string& column)
{
    return alias.empty() ? column : alias + "." + column;
}

}  // namespace

std::string CContactQuery::SearchText() const
{
    const std::string::size_type first = m_strSearch.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return m_strSearch.substr(first, m_strSearch.find_last_not_of(" \t\r\n") - first + 1);
}

bool CContactQuery::HasFind() const
{
    return !IsAbsent(m_strFindField) && !IsAbsent(m_strFindOperator) && IsIdentifier(m_strFindField) &&
           IsKnownOperator(m_strFindOperator);
}

const char* CContactQuery::SearchTextSql()
{
    return kSearchText;
}

std::string CContactQuery::LikePattern(const std::string& text, bool contains)
{
    std::string pattern = contains ? "%" : "";
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

std::string CContactQuery::OwnerCondition(const std::string& alias) const
{
    return Prefixed(alias, "user_id") + "=" + CMySQLUtil::NumberOrQuoted(m_strOwner);
}

std::string CContactQuery::FindCondition(const std::string& alias, bool forCount) const
{
    const std::string field = Prefixed(alias, m_strFindField);
    if (m_strFindOperator == kContains || m_strFindOperator == kStartsWith)
        return field + " LIKE " + Quoted(LikePattern(m_strFindValue, m_strFindOperator == kContains));
    // As the record layer has always written them: a count types the value by the column.
    if (forCount && m_strFindType != "varchar" && m_strFindType != "text" && m_strFindType != "longvarchar")
        return field + m_strFindOperator + CMySQLUtil::NumberOrQuoted(m_strFindValue);
    return field + m_strFindOperator + Quoted(m_strFindValue);
}

std::string CContactQuery::SearchCondition(EShape shape) const
{
    const std::string pattern = Quoted(LikePattern(SearchText(), true));
    if (shape == EShape::Plain)
        return std::string(kColumnsText) + " LIKE " + pattern;
    return std::string("(") + kSearchKey + " LIKE " + pattern + " OR (" + kSearchCut + "=1 AND " + kSearchText +
           " LIKE " + pattern + "))";
}

std::string CContactQuery::MatchingPart(bool longer, const std::string& what, std::uint32_t cap) const
{
    const std::string pattern = Quoted(LikePattern(SearchText(), true));
    std::string sql = "SELECT " + what + " FROM " + kTable + " FORCE INDEX (" + kSearchIndex + ") WHERE " +
                      OwnerCondition("") + " AND ";
    // The key of most rows holds their whole text; the few longer ones (whose key does not
    // match) are read in full, so the two parts never share a row.
    if (longer)
        sql += std::string(kSearchCut) + "=1 AND " + kSearchKey + " NOT LIKE " + pattern + " AND " + kSearchText +
               " LIKE " + pattern;
    else
        sql += std::string(kSearchKey) + " LIKE " + pattern;
    if (cap != 0)
        sql += " LIMIT " + std::to_string(cap + 1);
    return "(" + sql + ")";
}

std::string CContactQuery::OrderBy(const std::string& alias) const
{
    if (!IsAbsent(m_strSortField) && IsIdentifier(m_strSortField)) {
        const char* direction = m_bDescending ? " DESC" : " ASC";
        return Prefixed(alias, m_strSortField) + direction + ", " + Prefixed(alias, "CLSID") + direction;
    }
    return Prefixed(alias, "lastName") + " ASC, " + Prefixed(alias, "firstName") + " ASC, " +
           Prefixed(alias, "CLSID") + " ASC";
}

std::string CContactQuery::CountStatement(EShape shape) const
{
    if (HasSearch() && shape == EShape::Indexed && !HasFind())
        return "SELECT " + MatchingPart(false, "COUNT(*)", 0) + " + " + MatchingPart(true, "COUNT(*)", 0) +
               " as total";
    std::string sql = std::string("SELECT COUNT(*) as total FROM ") + kTable + " WHERE " + OwnerCondition("");
    if (HasFind())
        sql += " AND " + FindCondition("", true);
    if (HasSearch())
        sql += " AND " + SearchCondition(shape);
    return sql;
}

std::string CContactQuery::PageStatement(const std::map<std::uint16_t, std::string>& columns, EShape shape,
                                         bool capped) const
{
    capped = capped && shape == EShape::Indexed && HasSearch() && !HasFind();
    const std::string alias = capped ? "a" : "";
    std::string sql = "SELECT " + Prefixed(alias, "CLSID");
    for (const auto& column : columns)
        if (IsIdentifier(column.second))
            sql += ", " + Prefixed(alias, column.second);
    if (capped) {
        sql += std::string(", COUNT(*) OVER () AS ") + kTotalMember + " FROM " + kTable + " a JOIN (" +
               MatchingPart(false, "CLSID", kSearchCap) + " UNION ALL " + MatchingPart(true, "CLSID", kSearchCap) +
               ") m ON " + OwnerCondition("a") + " AND a.CLSID = m.CLSID";
    } else {
        sql += std::string(" FROM ") + kTable + " WHERE " + OwnerCondition("");
        if (HasFind())
            sql += " AND " + FindCondition("", false);
        if (HasSearch())
            sql += " AND " + SearchCondition(shape);
    }
    sql += " ORDER BY " + OrderBy(alias);
    if (m_nPageSize != 0)
        sql += " LIMIT " + std::to_string(m_nOffset) + ", " + std::to_string(m_nPageSize);
    return sql;
}

#include "CDavCardStore.h"

#include "../db/CDbConnection.h"
#include "dbremote/CMySQLUtil.h"
#include "foundation/CCodecs.h"
#include "records/CRecordDetailsSql.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string Quoted(const std::string& strText) { return "'" + CMySQLUtil::QuoteSqlText(strText) + "'"; }

std::string InList(const std::vector<std::string>& vecValues) {
  std::string strList;
  for (const std::string& strValue : vecValues) {
    if (!strList.empty()) strList += ',';
    strList += Quoted(strValue);
  }
  return strList;
}

std::uint64_t Number(const char* pszValue, unsigned long nLength) {
  if (!pszValue) return 0;
  return std::strtoull(std::string(pszValue, nLength).c_str(), nullptr, 10);
}

// The tracked columns follow the record's own, so the record's are found by name.
const char kCardColumns[] =
    "n.href AS dav_href, n.uid AS dav_uid, a.dav_node AS dav_node, a.dav_version AS dav_version";
const char kJoin[] =
    " FROM quorvendal_addressbook a LEFT JOIN quorvendal_dav_name n ON n.user_id = a.user_id AND n.CLSID = a.CLSID";

std::string Limit(std::size_t nLimit) {
  return nLimit == 0 ? std::string() : " ORDER BY dav_node, dav_version LIMIT " + std::to_string(nLimit + 1);
}

std::string LiveChangesSql(const std::string& strUser, const CDavSyncState& since, const CDavSyncState& upTo) {
  return std::string("SELECT a.CLSID, ") + kCardColumns + ", 0 AS dav_deleted" + kJoin + " WHERE a.user_id = " +
         strUser + " AND " + since.RangeSql(upTo, "a.dav_node", "a.dav_version");
}

// A record deleted and made again under its CLSID (an undo) is live, not gone.
std::string GoneSql(const std::string& strUser, const CDavSyncState& since, const CDavSyncState& upTo) {
  return "SELECT g.CLSID, n.href AS dav_href, NULL AS dav_uid, g.node AS dav_node, g.version AS dav_version,"
         " 1 AS dav_deleted FROM quorvendal_dav_gone g"
         " LEFT JOIN quorvendal_dav_name n ON n.user_id = g.user_id AND n.CLSID = g.CLSID"
         " LEFT JOIN quorvendal_addressbook a ON a.user_id = g.user_id AND a.CLSID = g.CLSID"
         " WHERE g.user_id = " + strUser + " AND a.CLSID IS NULL AND " + since.RangeSql(upTo, "g.node", "g.version");
}

}  // namespace

bool CDavDetailsSink::Row(const char* const* ppValues, const unsigned long* pLengths) {
  auto text = [&](int i) { return ppValues[i] ? std::string(ppValues[i], pLengths[i]) : std::string(); };
  m_mapDetails[text(0)].emplace_back(text(1), text(2), text(4), text(3));
  return true;
}

void CDavCardSink::Columns(const std::vector<std::string>& vecNames) {
  m_vecColumns.clear();
  m_vecNames.clear();
  for (const std::string& strName : vecNames) {
    if (strName == "dav_href") m_vecColumns.push_back(kHref);
    else if (strName == "dav_uid") m_vecColumns.push_back(kUid);
    else if (strName == "dav_node") m_vecColumns.push_back(kNode);
    else if (strName == "dav_version") m_vecColumns.push_back(kVersion);
    else if (strName == "dav_deleted") m_vecColumns.push_back(kDeleted);
    else if (strName == "user_image") m_vecColumns.push_back(kPhoto);
    else if (strName == "user_id") m_vecColumns.push_back(kUserId);
    else if (strName == "gui_attribute") m_vecColumns.push_back(kGuiAttribute);
    else if (AddressRecord().TextField(strName)) m_vecColumns.push_back(static_cast<int>(m_vecNames.size()) + kFirstText);
    else m_vecColumns.push_back(kIgnored);
    if (m_vecColumns.back() >= kFirstText) m_vecNames.push_back(strName);
  }
}

bool CDavCardSink::Row(const char* const* ppValues, const unsigned long* pLengths) {
  CDavCard& card = m_card;
  card = CDavCard();
  for (std::size_t i = 0; i < m_vecColumns.size(); ++i) {
    const char* pszValue = ppValues[i];
    const unsigned long nLength = pLengths[i];
    switch (m_vecColumns[i]) {
      case kIgnored: break;
      case kHref: if (pszValue) card.m_strHref.assign(pszValue, nLength); break;
      case kUid: if (pszValue) card.m_strUid.assign(pszValue, nLength); break;
      case kNode: card.m_nNode = static_cast<std::uint32_t>(Number(pszValue, nLength)); break;
      case kVersion: card.m_nVersion = Number(pszValue, nLength); break;
      case kDeleted: card.m_bDeleted = Number(pszValue, nLength) != 0; break;
      case kUserId: card.m_record.user_id = Number(pszValue, nLength); break;
      case kGuiAttribute: card.m_record.gui_attribute = Number(pszValue, nLength); break;
      case kPhoto:
        if (m_bData && pszValue && nLength > 0)
          card.m_record.user_image = CCodecs::Base64Decode(std::string(pszValue, nLength));
        break;
      default:
        if (pszValue) {
          std::string* pField = card.m_record.TextField(m_vecNames[static_cast<std::size_t>(m_vecColumns[i] - kFirstText)]);
          if (pField) pField->assign(pszValue, nLength);
        }
        break;
    }
  }
  if (m_pDetails) {
    const auto it = m_pDetails->find(card.m_record.CLSID);
    if (it != m_pDetails->end()) card.m_record.moreDetails = std::move(it->second);
  }
  m_fnCard(card);
  return true;
}

std::string CDavCardStore::CountersSql(std::uint32_t nUserId) {
  const std::string strUser = std::to_string(nUserId);
  return "SELECT c.node, c.ctag, COALESCE(p.version, 0) FROM quorvendal_dav_counter c LEFT JOIN quorvendal_dav_pruned p"
         " ON p.user_id = c.user_id AND p.node = c.node WHERE c.user_id = " + strUser;
}

void CDavCardStore::ReadCounters(const CDbRows& rows, CDavSyncState& state, CDavSyncState& pruned) {
  state = CDavSyncState();
  pruned = CDavSyncState();
  for (const auto& row : rows.m_vecRows) {
    if (row.size() < 3 || !row[0] || !row[1]) continue;
    const auto nNode = static_cast<std::uint32_t>(std::strtoul(row[0]->c_str(), nullptr, 10));
    state.Set(nNode, std::strtoull(row[1]->c_str(), nullptr, 10));
    const std::uint64_t nPruned = std::strtoull(row[2].value_or("0").c_str(), nullptr, 10);
    if (nPruned > 0) pruned.Set(nNode, nPruned);
  }
}

std::string CDavCardStore::ListSql(std::uint32_t nUserId, std::size_t nLimit) {
  return std::string("SELECT a.CLSID, ") + kCardColumns + kJoin + " WHERE a.user_id = " + std::to_string(nUserId) +
         Limit(nLimit);
}

std::string CDavCardStore::FetchByNamesSql(std::uint32_t nUserId, const std::vector<std::string>& vecNames) {
  if (vecNames.empty()) return std::string();
  const std::string strUser = std::to_string(nUserId);
  // A stored name wins; a card without one is named after its CLSID. Both halves read by
  // key: the names' unique index, and the records' CLSIDs.
  std::vector<std::string> vecStems;
  for (const std::string& strName : vecNames)
    if (strName.size() > 4 && strName.compare(strName.size() - 4, 4, ".vcf") == 0)
      vecStems.push_back(strName.substr(0, strName.size() - 4));
  std::string strSql = std::string("SELECT a.*, ") + kCardColumns +
                       " FROM quorvendal_dav_name n JOIN quorvendal_addressbook a ON a.user_id = n.user_id AND"
                       " a.CLSID = n.CLSID WHERE n.user_id = " + strUser + " AND n.href IN (" + InList(vecNames) + ")";
  if (!vecStems.empty())
    strSql += std::string(" UNION ALL SELECT a.*, ") + kCardColumns + kJoin + " WHERE a.user_id = " + strUser +
              " AND a.CLSID IN (" + InList(vecStems) + ") AND n.href IS NULL";
  return strSql;
}

std::string CDavCardStore::DetailsByNamesSql(std::uint32_t nUserId, const std::vector<std::string>& vecNames) {
  if (vecNames.empty()) return std::string();
  const std::string strUser = std::to_string(nUserId);
  std::vector<std::string> vecStems;
  for (const std::string& strName : vecNames)
    if (strName.size() > 4 && strName.compare(strName.size() - 4, 4, ".vcf") == 0)
      vecStems.push_back(strName.substr(0, strName.size() - 4));
  const std::string strColumns =
      std::string("SELECT d.CLSID, d.prop_name, d.prop_params, d.prop_label, d.prop_value, d.detail_no FROM ") +
      CRecordDetailsSql::kTableName + " d";
  std::string strSql = strColumns + " JOIN quorvendal_dav_name n ON n.user_id = d.user_id AND n.CLSID = d.CLSID"
                                    " WHERE n.user_id = " + strUser + " AND n.href IN (" + InList(vecNames) + ")";
  if (!vecStems.empty())
    strSql += " UNION ALL " + strColumns + " WHERE d.user_id = " + strUser + " AND d.CLSID IN (" + InList(vecStems) + ")";
  return strSql + " ORDER BY CLSID, detail_no";
}

std::string CDavCardStore::DetailsOfBookSql(std::uint32_t nUserId) {
  return std::string("SELECT CLSID, prop_name, prop_params, prop_label, prop_value FROM ") +
         CRecordDetailsSql::kTableName + " WHERE user_id = " + std::to_string(nUserId) + " ORDER BY CLSID, detail_no";
}

std::string CDavCardStore::ChangesSql(std::uint32_t nUserId, const CDavSyncState& since, const CDavSyncState& upTo,
                                      std::size_t nLimit) {
  const std::string strUser = std::to_string(nUserId);
  const std::string strUnion = LiveChangesSql(strUser, since, upTo) + " UNION ALL " + GoneSql(strUser, since, upTo);
  return nLimit == 0 ? strUnion : "SELECT * FROM (" + strUnion + ") x" + Limit(nLimit);
}

CDavCardStore::CDavCardStore(CDbConnection& connection, std::uint32_t nUserId)
    : m_connection(connection), m_nUserId(nUserId), m_strUser(std::to_string(nUserId)) {}

std::string CDavCardStore::NameOf(const std::string& strHref, const std::string& strClsid) {
  return strHref.empty() ? strClsid + ".vcf" : strHref;
}

bool CDavCardStore::Failed(const CDbError& error) {
  m_strError = error.m_strMessage;
  m_bUnavailable = error.m_bConnection;
  m_nErrorCode = error.m_nCode;
  return false;
}

bool CDavCardStore::Run(const std::string& strSql, CDbRows& rows) {
  CDbError error;
  if (m_connection.Execute(strSql, rows, error)) return true;
  return Failed(error);
}

bool CDavCardStore::Stream(const std::string& strSql, bool bData, const FnCard& fnCard, CDavDetailsMap* pDetails) {
  CDavCardSink sink(bData, fnCard, pDetails);
  CDbResult result;
  CDbError error;
  if (m_connection.Execute(strSql, sink, result, error)) return true;
  return Failed(error);
}

bool CDavCardStore::Counters(CDavSyncState& state, CDavSyncState& pruned) {
  CDbRows rows;
  if (!Run(CountersSql(m_nUserId), rows)) return false;
  ReadCounters(rows, state, pruned);
  return true;
}

bool CDavCardStore::List(const FnCard& fnCard) {
  return Stream(ListSql(m_nUserId), false, fnCard);
}

bool CDavCardStore::Details(const std::string& strSql, CDavDetailsMap& mapDetails) {
  CDavDetailsSink sink(mapDetails);
  CDbResult result;
  CDbError error;
  if (m_connection.Execute(strSql, sink, result, error)) return true;
  return Failed(error);
}

bool CDavCardStore::FetchByNames(const std::vector<std::string>& vecNames, const FnCard& fnCard) {
  if (vecNames.empty()) return true;
  CDavDetailsMap mapDetails;
  if (!Details(DetailsByNamesSql(m_nUserId, vecNames), mapDetails)) return false;
  std::vector<std::string> vecSorted = vecNames;
  std::sort(vecSorted.begin(), vecSorted.end());
  return Stream(
      FetchByNamesSql(m_nUserId, vecNames), true,
      [&](CDavCard& card) {
        if (std::binary_search(vecSorted.begin(), vecSorted.end(), NameOf(card.m_strHref, card.m_record.CLSID)))
          fnCard(card);
      },
      &mapDetails);
}

bool CDavCardStore::FetchAll(const FnCard& fnCard) {
  CDavDetailsMap mapDetails;
  if (!Details(DetailsOfBookSql(m_nUserId), mapDetails)) return false;
  return Stream(std::string("SELECT a.*, ") + kCardColumns + kJoin + " WHERE a.user_id = " + m_strUser, true, fnCard,
                &mapDetails);
}

bool CDavCardStore::Changes(const CDavSyncState& since, const CDavSyncState& upTo, bool bTombstones, bool bData,
                            std::size_t nLimit, const FnCard& fnCard, bool& bTruncated, CDavSyncState& next) {
  bTruncated = false;
  next = upTo;
  if (nLimit == 0 && bData) {
    // Tombstones first, then the live cards with their data, streamed.
    if (bTombstones && !Stream(GoneSql(m_strUser, since, upTo), false, fnCard)) return false;
    CDavDetailsMap mapDetails;
    if (!Details(DetailsOfBookSql(m_nUserId), mapDetails)) return false;
    return Stream(std::string("SELECT a.*, ") + kCardColumns + kJoin + " WHERE a.user_id = " + m_strUser + " AND " +
                      since.RangeSql(upTo, "a.dav_node", "a.dav_version"),
                  true, fnCard, &mapDetails);
  }
  const std::string strSql = bTombstones ? ChangesSql(m_nUserId, since, upTo, nLimit)
                                         : "SELECT * FROM (" + LiveChangesSql(m_strUser, since, upTo) + ") x" + Limit(nLimit);
  if (!bData) {
    std::size_t nSeen = 0;
    CDavCard last;
    const bool bOk = Stream(strSql, false, [&](CDavCard& card) {
      if (nLimit > 0 && ++nSeen > nLimit) {
        bTruncated = true;
        return;
      }
      last.m_nNode = card.m_nNode;
      last.m_nVersion = card.m_nVersion;
      fnCard(card);
    });
    if (bOk && bTruncated) next = since.CutAt(upTo, last.m_nNode, last.m_nVersion);
    return bOk;
  }
  // A part of the changes with data: which ones first, then the live ones' data.
  std::vector<CDavCard> vecChanges;
  if (!Stream(strSql, false, [&](CDavCard& card) { vecChanges.push_back(card); })) return false;
  if (vecChanges.size() > nLimit) {
    bTruncated = true;
    vecChanges.resize(nLimit);
    next = since.CutAt(upTo, vecChanges.back().m_nNode, vecChanges.back().m_nVersion);
  }
  std::vector<std::string> vecLive;
  for (CDavCard& card : vecChanges) {
    if (card.m_bDeleted) fnCard(card);
    else vecLive.push_back(card.m_record.CLSID);
  }
  if (vecLive.empty()) return true;
  CDavDetailsMap mapDetails;
  if (!Details(std::string("SELECT CLSID, prop_name, prop_params, prop_label, prop_value FROM ") +
                   CRecordDetailsSql::kTableName + " WHERE user_id = " + m_strUser + " AND CLSID IN (" +
                   InList(vecLive) + ") ORDER BY CLSID, detail_no",
               mapDetails))
    return false;
  return Stream(std::string("SELECT a.*, ") + kCardColumns + kJoin + " WHERE a.user_id = " + m_strUser +
                    " AND a.CLSID IN (" + InList(vecLive) + ")",
                true, fnCard, &mapDetails);
}

bool CDavCardStore::Resolve(const std::vector<std::string>& vecNames,
                            std::vector<std::pair<std::string, std::string>>& vecFound) {
  vecFound.clear();
  if (vecNames.empty()) return true;
  CDbRows rows;
  // A stored name wins; a card without one is named after its CLSID.
  if (!Run("SELECT n.href, n.CLSID FROM quorvendal_dav_name n JOIN quorvendal_addressbook a ON a.user_id = n.user_id"
           " AND a.CLSID = n.CLSID WHERE n.user_id = " + m_strUser + " AND n.href IN (" + InList(vecNames) + ")",
           rows))
    return false;
  std::vector<std::string> vecStems;
  for (const auto& row : rows.m_vecRows) vecFound.emplace_back(row[0].value_or(""), row[1].value_or(""));
  for (const std::string& strName : vecNames) {
    if (strName.size() <= 4 || strName.compare(strName.size() - 4, 4, ".vcf") != 0) continue;
    vecStems.push_back(strName.substr(0, strName.size() - 4));
  }
  if (vecStems.empty()) return true;
  CDbRows byClsid;
  if (!Run("SELECT a.CLSID" + std::string(kJoin) + " WHERE a.user_id = " + m_strUser + " AND a.CLSID IN (" +
               InList(vecStems) + ") AND n.href IS NULL",
           byClsid))
    return false;
  for (const auto& row : byClsid.m_vecRows) {
    const std::string strClsid = row[0].value_or("");
    // The database compares CLSIDs without regard to case; the name must match exactly.
    for (const std::string& strStem : vecStems)
      if (strStem == strClsid) vecFound.emplace_back(strClsid + ".vcf", strClsid);
  }
  return true;
}

bool CDavCardStore::Begin() {
  CDbRows rows;
  return Run("START TRANSACTION", rows);
}

bool CDavCardStore::Commit() {
  CDbRows rows;
  return Run("COMMIT", rows);
}

void CDavCardStore::Rollback() {
  CDbRows rows;
  CDbError error;
  // A connection that failed is closed, which ends the transaction as well.
  if (m_connection.IsOpen() && !m_connection.Execute("ROLLBACK", rows, error)) m_connection.Close();
}

bool CDavCardStore::LockRecord(const std::string& strClsid, bool& bFound, std::string& strETag, AddressRecord& kept) {
  CDbRows rows;
  if (!Run("SELECT a.dav_node, a.dav_version, a.comp_web_Login_ID, a.comp_web_LogPwd, a.gui_attribute" +
               std::string(kJoin) + " WHERE a.user_id = " + m_strUser + " AND a.CLSID = " + Quoted(strClsid) +
               " FOR UPDATE",
           rows))
    return false;
  bFound = !rows.m_vecRows.empty();
  if (!bFound) return true;
  const auto& row = rows.m_vecRows[0];
  strETag = CDavSyncState::ETag(static_cast<std::uint32_t>(std::strtoul(row[0].value_or("0").c_str(), nullptr, 10)),
                                std::strtoull(row[1].value_or("0").c_str(), nullptr, 10));
  kept.comp_web_Login_ID = row[2].value_or("");
  kept.comp_web_LogPwd = row[3].value_or("");
  kept.gui_attribute = std::strtoull(row[4].value_or("0").c_str(), nullptr, 10);
  return true;
}

bool CDavCardStore::ClsidInUse(const std::string& strClsid, bool& bInUse, bool& bOurs) {
  CDbRows rows;
  if (!Run("SELECT user_id FROM quorvendal_addressbook WHERE CLSID = " + Quoted(strClsid), rows)) return false;
  bInUse = !rows.m_vecRows.empty();
  bOurs = bInUse && rows.m_vecRows[0][0].value_or("") == m_strUser;
  return true;
}

bool CDavCardStore::Write(const std::string& strSql, std::uint64_t* pAffected) {
  CDbRows rows;
  if (!Run(strSql, rows)) return false;
  if (pAffected) *pAffected = rows.m_nAffected;
  return true;
}

bool CDavCardStore::WriteDetails(const std::string& strClsid, const CRecordDetails& details) {
  CDbRows rows;
  // New values first, then the rows beyond them.
  if (!details.empty() && !Run(CRecordDetailsSql::BuildWriteStatement(m_nUserId, strClsid, details), rows)) return false;
  return Run(CRecordDetailsSql::BuildTrimStatement(m_nUserId, strClsid, details.size()), rows);
}

bool CDavCardStore::SetName(const std::string& strClsid, const std::string& strHref, const std::string& strUid) {
  CDbRows rows;
  // A name is one card's: a card deleted before under this name gives it up.
  if (!strHref.empty() && !Run("DELETE FROM quorvendal_dav_name WHERE user_id = " + m_strUser + " AND href = " +
                                   Quoted(strHref) + " AND CLSID <> " + Quoted(strClsid),
                               rows))
    return false;
  if (strHref.empty() && strUid.empty())
    return Run("DELETE FROM quorvendal_dav_name WHERE user_id = " + m_strUser + " AND CLSID = " + Quoted(strClsid), rows);
  const std::string strValues = (strHref.empty() ? std::string("NULL") : Quoted(strHref)) + ", " +
                                (strUid.empty() ? std::string("NULL") : Quoted(strUid));
  return Run("INSERT INTO quorvendal_dav_name (user_id, CLSID, href, uid) VALUES (" + m_strUser + ", " +
                 Quoted(strClsid) + ", " + strValues + ") ON DUPLICATE KEY UPDATE href = VALUES(href), uid = VALUES(uid)",
             rows);
}

bool CDavCardStore::Version(const std::string& strClsid, std::string& strETag) {
  CDbRows rows;
  if (!Run("SELECT dav_node, dav_version FROM quorvendal_addressbook WHERE user_id = " + m_strUser + " AND CLSID = " +
               Quoted(strClsid),
           rows))
    return false;
  strETag = rows.m_vecRows.empty()
                ? CDavSyncState::ETag(0, 0)
                : CDavSyncState::ETag(
                      static_cast<std::uint32_t>(std::strtoul(rows.m_vecRows[0][0].value_or("0").c_str(), nullptr, 10)),
                      std::strtoull(rows.m_vecRows[0][1].value_or("0").c_str(), nullptr, 10));
  return true;
}

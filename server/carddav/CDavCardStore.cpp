/*
 * Builds the SQL for one user's cards, names and stored sync states, and turns the rows that come
 * back into cards, tags and digests. The static functions make statement text or decide on values
 * already read; the sinks take result rows one by one. CDavListingSink pools the rows of a card
 * until Finish, after which Find and State can be used. The methods of a CDavCardStore object run
 * on its one connection through Run, which keeps the error of a failed statement. A change of a
 * card belongs between Begin and Commit, since the row locks of LockRecord last no longer than the
 * transaction.
 */
#include "CDavCardStore.h"

#include "../db/CDbConnection.h"
#include "dbremote/CMySQLUtil.h"
#include "foundation/CCodecs.h"
#include "records/CRecordDetailsSql.h"
#include "vcard/CVCardText.h"

#include <algorithm>
#include <cstdlib>

namespace {

const char kNameTable[] = "quorvendal_dav_name";
const char kStateTable[] = "quorvendal_dav_state";

std::string Quoted(const std::string& strText) { return "'" + CMySQLUtil::QuoteSqlText(strText) + "'"; }

// An empty list gives an empty string, and MySQL refuses "IN ()", so callers deal with that case
// before they build the condition.
std::string InList(const std::vector<std::string>& vecValues) {
  std::string strList;
  for (const std::string& strValue : vecValues) {
    if (!strList.empty()) strList += ',';
    strList += Quoted(strValue);
  }
  return strList;
}

// Bytes 0A FF become X'0aff'. Written this way, binary data needs no quoting and does not depend
// on the connection's character set. The 3 extra characters are the X and two quotes.
std::string HexLiteral(const std::string& strBytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string strOut = "X'";
  strOut.reserve(strBytes.size() * 2 + 3);
  for (unsigned char c : strBytes) {
    strOut += kDigits[c >> 4];
    strOut += kDigits[c & 0xF];
  }
  return strOut + "'";
}

std::string DigestLiteral(const CDavBookState::Digest& digest) {
  return HexLiteral(std::string(digest.begin(), digest.end()));
}

// NULL and text that does not start with a number both give 0. The copy supplies the closing NUL
// that strtoull needs, as the value comes with a length.
std::uint64_t Number(const char* pszValue, unsigned long nLength) {
  if (!pszValue) return 0;
  return std::strtoull(std::string(pszValue, nLength).c_str(), nullptr, 10);
}

// The CLSIDs that names of the form "<CLSID>.vcf" stand for.
std::vector<std::string> Stems(const std::vector<std::string>& vecNames) {
  // "abc.vcf" gives "abc". The name ".vcf" alone gives nothing, and names with another ending are
  // left out, since they can match only a stored name.
  std::vector<std::string> vecStems;
  for (const std::string& strName : vecNames)
    if (strName.size() > 4 && strName.compare(strName.size() - 4, 4, ".vcf") == 0)
      vecStems.push_back(strName.substr(0, strName.size() - 4));
  return vecStems;
}

// The condition of a scope on a statement's CLSID column; with bNameRows, on the names
// table's own rows (pszAlias their alias). A stored name wins, a card without one is named
// after its CLSID: both are read by key, and the caller keeps the cards whose name is one
// of the names exactly.
std::string ScopeSql(const CDavScope& scope, const std::string& strUser, const char* pszAlias, bool bNameRows) {
  const std::string strClsid = std::string(pszAlias) + ".CLSID";
  switch (scope.m_eKind) {
    case CDavScope::EKind::Book: return std::string();
    case CDavScope::EKind::Clsids:
      // With no values the condition is false for every row, so an empty request reads no cards
      // instead of the whole book.
      return scope.m_vecValues.empty() ? std::string(" AND 0") : " AND " + strClsid + " IN (" + InList(scope.m_vecValues) + ")";
    case CDavScope::EKind::Names: break;
  }
  if (scope.m_vecValues.empty()) return " AND 0";
  const std::vector<std::string> vecStems = Stems(scope.m_vecValues);
  const std::string strNames = InList(scope.m_vecValues);
  // In the names table a row is matched by its own href. The other tables have no href column to
  // test here, so their CLSIDs are looked up through the names table.
  std::string strSql = bNameRows ? " AND (" + std::string(pszAlias) + ".href IN (" + strNames + ")"
                                 : " AND (" + strClsid + " IN (SELECT CLSID FROM " + kNameTable + " WHERE user_id = " +
                                       strUser + " AND href IN (" + strNames + "))";
  // This can also bring in a card that has a stored name of its own and is asked for by its CLSID;
  // CDavListingSink::Finish drops it by comparing names.
  if (!vecStems.empty()) strSql += " OR " + strClsid + " IN (" + InList(vecStems) + ")";
  return strSql + ")";
}

// The listing's columns: the part a row comes from (0 the record, 1 a More details value,
// 2 the card's name), the CLSID, the change marker, then what the part has.
enum { kPart = 0, kClsid, kChanged, kDetailNo, kHref, kUid, kPropName, kPropParams, kPropLabel, kPropValue };

}  // namespace

std::string CDavCard::Name() const { return CDavCardStore::NameOf(m_strHref, m_record.CLSID); }

std::string CDavListingSink::CListed::Name() const { return CDavCardStore::NameOf(m_strHref, m_strClsid); }

// Only a scope of names needs a check after reading. The names are sorted for the binary search in
// Finish.
CDavListingSink::CDavListingSink(const CDavScope& scope) {
  if (scope.m_eKind != CDavScope::EKind::Names) return;
  m_bNames = true;
  m_vecNames = scope.m_vecValues;
  std::sort(m_vecNames.begin(), m_vecNames.end());
}

// Only the number of columns matters later: Row reads by the fixed positions of the enum above, so
// ListingSql must keep that order.
void CDavListingSink::Columns(const std::vector<std::string>& vecNames) {
  m_vecColumns.assign(vecNames.size(), 0);
}

bool CDavListingSink::Row(const char* const* ppValues, const unsigned long* pLengths) {
  // Six columns are the least a listing has. A row without a CLSID belongs to no card and is
  // passed over.
  if (m_vecColumns.size() < kPropName || !ppValues[kClsid]) return true;
  auto text = [&](int i) { return ppValues[i] ? std::string(ppValues[i], pLengths[i]) : std::string(); };
  const std::string strClsid = text(kClsid);
  // The parts of the union may arrive in any order, so whichever row of a card comes first makes
  // its entry. The lower-case key joins rows whose CLSIDs differ only in case, as the database
  // does.
  const auto inserted = m_mapIndex.emplace(CVCardText::Lower(strClsid), m_vecRead.size());
  if (inserted.second) m_vecRead.emplace_back();
  CRead& read = m_vecRead[inserted.first->second];
  switch (ppValues[kPart] && pLengths[kPart] > 0 ? ppValues[kPart][0] : '?') {
    case '0':
      read.m_bRecord = true;
      read.m_card.m_strClsid = strClsid;
      read.m_tag.Record(strClsid, text(kChanged));
      break;
    case '1':
      read.m_tag.Detail(text(kDetailNo), text(kChanged));
      // A listing made without details still counts each value in the tag but has no columns to
      // fill it from. CRecordDetail takes the value before the label, the reverse of the column
      // order.
      if (m_vecColumns.size() > kPropValue)
        read.m_vecDetails.emplace_back(std::atoi(text(kDetailNo).c_str()),
                                       CRecordDetail(text(kPropName), text(kPropParams), text(kPropValue),
                                                     text(kPropLabel)));
      break;
    case '2':
      read.m_card.m_strHref = text(kHref);
      read.m_card.m_strUid = text(kUid);
      // The UID goes into the tag too, so a card given another UID gets another ETag although its
      // record did not change.
      read.m_tag.Uid(read.m_card.m_strUid);
      break;
    default: break;
  }
  return true;
}

// Call it once, after the last row: it empties the cards first and the gathered rows last, so a
// second call would leave no cards at all.
void CDavListingSink::Finish() {
  m_vecCards.clear();
  m_mapCards.clear();
  for (CRead& read : m_vecRead) {
    // Values and names of no record (one deleted meanwhile, or moved away) are no card.
    if (!read.m_bRecord) continue;
    // A card with CLSID X and the stored name "a.vcf" is found by the SQL when "X.vcf" is asked
    // for, but its name is "a.vcf", so it is dropped here.
    if (m_bNames && !std::binary_search(m_vecNames.begin(), m_vecNames.end(), read.m_card.Name())) continue;
    // Ordered by detail number as an integer, so 10 comes after 9. The tag does not depend on this
    // order; the list of details does.
    std::stable_sort(read.m_vecDetails.begin(), read.m_vecDetails.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    read.m_card.m_nTag = read.m_tag.Value();
    for (auto& detail : read.m_vecDetails) read.m_card.m_details.push_back(std::move(detail.second));
    m_mapCards.emplace(CVCardText::Lower(read.m_card.m_strClsid), m_vecCards.size());
    m_vecCards.push_back(std::move(read.m_card));
  }
  m_vecRead.clear();
  m_mapIndex.clear();
}

// The pointer leads into m_vecCards and holds until the next Finish. The result is null for a
// CLSID not listed, and before Finish has run.
CDavListingSink::CListed* CDavListingSink::Find(const std::string& strClsid) {
  const auto it = m_mapCards.find(CVCardText::Lower(strClsid));
  return it == m_mapCards.end() ? nullptr : &m_vecCards[it->second];
}

// Built from the cards that Finish kept. If the listing was limited by a scope, this is the state
// of those cards and not of the whole book.
CDavBookState CDavListingSink::State() const {
  std::vector<CDavBookState::CEntry> vecEntries;
  vecEntries.reserve(m_vecCards.size());
  for (const CListed& card : m_vecCards) vecEntries.push_back({card.Name(), card.m_nTag});
  return CDavBookState(std::move(vecEntries));
}

// Settles once for the result what each column is, so that Row need not compare names. A text
// column gets kFirstText plus its index in m_vecNames; the fixed codes must therefore lie below
// kFirstText.
void CDavCardSink::Columns(const std::vector<std::string>& vecNames) {
  m_vecColumns.clear();
  m_vecNames.clear();
  for (const std::string& strName : vecNames) {
    if (strName == "user_image") m_vecColumns.push_back(kPhoto);
    else if (strName == "user_id") m_vecColumns.push_back(kUserId);
    else if (strName == "gui_attribute") m_vecColumns.push_back(kGuiAttribute);
    else if (AddressRecord().TextField(strName)) m_vecColumns.push_back(static_cast<int>(m_vecNames.size()) + kFirstText);
    else m_vecColumns.push_back(kIgnored);
    // The code pushed above used the size of m_vecNames before this push as the index, so the name
    // has to be added right after it.
    if (m_vecColumns.back() >= kFirstText) m_vecNames.push_back(strName);
  }
}

bool CDavCardSink::Row(const char* const* ppValues, const unsigned long* pLengths) {
  AddressRecord& record = m_record;
  // The same record serves row after row. Without this reset, a NULL column would keep the value
  // of the card before.
  record = AddressRecord();
  for (std::size_t i = 0; i < m_vecColumns.size(); ++i) {
    const char* pszValue = ppValues[i];
    const unsigned long nLength = pLengths[i];
    switch (m_vecColumns[i]) {
      case kIgnored: break;
      case kUserId: record.user_id = Number(pszValue, nLength); break;
      case kGuiAttribute: record.gui_attribute = Number(pszValue, nLength); break;
      case kPhoto:
        // The photo column holds Base64 text, and the record gets the decoded bytes. NULL or empty
        // leaves the record without an image.
        if (pszValue && nLength > 0) record.user_image = CCodecs::Base64Decode(std::string(pszValue, nLength));
        break;
      default:
        if (pszValue) {
          std::string* pField = record.TextField(m_vecNames[static_cast<std::size_t>(m_vecColumns[i] - kFirstText)]);
          if (pField) pField->assign(pszValue, nLength);
        }
        break;
    }
  }
  m_fnRecord(record);
  return true;
}

bool CDavStatesSink::Row(const char* const* ppValues, const unsigned long* pLengths) {
  CStored stored;
  // A token of another length cannot be a digest of this form. Such a row is skipped, and the
  // check also keeps the copy below within the array.
  if (!ppValues[0] || pLengths[0] != stored.m_digest.size()) return true;
  std::copy(ppValues[0], ppValues[0] + pLengths[0], stored.m_digest.begin());
  // Only the second half of StatesSql fills the state column. That row is the wanted state itself,
  // and it is not added to m_vecStored because the first half lists it already.
  if (ppValues[3]) {
    m_bFound = true;
    m_strState.assign(ppValues[3], pLengths[3]);
    return true;
  }
  if (ppValues[1]) stored.m_strMade.assign(ppValues[1], pLengths[1]);
  stored.m_bOld = ppValues[2] && pLengths[2] > 0 && ppValues[2][0] == '1';
  m_vecStored.push_back(std::move(stored));
  return true;
}

std::string CDavCardStore::ListingSql(std::uint32_t nUserId, const CDavScope& scope, bool bDetails) {
  const std::string strUser = std::to_string(nUserId);
  // The parts of a union must have equally many columns, so the names part is filled up with four
  // NULLs when the values are asked for.
  const char* pszNoValues = bDetails ? ", NULL, NULL, NULL, NULL" : "";
  // Three parts in one statement, so that they are read at one moment: the records, their
  // values and the names clients gave them, each along its own key. (The values' order is
  // made by the sink: a part of a union keeps none.)
  return "SELECT 0 AS part, a.CLSID, a.dav_changed, NULL AS detail_no, NULL AS href, NULL AS uid" +
         std::string(bDetails ? ", NULL AS prop_name, NULL AS prop_params, NULL AS prop_label, NULL AS prop_value" : "") +
         " FROM quorvendal_addressbook a WHERE a.user_id = " + strUser + ScopeSql(scope, strUser, "a", false) +
         " UNION ALL SELECT 1, d.CLSID, d.dav_changed, d.detail_no, NULL, NULL" +
         (bDetails ? ", d.prop_name, d.prop_params, d.prop_label, d.prop_value" : "") + " FROM " +
         CRecordDetailsSql::kTableName + " d WHERE d.user_id = " + strUser + ScopeSql(scope, strUser, "d", false) +
         " UNION ALL SELECT 2, n.CLSID, NULL, NULL, n.href, n.uid" + pszNoValues + " FROM " + kNameTable +
         " n WHERE n.user_id = " + strUser + ScopeSql(scope, strUser, "n", scope.m_eKind == CDavScope::EKind::Names);
}

std::string CDavCardStore::CardsSql(std::uint32_t nUserId, const CDavScope& scope) {
  const std::string strUser = std::to_string(nUserId);
  return "SELECT a.* FROM quorvendal_addressbook a WHERE a.user_id = " + strUser + ScopeSql(scope, strUser, "a", false);
}

// Lists a user's stored states without their contents, which can be large. With pWanted, the one
// state asked for is read in full by the same statement; with null, no contents are read.
std::string CDavCardStore::StatesSql(std::uint32_t nUserId, const CDavBookState::Digest* pWanted, int nDays) {
  const std::string strUser = std::to_string(nUserId);
  std::string strSql = std::string("SELECT token, made, made < NOW(6) - INTERVAL ") + std::to_string(nDays) +
                       " DAY, NULL FROM " + kStateTable + " WHERE user_id = " + strUser;
  if (pWanted)
    strSql += std::string(" UNION ALL SELECT token, made, 0, state FROM ") + kStateTable + " WHERE user_id = " + strUser +
              " AND token = " + DigestLiteral(*pWanted);
  return strSql;
}

std::string CDavCardStore::StoreSql(std::uint32_t nUserId, const CDavBookState::Digest& digest,
                                    const CDavBookState& state) {
  // A token already stored only gets a new time. Its contents need no rewriting, since equal
  // digests stand for equal states.
  return std::string("INSERT INTO ") + kStateTable + " (user_id, token, cards, state) VALUES (" +
         std::to_string(nUserId) + ", " + DigestLiteral(digest) + ", " + std::to_string(state.Size()) + ", " +
         HexLiteral(state.Encode()) + ") ON DUPLICATE KEY UPDATE made = NOW(6)";
}

std::string CDavCardStore::ForgetSql(std::uint32_t nUserId, const std::vector<CDavBookState::Digest>& vecDigests) {
  std::string strList;
  for (const CDavBookState::Digest& digest : vecDigests) {
    if (!strList.empty()) strList += ',';
    strList += DigestLiteral(digest);
  }
  // An empty "IN ()" would be a syntax error, while "IN (NULL)" is valid and matches no row, so
  // the statement then deletes nothing.
  if (strList.empty()) strList = "NULL";
  return std::string("DELETE FROM ") + kStateTable + " WHERE user_id = " + std::to_string(nUserId) + " AND token IN (" +
         strList + ")";
}

bool CDavCardStore::MustStore(const std::vector<CDavStatesSink::CStored>& vecStored,
                              const CDavBookState::Digest& digest) {
  // The times are compared as text. That gives the right order because MySQL writes date and time
  // with the largest unit first and in fixed width.
  const CDavStatesSink::CStored* pNewest = nullptr;
  for (const CDavStatesSink::CStored& stored : vecStored)
    if (!pNewest || pNewest->m_strMade < stored.m_strMade) pNewest = &stored;
  // The newest stays; one told again after others counts as the newest once more.
  return !pNewest || pNewest->m_digest != digest;
}

// The state with this digest is never listed as outdated, however old it is, and it takes one of
// the nKeep places.
std::vector<CDavBookState::Digest> CDavCardStore::Outdated(const std::vector<CDavStatesSink::CStored>& vecStored,
                                                           const CDavBookState::Digest& digest, std::size_t nKeep) {
  std::vector<const CDavStatesSink::CStored*> vecOthers;
  for (const CDavStatesSink::CStored& stored : vecStored)
    if (stored.m_digest != digest) vecOthers.push_back(&stored);
  std::sort(vecOthers.begin(), vecOthers.end(), [](const auto* a, const auto* b) { return a->m_strMade > b->m_strMade; });
  std::vector<CDavBookState::Digest> vecOutdated;
  // With nKeep 3, the two newest others stay (1 and 2 are below 3) and those from the third on go.
  // With 0 or 1, all others go. One marked old goes even when there is room.
  for (std::size_t i = 0; i < vecOthers.size(); ++i)
    if (i + 1 >= std::max<std::size_t>(nKeep, 1) || vecOthers[i]->m_bOld) vecOutdated.push_back(vecOthers[i]->m_digest);
  return vecOutdated;
}

CDavCardStore::CDavCardStore(CDbConnection& connection, std::uint32_t nUserId)
    : m_connection(connection), m_nUserId(nUserId), m_strUser(std::to_string(nUserId)) {}

// The one rule for a card's name, used by the listing and by CDavCard alike, so that states and
// single cards agree on it.
std::string CDavCardStore::NameOf(const std::string& strHref, const std::string& strClsid) {
  return strHref.empty() ? strClsid + ".vcf" : strHref;
}

// Returns false so that a caller can record the error and fail in one statement. A later success
// does not clear these fields, so they mean something only after a failure.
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

// Names not found are simply missing from vecFound, which follows no fixed order, so a caller has
// to match the pairs by name. False means that a query failed, not that a name is unknown.
bool CDavCardStore::Resolve(const std::vector<std::string>& vecNames,
                            std::vector<std::pair<std::string, std::string>>& vecFound) {
  vecFound.clear();
  if (vecNames.empty()) return true;
  // The join with the address book leaves out names whose record is gone.
  CDbRows rows;
  // A stored name wins; a card without one is named after its CLSID.
  if (!Run(std::string("SELECT n.href, n.CLSID FROM ") + kNameTable +
               " n JOIN quorvendal_addressbook a ON a.user_id = n.user_id AND a.CLSID = n.CLSID WHERE n.user_id = " +
               m_strUser + " AND n.href IN (" + InList(vecNames) + ")",
           rows))
    return false;
  for (const auto& row : rows.m_vecRows) vecFound.emplace_back(row[0].value_or(""), row[1].value_or(""));
  const std::vector<std::string> vecStems = Stems(vecNames);
  if (vecStems.empty()) return true;
  // The second query takes the cards with no stored name, whether they have no row in the names
  // table or one that holds just a UID. A card with a stored name cannot be reached by its CLSID.
  CDbRows byClsid;
  if (!Run(std::string("SELECT a.CLSID FROM quorvendal_addressbook a LEFT JOIN ") + kNameTable +
               " n ON n.user_id = a.user_id AND n.CLSID = a.CLSID WHERE a.user_id = " + m_strUser +
               " AND a.CLSID IN (" + InList(vecStems) + ") AND n.href IS NULL",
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

// Does not go through Run, so the error that led to the rollback stays readable. If ROLLBACK
// itself fails, closing the connection makes the server end the transaction.
void CDavCardStore::Rollback() {
  CDbRows rows;
  CDbError error;
  // A connection that failed is closed, which ends the transaction as well.
  if (m_connection.IsOpen() && !m_connection.Execute("ROLLBACK", rows, error)) m_connection.Close();
}

// Gives one row for each detail value, with the record's columns repeated. The left joins keep a
// record without details or stored name, whose row then has NULL in those columns.
std::string CDavCardStore::TagSql(const std::string& strUser, const std::string& strClsid) {
  return std::string("SELECT a.CLSID, a.dav_changed, a.comp_web_Login_ID, a.comp_web_LogPwd, a.gui_attribute, "
                     "d.detail_no, d.dav_changed, n.uid FROM quorvendal_addressbook a LEFT JOIN ") +
         CRecordDetailsSql::kTableName + " d ON d.user_id = a.user_id AND d.CLSID = a.CLSID LEFT JOIN " + kNameTable +
         " n ON n.user_id = a.user_id AND n.CLSID = a.CLSID WHERE a.user_id = " + strUser + " AND a.CLSID = " +
         Quoted(strClsid);
}

// Must feed the tag the same values as CDavListingSink::Row does. If the two differed, a card's
// ETag would not match the one in the book's state, and clients would take it for changed.
std::string CDavCardStore::TagOf(const CDbRows& rows) {
  CDavCardTag tag;
  // No rows means no such record, and the result is the tag of sixteen zeros in quotes. Version
  // therefore returns true with that tag for a missing card.
  if (rows.m_vecRows.empty()) return CDavCardTag::ETag(0);
  const auto& first = rows.m_vecRows[0];
  tag.Record(first[0].value_or(""), first[1].value_or(""));
  tag.Uid(first[7].value_or(""));
  // A record without details still has one row, with a NULL detail number, which must not be
  // counted as a value.
  for (const auto& row : rows.m_vecRows)
    if (row[5]) tag.Detail(*row[5], row[6].value_or(""));
  return CDavCardTag::ETag(tag.Value());
}

bool CDavCardStore::LockRecord(const std::string& strClsid, bool& bFound, std::string& strETag, AddressRecord& kept) {
  CDbRows rows;
  // FOR UPDATE holds the rows until the transaction ends, so the ETag compared by the caller is
  // still true when it writes. Outside a transaction the lock would be gone at once.
  if (!Run(TagSql(m_strUser, strClsid) + " FOR UPDATE", rows)) return false;
  bFound = !rows.m_vecRows.empty();
  // A missing record is no error: the result is true with bFound false, and strETag and kept stay
  // as they were.
  if (!bFound) return true;
  strETag = TagOf(rows);
  const auto& row = rows.m_vecRows[0];
  kept.comp_web_Login_ID = row[2].value_or("");
  kept.comp_web_LogPwd = row[3].value_or("");
  kept.gui_attribute = std::strtoull(row[4].value_or("0").c_str(), nullptr, 10);
  return true;
}

// Searches the records of all users, not just this one's, so a CLSID taken by someone else is
// seen. bOurs tells the two cases apart and is false when nothing was found.
bool CDavCardStore::ClsidInUse(const std::string& strClsid, bool& bInUse, bool& bOurs) {
  CDbRows rows;
  if (!Run("SELECT user_id FROM quorvendal_addressbook WHERE CLSID = " + Quoted(strClsid), rows)) return false;
  bInUse = !rows.m_vecRows.empty();
  bOurs = bInUse && rows.m_vecRows[0][0].value_or("") == m_strUser;
  return true;
}

// pAffected may be null. It is set only on success, so after a failure it still holds the caller's
// old value.
bool CDavCardStore::Write(const std::string& strSql, std::uint64_t* pAffected) {
  CDbRows rows;
  if (!Run(strSql, rows)) return false;
  if (pAffected) *pAffected = rows.m_nAffected;
  return true;
}

// A card that went from five values to three has three written and the rest trimmed. An empty list
// skips the write and trims from zero. These are two statements, so a transaction is needed for
// both to take effect together.
bool CDavCardStore::WriteDetails(const std::string& strClsid, const CRecordDetails& details) {
  CDbRows rows;
  // New values first, then the rows beyond them.
  if (!details.empty() && !Run(CRecordDetailsSql::BuildWriteStatement(m_nUserId, strClsid, details), rows)) return false;
  return Run(CRecordDetailsSql::BuildTrimStatement(m_nUserId, strClsid, details.size()), rows);
}

bool CDavCardStore::SetName(const std::string& strClsid, const std::string& strHref, const std::string& strUid) {
  CDbRows rows;
  // A name is one card's: a card deleted before under this name gives it up.
  if (!strHref.empty() && !Run(std::string("DELETE FROM ") + kNameTable + " WHERE user_id = " + m_strUser +
                                   " AND href = " + Quoted(strHref) + " AND CLSID <> " + Quoted(strClsid),
                               rows))
    return false;
  // Without a name or a UID the row would say nothing, so it is removed and the card is named
  // after its CLSID again.
  if (strHref.empty() && strUid.empty()) return ForgetName(strClsid);
  // A missing name is stored as NULL and not as an empty text, because Resolve finds the cards
  // without a name by "href IS NULL".
  const std::string strValues = (strHref.empty() ? std::string("NULL") : Quoted(strHref)) + ", " +
                                (strUid.empty() ? std::string("NULL") : Quoted(strUid));
  return Run(std::string("INSERT INTO ") + kNameTable + " (user_id, CLSID, href, uid) VALUES (" + m_strUser + ", " +
                 Quoted(strClsid) + ", " + strValues + ") ON DUPLICATE KEY UPDATE href = VALUES(href), uid = VALUES(uid)",
             rows);
}

bool CDavCardStore::ForgetName(const std::string& strClsid) {
  CDbRows rows;
  return Run(std::string("DELETE FROM ") + kNameTable + " WHERE user_id = " + m_strUser + " AND CLSID = " +
                 Quoted(strClsid),
             rows);
}

// The marker is part of the tag, so this gives a card a new ETag even if no column of its record
// changed. The added microsecond makes the marker differ when two changes fall into the same
// instant.
bool CDavCardStore::Touch(const std::string& strClsid) {
  CDbRows rows;
  // Later than the marker it has, even on a clock that went back.
  return Run("UPDATE quorvendal_addressbook SET dav_changed = GREATEST(NOW(6), dav_changed + INTERVAL 1 MICROSECOND)"
             " WHERE user_id = " + m_strUser + " AND CLSID = " + Quoted(strClsid),
             rows);
}

// Reads the ETag without a lock. After a write in the same transaction it gives the new tag, as a
// transaction sees its own changes.
bool CDavCardStore::Version(const std::string& strClsid, std::string& strETag) {
  CDbRows rows;
  if (!Run(TagSql(m_strUser, strClsid), rows)) return false;
  strETag = TagOf(rows);
  return true;
}

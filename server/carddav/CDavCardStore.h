// The statements of the address-book service on one owner's records: the book's cards with
// their names and tags (from the change markers of CCardDavSchema, with or without their
// More details), the cards' columns (streamed row by row to the caller, so a book of any size
// is answered without holding its result twice), the states told to clients under their sync
// tokens, and the writes of a card inside one transaction. Every value in a statement is
// quoted (CMySQLUtil::QuoteSqlText), a number formatted here or bytes written as hex.
// The statement texts and sinks serve both ways a request runs (CDavReads); the blocking
// calls are for the writes, on the caller's connection on a worker thread.
// One object per request; the sinks are used by the thread that runs their statement.
#pragma once

#include "../db/CDbRowSink.h"
#include "CDavBookState.h"
#include "records/AddressRecord.h"
#include "records/CRecordDetail.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CDbConnection;
struct CDbError;
struct CDbRows;

struct CDavCard {
  AddressRecord m_record;  // user_image holds the photo's bytes
  std::string m_strHref;   // the resource name a client gave it ("" for none)
  std::string m_strUid;    // the client's own UID when it is not the CLSID
  std::uint64_t m_nTag = 0;
  bool m_bGone = false;    // a name a sync reports as gone (then only m_strHref counts)
  std::string Name() const;
  std::string ETag() const { return CDavCardTag::ETag(m_nTag); }
};

// The cards a statement reads: the whole book, the cards of some resource names (decoded),
// or those of some CLSIDs.
struct CDavScope {
  enum class EKind { Book, Names, Clsids };
  EKind m_eKind = EKind::Book;
  std::vector<std::string> m_vecValues;
  static CDavScope Book() { return CDavScope(); }
  static CDavScope Names(std::vector<std::string> vecNames) { return {EKind::Names, std::move(vecNames)}; }
  static CDavScope Clsids(std::vector<std::string> vecClsids) { return {EKind::Clsids, std::move(vecClsids)}; }
};

// The cards of a listing statement (CDavCardStore::ListingSql): each card's CLSID, name, UID,
// tag and, when the statement reads them, its More details in their order. The rows come in
// three parts (records, values, names) in any order; Finish makes the cards.
class CDavListingSink : public CDbRowSink {
public:
  struct CListed {
    std::string m_strClsid;
    std::string m_strHref;
    std::string m_strUid;
    std::uint64_t m_nTag = 0;
    CRecordDetails m_details;
    std::string Name() const;
  };

  // Names: the scope's names, when it has some; only cards of exactly these names are kept
  // (the database compares names without regard to case).
  explicit CDavListingSink(const CDavScope& scope);
  void Columns(const std::vector<std::string>& vecNames) override;
  bool Row(const char* const* ppValues, const unsigned long* pLengths) override;

  // The cards read, by CLSID (the database's order is kept in Cards()). Once, after the
  // statement has ended.
  void Finish();
  const std::vector<CListed>& Cards() const { return m_vecCards; }
  std::vector<CListed>& Cards() { return m_vecCards; }
  // The card of a CLSID (any letter case), or null.
  CListed* Find(const std::string& strClsid);
  // The book's state as these cards make it.
  CDavBookState State() const;

private:
  struct CRead {
    bool m_bRecord = false;
    CListed m_card;
    CDavCardTag m_tag;
    std::vector<std::pair<int, CRecordDetail>> m_vecDetails;  // (detail_no, value)
  };
  std::vector<std::string> m_vecNames;  // sorted; empty: any name
  bool m_bNames = false;
  std::vector<int> m_vecColumns;
  std::vector<CRead> m_vecRead;
  std::unordered_map<std::string, std::size_t> m_mapIndex;  // lower-case CLSID -> m_vecRead
  std::vector<CListed> m_vecCards;
  std::unordered_map<std::string, std::size_t> m_mapCards;
};

// Turns the rows of a card statement (CardsSql) into records as they arrive, the photo
// decoded.
class CDavCardSink : public CDbRowSink {
public:
  using FnRecord = std::function<void(AddressRecord& record)>;
  explicit CDavCardSink(FnRecord fnRecord) : m_fnRecord(std::move(fnRecord)) {}
  void Columns(const std::vector<std::string>& vecNames) override;
  bool Row(const char* const* ppValues, const unsigned long* pLengths) override;

private:
  enum { kIgnored = -1, kPhoto = 0, kUserId, kGuiAttribute, kFirstText };
  FnRecord m_fnRecord;
  std::vector<int> m_vecColumns;
  std::vector<std::string> m_vecNames;
  AddressRecord m_record;
};

// The states of a book stored under tokens (StatesSql): each token's digest, when it was
// stored and whether it is past its days, and the stored form of the state asked for.
class CDavStatesSink : public CDbRowSink {
public:
  struct CStored {
    CDavBookState::Digest m_digest{};
    std::string m_strMade;  // the server's datetime text: sorts as the times do
    bool m_bOld = false;
  };
  void Columns(const std::vector<std::string>&) override {}
  bool Row(const char* const* ppValues, const unsigned long* pLengths) override;

  std::vector<CStored> m_vecStored;  // in no order
  bool m_bFound = false;             // the state asked for was there
  std::string m_strState;            // its stored form
};

class CDavCardStore {
public:
  // The statements, for the caller that runs them (CDavReads, without blocking or blocking).
  // The cards of the scope with their tags, and with bDetails their More details; rows for
  // CDavListingSink.
  static std::string ListingSql(std::uint32_t nUserId, const CDavScope& scope, bool bDetails);
  // The columns of the cards of the scope (names are not a scope of this statement), rows
  // for CDavCardSink.
  static std::string CardsSql(std::uint32_t nUserId, const CDavScope& scope);
  // Every state of the book stored under a token, with the stored form of `wanted` (when
  // given); nDays: the age past which a state is old. Rows for CDavStatesSink.
  static std::string StatesSql(std::uint32_t nUserId, const CDavBookState::Digest* pWanted, int nDays);
  // Stores a state under its digest (or marks it the newest again).
  static std::string StoreSql(std::uint32_t nUserId, const CDavBookState::Digest& digest, const CDavBookState& state);
  // Removes these stored states of the book.
  static std::string ForgetSql(std::uint32_t nUserId, const std::vector<CDavBookState::Digest>& vecDigests);
  // Whether the state told under digest must be stored (it is not the newest one stored),
  // and which stored ones go once it is: those past their days and those beyond the newest
  // nKeep (the told one counted).
  static bool MustStore(const std::vector<CDavStatesSink::CStored>& vecStored, const CDavBookState::Digest& digest);
  static std::vector<CDavBookState::Digest> Outdated(const std::vector<CDavStatesSink::CStored>& vecStored,
                                                     const CDavBookState::Digest& digest, std::size_t nKeep);

  CDavCardStore(CDbConnection& connection, std::uint32_t nUserId);

  // The resource name of a record's card: its stored name, else "<CLSID>.vcf".
  static std::string NameOf(const std::string& strHref, const std::string& strClsid);

  // The CLSID of each live card named in vecNames (decoded resource names), as pairs of
  // name and CLSID; names of no card are left out.
  bool Resolve(const std::vector<std::string>& vecNames, std::vector<std::pair<std::string, std::string>>& vecFound);

  // Inside a transaction (Begin ... Commit, or Rollback on any failure):
  bool Begin();
  bool Commit();
  void Rollback();
  // The card's ETag and the columns a card never carries, its rows locked until the end of
  // the transaction (the record's and its More details', so that no other writer changes
  // either meanwhile). False on a failure; bFound false when the book holds no such record.
  bool LockRecord(const std::string& strClsid, bool& bFound, std::string& strETag, AddressRecord& kept);
  // Whether some record (of any owner) has this CLSID, and whether it is one of this book's.
  bool ClsidInUse(const std::string& strClsid, bool& bInUse, bool& bOurs);
  // Runs one of the record layer's statements.
  bool Write(const std::string& strSql, std::uint64_t* pAffected = nullptr);
  // Makes details the record's More details (the rows beyond them go).
  bool WriteDetails(const std::string& strClsid, const CRecordDetails& details);
  // Stores the card's resource name and the client's UID (empty: none) beside the record.
  bool SetName(const std::string& strClsid, const std::string& strHref, const std::string& strUid);
  // Forgets the card's resource name and UID (its record is deleted).
  bool ForgetName(const std::string& strClsid);
  // Gives the record's card a new tag although none of its values changed.
  bool Touch(const std::string& strClsid);
  // The record's card ETag after a write.
  bool Version(const std::string& strClsid, std::string& strETag);

  const std::string& Error() const { return m_strError; }
  // True when the last failure was a lost or unreachable database (503), not a statement.
  bool Unavailable() const { return m_bUnavailable; }
  // True when the last failure was a write that lost to another one at the same time (a
  // deadlock, a lock wait past its time, a cluster's certification conflict): worth one
  // more try of the whole transaction.
  bool Conflicted() const { return m_nErrorCode == 1213 || m_nErrorCode == 1205; }

private:
  // Notes the failure; false.
  bool Failed(const CDbError& error);
  bool Run(const std::string& strSql, CDbRows& rows);
  // The card's tag from the rows of TagSql.
  static std::string TagSql(const std::string& strUser, const std::string& strClsid);
  static std::string TagOf(const CDbRows& rows);

  CDbConnection& m_connection;
  const std::uint32_t m_nUserId;
  const std::string m_strUser;  // the owner number as statement text
  std::string m_strError;
  bool m_bUnavailable = false;
  unsigned int m_nErrorCode = 0;
};

// Writes imported contacts (the cards of a vCard file, the rows of a CSV file) into the
// address book of the user who imports them, once: the user's records are read first
// (LoadBook, without their photos) and a contact that may double one of them
// (CRecordMatcher) is skipped, merged into that record (CRecordMerge: empty fields filled,
// differing values added to its More details) or written as a new record, as the user chose.
// A new record gets the owner's number and its key from the file when it has one (a key
// another user's record holds gives it a new one; one the file gave an earlier contact
// refuses it as held already), else a new GUID; its further values are
// written after it. Records go out `batchRecords` at a time in one statement (a batch the
// server refuses is sent again record by record, so a refusal names its record); 1 sends
// every record on its own. Each outcome is told in the result: new, updated, already in the
// book, or refused with the item's place, name and reason, and what was noticed of the items
// that went in. When the server cannot be reached (the same failure, not a refusal of the
// record, kBreakOffRepeats times in a row) the import is broken off.
// Threads: the calling thread; sends through the record layer given, which stays the
// caller's and must not be used by anyone else meanwhile.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "../dbremote/CImportResult.h"
#include "AddressRecord.h"
#include "CRecordMatcher.h"

class CAutoCode_User;

class CRecordImport {
public:
    // What becomes of a contact the book may hold already.
    enum class EDoubles { Skip, Update, AsNew };
    static constexpr int kBreakOffRepeats = 3;
    // Bytes of records sent in one statement at most (a batch ends before a record that
    // would pass it).
    static constexpr std::size_t kBatchBytes = 4u * 1024 * 1024;

    CRecordImport(CAutoCode_User& book, std::uint64_t userId, CImportResult& result, std::size_t batchRecords = 1);

    // Reads the user's records and their further values. False with the reason when they
    // could not be read (nothing is imported then).
    bool LoadBook(std::string& error);
    // True when the book holds no record (nothing can be a double).
    bool BookIsEmpty() const { return m_matcher.Size() == 0; }
    // Whether `contact` may double a record of the book.
    bool IsDouble(const AddressRecord& contact) const;
    void SetDoubles(EDoubles choice) { m_eDoubles = choice; }
    // How a refusal names an item and its key: ("card", "UID"); ("record", "key") at first.
    void SetWords(const std::string& noun, const std::string& keyName) {
        m_strNoun = noun;
        m_strKeyName = keyName;
    }

    // Writes one contact, at once or with the next batch. `item` names it in the result;
    // `notices` (what its reading noticed) and `details` (the properties or columns it put
    // into More details) are told once it went in. False once the import is broken off.
    bool Add(AddressRecord contact, const CImportResult::CItem& item, const std::vector<std::string>& notices = {},
             const std::vector<std::pair<std::string, std::size_t>>& details = {});
    // Sends what waits. False when the import was broken off.
    bool Finish();
    bool IsBrokenOff() const { return m_bBrokenOff; }

    // True when `error` is the gateway's answer to a statement the database refused (a fault
    // of the record), as opposed to a failure to reach the server or the database.
    static bool IsRefusal(const std::string& error);

private:
    struct CPending {
        AddressRecord m_record;
        CImportResult::CItem m_item;
        std::vector<std::string> m_vNotices;
        std::vector<std::pair<std::string, std::size_t>> m_vDetails;
        bool m_bKeyFromFile = false;
    };

    bool Flush();
    // One record on its own (its key renewed once when another user's record holds it).
    bool InsertOne(CPending& pending);
    bool Update(const CRecordMatcher::CMatch& match, const AddressRecord& contact, const CImportResult::CItem& item);
    void Succeeded(const CPending& pending);
    // A failure of an item: refused (a fault of its own), or one more of the failures that
    // break the import off. False once broken off.
    bool Failed(const CImportResult::CItem& item, const std::string& error);

    CAutoCode_User& m_book;
    std::uint64_t m_nUserId;
    std::uint32_t m_nOwner;
    CImportResult& m_result;
    std::size_t m_nBatchRecords;
    CRecordMatcher m_matcher;
    EDoubles m_eDoubles = EDoubles::Skip;
    std::vector<CPending> m_vPending;
    // Keys of the records this import wrote: a file that holds a key twice holds one card twice.
    std::set<std::string> m_setWrittenKeys;
    std::size_t m_nPendingBytes = 0;
    std::string m_strLastFailure;
    int m_nRepeats = 0;
    bool m_bBrokenOff = false;
    std::string m_strNoun = "record";
    std::string m_strKeyName = "key";
};

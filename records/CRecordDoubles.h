// The possible doubles among one owner's records, for the main window's Find doubles: every
// pair of records that CRecordMatcher says may be the same person (the same key, e-mail
// address or mobile number, or the same first and last name with one more value in common),
// each pair once; and the merge of a pair: one record kept, the other merged into it
// (CRecordMerge: its empty fields filled, the other's differing values kept in its further
// values, the other's photo when it has none) and then deleted.
// Reading and merging go through the record layer; finding the pairs is pure.
// A value type; GUI thread (the record layer is the caller's).
#pragma once
#include "AddressRecord.h"
#include "CRecordMatcher.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CAutoCode_User;

class CRecordDoubles {
public:
    struct CPair {
        std::size_t m_nFirst = 0;   // places in Records()
        std::size_t m_nSecond = 0;
        CRecordMatcher::EReason m_eReason = CRecordMatcher::EReason::Key;
    };

    // Reads the owner's records (without photos, with their further values) and finds the
    // pairs. False with the reason when the records could not be read.
    bool Find(CAutoCode_User& book, std::uint32_t owner, std::string& error);
    // The pairs among `records`, each once (the earlier record first), in the records' order.
    static std::vector<CPair> PairsOf(const std::vector<AddressRecord>& records);

    const std::vector<AddressRecord>& Records() const { return m_vRecords; }
    const std::vector<CPair>& Pairs() const { return m_vPairs; }

    // Merges the record `otherKey` into the record `keptKey` of `owner` and deletes it. On
    // success `keptBefore` and `deleted` are both records as they were (photo and further
    // values included), for taking the merge back. False with the reason when it could not
    // be done; `keptWritten` then tells whether the kept record was already changed (and
    // `keptBefore` is what it was), while the other one is still there.
    static bool Merge(CAutoCode_User& book, std::uint32_t owner, const std::string& keptKey,
                      const std::string& otherKey, AddressRecord& keptBefore, AddressRecord& deleted,
                      bool& keptWritten, std::string& error);

private:
    // The whole record `key` of `owner`: columns, photo, further values.
    static bool ReadWhole(CAutoCode_User& book, std::uint32_t owner, const std::string& key, AddressRecord& record,
                          std::string& error);

    std::vector<AddressRecord> m_vRecords;
    std::vector<CPair> m_vPairs;
};

#include "CRecordDoubles.h"

#include "CAutoCode_User.h"
#include "CRecordMerge.h"

bool CRecordDoubles::Find(CAutoCode_User& book, std::uint32_t owner, std::string& error)
{
    std::vector<AddressRecord> records;
    if (!book.ReadOwnerRecords(owner, records, error))
        return false;
    m_vPairs = PairsOf(records);
    m_vRecords = std::move(records);
    return true;
}

std::vector<CRecordDoubles::CPair> CRecordDoubles::PairsOf(const std::vector<AddressRecord>& records)
{
    CRecordMatcher matcher;
    for (const AddressRecord& record : records)
        matcher.Add(record);
    std::vector<CPair> pairs;
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (const CRecordMatcher::CMatch& match : matcher.FindAll(records[i])) {
            // Each pair once, from its earlier record; a record is no double of itself.
            if (match.m_nIndex <= i)
                continue;
            CPair pair;
            pair.m_nFirst = i;
            pair.m_nSecond = match.m_nIndex;
            pair.m_eReason = match.m_eReason;
            pairs.push_back(pair);
        }
    }
    return pairs;
}

bool CRecordDoubles::ReadWhole(CAutoCode_User& book, std::uint32_t owner, const std::string& key,
                               AddressRecord& record, std::string& error)
{
    RecordMap found;
    if (!book.FindRecords("CLSID", key, "=", &found, &error))
        return false;
    if (found.empty() || found.begin()->second.user_id != owner) {
        error = "the contact is no longer in the address book";
        return false;
    }
    record = found.begin()->second;
    return book.FindDetails(owner, key, record.moreDetails, &error);
}

bool CRecordDoubles::Merge(CAutoCode_User& book, std::uint32_t owner, const std::string& keptKey,
                           const std::string& otherKey, AddressRecord& keptBefore, AddressRecord& deleted,
                           bool& keptWritten, std::string& error)
{
    keptWritten = false;
    if (keptKey == otherKey) {
        error = "a contact cannot be merged into itself";
        return false;
    }
    // Both as they are now, so that nothing is merged from what the list showed a while ago
    // and the merge can be taken back whole.
    if (!ReadWhole(book, owner, keptKey, keptBefore, error) || !ReadWhole(book, owner, otherKey, deleted, error))
        return false;
    AddressRecord merged = keptBefore;
    CRecordMerge::Merge(merged, deleted);
    std::string message;
    if (!book.UpdateRecordString(merged, &message)) {
        error = message.empty() ? std::string("no answer from the server") : message;
        return false;
    }
    keptWritten = true;
    if (!book.WriteDetails(owner, keptKey, merged.moreDetails, &error, keptBefore.moreDetails.size()))
        return false;
    // Only now, with everything of it in the kept record, does the other one go.
    return book.DeleteRecord(otherKey, &error);
}

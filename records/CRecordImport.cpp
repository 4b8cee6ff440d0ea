#include "CRecordImport.h"

#include <boost/property_tree/ptree.hpp>

#include "../foundation/CAppFolder.h"
#include "../foundation/CFailureText.h"
#include "../platform/CPlatformGuid.h"
#include "CAutoCode_User.h"
#include "CRecordMapping.h"
#include "CRecordMerge.h"

namespace {

// The heading of the gateway's page for a statement the database rejected.
const char kRefusedByDatabase[] = "rejected by the database";

bool IsDuplicateKey(const std::string& error) { return error.find("Duplicate entry") != std::string::npos; }

std::size_t RecordBytes(const AddressRecord& record) {
    std::size_t bytes = record.user_image.size() * 4 / 3 + 512;
    for (const std::string& column : AddressRecord::ColumnNames()) {
        if (const std::string* field = record.TextField(column)) bytes += field->size();
    }
    return bytes;
}

}  // namespace

CRecordImport::CRecordImport(CAutoCode_User& book, std::uint64_t userId, CImportResult& result,
                             std::size_t batchRecords)
    : m_book(book),
      m_nUserId(userId),
      m_nOwner(CAppFolder::UserIdNumber(userId)),
      m_result(result),
      m_nBatchRecords(batchRecords == 0 ? 1 : batchRecords) {}

bool CRecordImport::IsRefusal(const std::string& error) { return error.find(kRefusedByDatabase) != std::string::npos; }

bool CRecordImport::LoadBook(std::string& error) {
    std::vector<AddressRecord> records;
    if (!m_book.ReadOwnerRecords(m_nOwner, records, error)) return false;
    for (const AddressRecord& record : records) m_matcher.Add(record);
    return true;
}

bool CRecordImport::IsDouble(const AddressRecord& contact) const {
    CRecordMatcher::CMatch match;
    return m_matcher.Find(contact, match);
}

bool CRecordImport::Add(AddressRecord contact, const CImportResult::CItem& item,
                        const std::vector<std::string>& notices,
                        const std::vector<std::pair<std::string, std::size_t>>& details) {
    if (m_bBrokenOff) return false;
    contact.user_id = m_nOwner;
    CRecordMatcher::CMatch match;
    const bool isDouble = m_matcher.Find(contact, match);
    if (isDouble && m_eDoubles == EDoubles::Skip) {
        m_result.AddAlreadyInBook();
        return true;
    }
    if (isDouble && m_eDoubles == EDoubles::Update) {
        // In file order: what waits goes first.
        if (!Flush()) return false;
        return Update(match, contact, item);
    }
    CPending pending;
    pending.m_bKeyFromFile = !contact.CLSID.empty();
    // A key the book holds already (a double imported as new) is the other record's.
    if (pending.m_bKeyFromFile && isDouble &&
        CRecordMatcher::KeyOf(m_matcher.Record(match.m_nIndex).CLSID) == CRecordMatcher::KeyOf(contact.CLSID)) {
        contact.CLSID.clear();
        pending.m_bKeyFromFile = false;
    }
    if (contact.CLSID.empty()) contact.CLSID = CPlatformGuid::NewGuidText();
    const std::size_t bytes = RecordBytes(contact);
    if (!m_vPending.empty() && m_nPendingBytes + bytes > kBatchBytes && !Flush()) return false;
    pending.m_record = std::move(contact);
    pending.m_item = item;
    pending.m_vNotices = notices;
    pending.m_vDetails = details;
    m_vPending.push_back(std::move(pending));
    m_nPendingBytes += bytes;
    if (m_vPending.size() >= m_nBatchRecords) return Flush();
    return true;
}

bool CRecordImport::Finish() { return Flush(); }

void CRecordImport::Succeeded(const CPending& pending) {
    m_result.AddImported();
    m_setWrittenKeys.insert(CRecordMatcher::KeyOf(pending.m_record.CLSID));
    for (const std::string& notice : pending.m_vNotices) {
        CImportResult::CItem item = pending.m_item;
        item.m_strText = notice;
        m_result.Notice(item);
    }
    for (const auto& entry : pending.m_vDetails) m_result.KeepInDetails(entry.first, entry.second);
    m_strLastFailure.clear();
    m_nRepeats = 0;
}

bool CRecordImport::Failed(const CImportResult::CItem& item, const std::string& error) {
    CImportResult::CItem refused = item;
    refused.m_strText = error;
    m_result.Refuse(refused);
    if (IsRefusal(error)) {
        m_strLastFailure.clear();
        m_nRepeats = 0;
        return true;
    }
    m_nRepeats = error == m_strLastFailure ? m_nRepeats + 1 : 1;
    m_strLastFailure = error;
    if (m_nRepeats >= kBreakOffRepeats) {
        m_result.BreakOff(item.m_nLine, error);
        m_bBrokenOff = true;
        return false;
    }
    return true;
}

bool CRecordImport::InsertOne(CPending& pending) {
    std::string error;
    bool sent = m_book.InsertRecord(pending.m_record, &error);
    if (!sent && pending.m_bKeyFromFile && IsRefusal(error) && IsDuplicateKey(error) &&
        m_setWrittenKeys.count(CRecordMatcher::KeyOf(pending.m_record.CLSID)) > 0)
        return Failed(pending.m_item, "the address book already holds this " + m_strNoun + " (" + m_strKeyName + " " +
                                          pending.m_record.CLSID + ")");
    if (!sent && pending.m_bKeyFromFile && IsRefusal(error) && IsDuplicateKey(error)) {
        // The file's key is another user's record's: this one gets a key of its own.
        pending.m_record.CLSID = CPlatformGuid::NewGuidText();
        pending.m_bKeyFromFile = false;
        error.clear();
        sent = m_book.InsertRecord(pending.m_record, &error);
    }
    if (!sent) {
        if (error.empty()) error = "the server did not take the record";
        return Failed(pending.m_item, error);
    }
    std::string detailsError;
    if (!m_book.WriteNewDetails(m_nOwner, {&pending.m_record}, &detailsError))
        pending.m_vNotices.push_back("its More details could not be stored: " + CFailureText::OneLine(detailsError));
    Succeeded(pending);
    return true;
}

bool CRecordImport::Flush() {
    std::vector<CPending> batch;
    batch.swap(m_vPending);
    m_nPendingBytes = 0;
    if (batch.empty()) return !m_bBrokenOff;
    if (batch.size() > 1) {
        std::vector<const AddressRecord*> records;
        for (const CPending& pending : batch) records.push_back(&pending.m_record);
        std::string error;
        if (m_book.InsertRecords(records, &error)) {
            std::string detailsError;
            const bool detailsStored = m_book.WriteNewDetails(m_nOwner, records, &detailsError);
            for (CPending& pending : batch) {
                // Stored one by one, so the record that could not keep them is named.
                if (!detailsStored && !pending.m_record.moreDetails.empty() &&
                    !m_book.WriteNewDetails(m_nOwner, {&pending.m_record}, &detailsError))
                    pending.m_vNotices.push_back("its More details could not be stored: " +
                                                 CFailureText::OneLine(detailsError));
                Succeeded(pending);
            }
            return true;
        }
        // Sent again one by one: the records that can go in do, and a refusal names its record.
    }
    for (CPending& pending : batch) {
        if (!InsertOne(pending)) return false;
    }
    return true;
}

bool CRecordImport::Update(const CRecordMatcher::CMatch& match, const AddressRecord& contact,
                           const CImportResult::CItem& item) {
    const std::string clsid = m_matcher.Record(match.m_nIndex).CLSID;
    RecordMap found;
    std::string error;
    if (!m_book.FindRecords("CLSID", clsid, "=", &found, &error) || found.empty()) {
        if (error.empty()) error = "the record it doubles (" + clsid + ") is no longer in the address book";
        return Failed(item, error);
    }
    AddressRecord record = found.begin()->second;
    if (!m_book.FindDetails(m_nOwner, clsid, record.moreDetails, &error)) return Failed(item, error);
    const std::size_t storedBefore = record.moreDetails.size();
    if (!CRecordMerge::Merge(record, contact)) {
        m_result.AddAlreadyInBook();
        return true;
    }
    if (!m_book.UpdateRecordString(record, &error) || !m_book.WriteDetails(m_nOwner, clsid, record.moreDetails, &error,
                                                                           storedBefore))
        return Failed(item, error.empty() ? std::string("the server did not take the record") : error);
    m_result.AddUpdated();
    m_strLastFailure.clear();
    m_nRepeats = 0;
    return true;
}

// The vCard import: reads a file card by card (CVCardReader), maps each card to a record
// (CVCardMapping) and inserts it into the address book of the logged-in user through the
// record layer's row statement, which writes only the columns a card fills (a card without
// a birthday keeps the column empty). Each record gets the owner's number and a new GUID as
// its key, or the card's UID when that is a GUID and the user has no record with it yet (a
// UID that another user's record holds gives a new key). Broken and refused cards are
// counted and listed with their reason; the others are imported. The result is told as every
// import of the program tells it (CImportResult, in cards and "Properties skipped").
// Threads: ImportFile runs on the calling thread; Start runs the same on a worker of its own
// (CVCardWorker), with progress texts and a stop before the next card.
// Ownership: the record layer stays the caller's; it must outlive the import, and nothing
// else may send through it while a started import runs. The destructor stops a running
// import after the card in flight and waits for it.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "../dbremote/CImportResult.h"
#include "../records/AddressRecord.h"
#include "CVCardWorker.h"

class CAutoCode_User;

class CVCardImport {
public:
    explicit CVCardImport(CAutoCode_User& records);
    ~CVCardImport();
    CVCardImport(const CVCardImport&) = delete;
    CVCardImport& operator=(const CVCardImport&) = delete;

    // Imports every card of the file into the address book of `userId` (the logged-in user
    // id; records carry its 32-bit owner number).
    CImportResult ImportFile(const std::string& path, std::uint64_t userId);

    // Starts ImportFile on the worker. False when an import still runs or no thread started.
    bool Start(const std::string& path, std::uint64_t userId);
    // While the import runs or texts are left: true with the oldest progress text in `out`
    // (empty when none is new). False once it has ended and every text was handed out; the
    // last text is the result's summary.
    bool NextStatus(std::string& out) { return m_worker.NextStatus(out); }
    // Asks the import to stop before its next card.
    void Stop() { m_worker.RequestStop(); }
    bool IsRunning() const { return m_worker.IsRunning(); }
    // The result of the last import; complete once NextStatus has returned false.
    CImportResult Result() const;

    // Inserts one mapped record as the user's (sets its owner, and its key when it has none
    // or another user's record holds it). False with the reason in `error`.
    bool InsertRecord(AddressRecord& record, std::uint64_t userId, std::string& error);

private:
    // An empty result in the words of a card import.
    static CImportResult NewResult();
    CImportResult Run(const std::string& path, std::uint64_t userId, CVCardWorker* worker);

    CAutoCode_User& m_records;
    mutable std::mutex m_resultMutex;
    CImportResult m_result = NewResult();
    CVCardWorker m_worker;  // last: joined before the members the body uses go away
};

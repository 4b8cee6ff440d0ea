// The vCard import: reads a file card by card (CVCardReader), maps each card to a record and
// its further values (CVCardMapping) and writes them into the address book of the
// logged-in user (CRecordImport, in batches of kBatchRecords). A record gets the owner's
// number and the card's UID as its key when that is a GUID, else a new GUID. Before
// anything is written the file is read once to find the cards that may be in the user's
// book already (the same key, e-mail address, phone number, or name and one more value);
// when there are any, the import asks what to do with them (skip them, the default; update
// the records; import them as new) and then reads the file again to write it. Broken and
// refused cards are counted and listed with their reason; the others are imported. The
// result is told as every import of the program tells it (CImportResult, in cards, with the
// properties kept in More details, and "n new, m updated, k skipped as already in the
// book"); text outside any card is noted by its lines.
// Threads: ImportFile runs on the calling thread; Start runs the same on a worker of its own
// (CVCardWorker), with progress texts, the question handed to the GUI thread
// (PendingQuestion, Answer), and a stop before the next card.
// Ownership: the record layer stays the caller's; it must outlive the import, and nothing
// else may send through it while a started import runs. The destructor stops a running
// import after the card in flight and waits for it.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "../dbremote/CImportResult.h"
#include "../records/AddressRecord.h"
#include "../records/CRecordImport.h"
#include "CVCardProgressWording.h"
#include "CVCardWorker.h"

class CAutoCode_User;

class CVCardImport {
public:
    using EDoubles = CRecordImport::EDoubles;
    // Asked when the file holds possible doubles: `doubles` of its `cards` cards.
    using DoublesQuestion = std::function<EDoubles(std::size_t doubles, std::size_t cards)>;
    static constexpr std::size_t kBatchRecords = 50;

    explicit CVCardImport(CAutoCode_User& records);
    ~CVCardImport();
    CVCardImport(const CVCardImport&) = delete;
    CVCardImport& operator=(const CVCardImport&) = delete;

    // Imports every card of the file into the address book of `userId` (the logged-in user
    // id; records carry its 32-bit owner number). Possible doubles are skipped unless `ask`
    // says otherwise.
    CImportResult ImportFile(const std::string& path, std::uint64_t userId, const DoublesQuestion& ask = {});

    // Starts ImportFile on the worker. False when an import still runs or no thread started.
    // The progress texts and the closing summary are told in `wording`.
    bool Start(const std::string& path, std::uint64_t userId,
               const CVCardProgressWording& wording = CVCardProgressWording());
    // While the import runs or texts are left: true with the oldest progress text in `out`
    // (empty when none is new). False once it has ended and every text was handed out; the
    // last text is the result's summary.
    bool NextStatus(std::string& out) { return m_worker.NextStatus(out); }
    // True while a started import waits for the answer about its possible doubles, with how
    // many there are among how many cards.
    bool PendingQuestion(std::size_t& doubles, std::size_t& cards) const;
    // The answer the waiting import goes on with.
    void Answer(EDoubles choice);
    // Asks the import to stop before its next card (also while it waits for the answer).
    void Stop();
    bool IsRunning() const { return m_worker.IsRunning(); }
    // The result of the last import; complete once NextStatus has returned false.
    CImportResult Result() const;

private:
    // An empty result in the words of a card import.
    static CImportResult NewResult();
    CImportResult Run(const std::string& path, std::uint64_t userId, const DoublesQuestion& ask,
                      CVCardWorker* worker, const CVCardProgressWording& wording = CVCardProgressWording());
    // The worker's question: waits for Answer or Stop.
    EDoubles WaitForAnswer(std::size_t doubles, std::size_t cards);

    CAutoCode_User& m_records;
    mutable std::mutex m_resultMutex;
    CImportResult m_result = NewResult();
    mutable std::mutex m_questionMutex;
    std::condition_variable m_questionChanged;
    bool m_bAsking = false;
    bool m_bAnswered = false;
    std::size_t m_nAskedDoubles = 0;
    std::size_t m_nAskedCards = 0;
    EDoubles m_eAnswer = EDoubles::Skip;
    CVCardWorker m_worker;  // last: joined before the members the body uses go away
};

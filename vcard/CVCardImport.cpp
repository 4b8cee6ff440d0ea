#include "CVCardImport.h"

#include <cstdio>

#include "../foundation/CLabelText.h"
#include "../records/CAutoCode_User.h"
#include "CVCardMapping.h"
#include "CVCardReader.h"

namespace {

// "lines 1-2, 15": the lines outside any card, as ranges.
std::string LineRanges(const std::vector<std::pair<std::size_t, std::size_t>>& ranges, std::size_t total) {
    std::string text;
    std::size_t named = 0;
    for (const auto& range : ranges) {
        if (!text.empty()) text += ", ";
        text += range.first == range.second ? std::to_string(range.first)
                                            : std::to_string(range.first) + "-" + std::to_string(range.second);
        named += range.second - range.first + 1;
    }
    if (total > named) text += " and " + std::to_string(total - named) + " more";
    return text;
}

}  // namespace

CVCardImport::CVCardImport(CAutoCode_User& records) : m_records(records) {}

CVCardImport::~CVCardImport() {
    Stop();
    m_worker.Join();
}

CImportResult CVCardImport::NewResult() { return CImportResult("card", "cards", "Properties skipped"); }

CImportResult CVCardImport::Result() const {
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_result;
}

void CVCardImport::Stop() {
    m_worker.RequestStop();
    std::lock_guard<std::mutex> lock(m_questionMutex);
    m_questionChanged.notify_all();
}

bool CVCardImport::PendingQuestion(std::size_t& doubles, std::size_t& cards) const {
    std::lock_guard<std::mutex> lock(m_questionMutex);
    if (!m_bAsking || m_bAnswered) return false;
    doubles = m_nAskedDoubles;
    cards = m_nAskedCards;
    return true;
}

void CVCardImport::Answer(EDoubles choice) {
    std::lock_guard<std::mutex> lock(m_questionMutex);
    m_eAnswer = choice;
    m_bAnswered = true;
    m_questionChanged.notify_all();
}

CVCardImport::EDoubles CVCardImport::WaitForAnswer(std::size_t doubles, std::size_t cards) {
    std::unique_lock<std::mutex> lock(m_questionMutex);
    m_bAsking = true;
    m_bAnswered = false;
    m_nAskedDoubles = doubles;
    m_nAskedCards = cards;
    m_questionChanged.wait(lock, [this] { return m_bAnswered || m_worker.StopRequested(); });
    m_bAsking = false;
    return m_bAnswered ? m_eAnswer : EDoubles::Skip;
}

bool CVCardImport::Start(const std::string& path, std::uint64_t userId, const CVCardProgressWording& wording) {
    if (m_worker.IsRunning()) return false;
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_result = NewResult();
    }
    return m_worker.Start([this, path, userId, wording] {
        const DoublesQuestion ask = [this, &wording](std::size_t doubles, std::size_t cards) {
            m_worker.Post(FillPlaceholder(wording.m_strWaiting, "count", std::to_string(doubles)));
            return WaitForAnswer(doubles, cards);
        };
        CImportResult result = Run(path, userId, ask, &m_worker, wording);
        const std::string headline = result.Summary(wording.m_import);
        {
            std::lock_guard<std::mutex> lock(m_resultMutex);
            m_result = std::move(result);
        }
        m_worker.Post(headline);
    });
}

CImportResult CVCardImport::ImportFile(const std::string& path, std::uint64_t userId, const DoublesQuestion& ask) {
    CImportResult result = Run(path, userId, ask, nullptr);
    std::lock_guard<std::mutex> lock(m_resultMutex);
    m_result = result;
    return result;
}

CImportResult CVCardImport::Run(const std::string& path, std::uint64_t userId, const DoublesQuestion& ask,
                                CVCardWorker* worker, const CVCardProgressWording& wording) {
    CImportResult result = NewResult();
    auto stopRequested = [worker] { return worker != nullptr && worker->StopRequested(); };
    CVCardReader reader;
    std::string error;
    if (!reader.OpenFile(path, error)) {
        result.Fail(error);
        return result;
    }
    if (worker != nullptr) worker->Post(FillPlaceholder(wording.m_strReading, "path", path));
    CRecordImport writer(m_records, userId, result, kBatchRecords);
    writer.SetWords("card", "UID");
    if (!writer.LoadBook(error)) {
        result.Fail("the address book could not be read: " + error);
        return result;
    }
    // `doing`: the words of checking or of importing a card.
    auto progress = [&](const std::string& doing, std::size_t index) {
        if (worker == nullptr) return;
        const std::uint64_t total = reader.TotalBytes();
        const int percent = total == 0 ? 100 : static_cast<int>(reader.BytesRead() * 100 / total);
        worker->Post(FillPlaceholders(doing, {{"card", std::to_string(index)}, {"percent", std::to_string(percent)}}));
    };

    CVCard card;
    CVCardReader::CBrokenCard broken;
    bool stopped = false;
    // A first reading finds the cards the book may hold already.
    if (!writer.BookIsEmpty()) {
        std::size_t doubles = 0;
        std::size_t cards = 0;
        CVCardMapping::COptions noPhoto;
        noPhoto.m_bPhoto = false;
        CVCardReader::Outcome outcome;
        while (!stopped && (outcome = reader.Next(card, broken)) != CVCardReader::Outcome::End) {
            ++cards;
            if (outcome != CVCardReader::Outcome::Card) continue;
            AddressRecord record;
            CVCardMapping::CReport report;
            std::string refusal;
            if (CVCardMapping::CardToRecord(card, record, report, refusal, noPhoto) && writer.IsDouble(record)) ++doubles;
            if (card.m_nIndex % 100 == 0) progress(wording.m_strChecking, card.m_nIndex);
            stopped = stopRequested();
        }
        if (!stopped && doubles > 0) {
            writer.SetDoubles(ask ? ask(doubles, cards) : CRecordImport::EDoubles::Skip);
            stopped = stopRequested();
        }
        if (stopped) {
            result.SetTotal(0, false);
            result.Stop();
            return result;
        }
        if (!reader.OpenFile(path, error)) {
            result.Fail(error);
            return result;
        }
    }

    std::size_t cards = 0;
    for (;;) {
        if (stopRequested()) {
            stopped = true;
            break;
        }
        const CVCardReader::Outcome outcome = reader.Next(card, broken);
        if (outcome == CVCardReader::Outcome::End) break;
        ++cards;
        if (outcome == CVCardReader::Outcome::Broken) {
            result.Refuse({broken.m_card.m_nIndex, broken.m_card.m_nLine, CVCardMapping::CardName(broken.m_card),
                           broken.m_strReason});
            continue;
        }
        progress(wording.m_strImporting, card.m_nIndex);
        const CImportResult::CItem item{card.m_nIndex, card.m_nLine, CVCardMapping::CardName(card), std::string()};
        AddressRecord record;
        CVCardMapping::CReport report;
        std::string refusal;
        if (!CVCardMapping::CardToRecord(card, record, report, refusal)) {
            result.Refuse({item.m_nNumber, item.m_nLine, item.m_strName, refusal});
            continue;
        }
        for (const auto& entry : report.m_mapUnmapped) result.SkipColumn(entry.first, entry.second);
        const std::vector<std::pair<std::string, std::size_t>> details(report.m_mapDetails.begin(),
                                                                       report.m_mapDetails.end());
        if (!writer.Add(std::move(record), item, report.m_vNotes, details)) break;
    }
    writer.Finish();
    if (reader.StrayLines() > 0)
        result.AddNote("Text outside any card was passed over: line" + std::string(reader.StrayLines() == 1 ? " " : "s ") +
                       LineRanges(reader.StrayLineRanges(), reader.StrayLines()) + ".");
    // The file is read as it is imported: after a stop, the cards read are all that is known.
    result.SetTotal(cards, !stopped && !writer.IsBrokenOff());
    if (stopped) result.Stop();
    return result;
}

#include "CVCardImport.h"

#include <cstdio>

#include "../foundation/CAppFolder.h"
#include "../foundation/CCodecs.h"
#include "../platform/CPlatformGuid.h"
#include "../records/CAutoCode_User.h"
#include "CVCardMapping.h"
#include "CVCardReader.h"

namespace {

bool IsDuplicateKey(const std::string& error) { return error.find("Duplicate entry") != std::string::npos; }

}  // namespace

CVCardImport::CVCardImport(CAutoCode_User& records) : m_records(records) {}

CVCardImport::~CVCardImport() {
    m_worker.RequestStop();
    m_worker.Join();
}

CImportResult CVCardImport::NewResult() { return CImportResult("card", "cards", "Properties skipped"); }

CImportResult CVCardImport::Result() const {
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_result;
}

bool CVCardImport::Start(const std::string& path, std::uint64_t userId) {
    if (m_worker.IsRunning()) return false;
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_result = NewResult();
    }
    return m_worker.Start([this, path, userId] {
        CImportResult result = Run(path, userId, &m_worker);
        const std::string headline = result.Summary();
        {
            std::lock_guard<std::mutex> lock(m_resultMutex);
            m_result = std::move(result);
        }
        m_worker.Post(headline);
    });
}

CImportResult CVCardImport::ImportFile(const std::string& path, std::uint64_t userId) {
    CImportResult result = Run(path, userId, nullptr);
    std::lock_guard<std::mutex> lock(m_resultMutex);
    m_result = result;
    return result;
}

bool CVCardImport::InsertRecord(AddressRecord& record, std::uint64_t userId, std::string& error) {
    record.user_id = CAppFolder::UserIdNumber(userId);
    const bool keyFromCard = !record.CLSID.empty();
    if (!keyFromCard) record.CLSID = CPlatformGuid::NewGuidText();

    // The columns the card filled, and always the key and the owner.
    auto insert = [&](std::string& why) {
        ColumnPairList columns;
        std::vector<std::string> fields;
        for (const std::string& column : AddressRecord::ColumnNames()) {
            if (column == "gui_attribute" || column == "server_cfg_file") continue;
            std::string value;
            if (column == "user_id") {
                value = std::to_string(record.user_id);
            } else if (column == "user_image") {
                if (record.user_image.empty()) continue;
                value = CCodecs::Base64Encode(record.user_image);
            } else {
                value = *record.TextField(column);
                if (value.empty() && column != "CLSID") continue;
            }
            columns.emplace_back(column, column);
            fields.push_back(std::move(value));
        }
        why.clear();
        if (m_records.AddCSVRecord(columns, &why, fields)) return true;
        if (why.empty()) why = "the server did not take the record";
        return false;
    };
    if (insert(error)) return true;
    if (!keyFromCard || !IsDuplicateKey(error)) return false;

    // The card's UID is taken: by a record of this user (the card is there already), or by
    // another user's, in which case the card gets a key of its own.
    const std::string owner = "user_id";
    const std::uint32_t mine = m_records.CountRecords(1, &owner, CAppFolder::UserIdText(userId), "CLSID", "varchar",
                                                      "=", record.CLSID);
    if (mine > 0) {
        error = "the address book already holds this card (UID " + record.CLSID + ")";
        return false;
    }
    record.CLSID = CPlatformGuid::NewGuidText();
    return insert(error);
}

CImportResult CVCardImport::Run(const std::string& path, std::uint64_t userId, CVCardWorker* worker) {
    CImportResult result = NewResult();
    CVCardReader reader;
    std::string fileError;
    if (!reader.OpenFile(path, fileError)) {
        result.Fail(fileError);
        return result;
    }
    if (worker != nullptr) worker->Post("Reading " + path);

    CVCard card;
    CVCardReader::CBrokenCard broken;
    std::size_t cards = 0;
    bool stopped = false;
    for (;;) {
        if (worker != nullptr && worker->StopRequested()) {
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
        const std::string name = CVCardMapping::CardName(card);
        if (worker != nullptr) {
            const std::uint64_t total = reader.TotalBytes();
            const int percent = total == 0 ? 100 : static_cast<int>(reader.BytesRead() * 100 / total);
            char text[96];
            std::snprintf(text, sizeof text, "Importing card %zu (%d %%)", card.m_nIndex, percent);
            worker->Post(text);
        }

        AddressRecord record;
        CVCardMapping::CReport report;
        std::string reason;
        const bool mapped = CVCardMapping::CardToRecord(card, record, report, reason);
        if (!mapped || !InsertRecord(record, userId, reason)) {
            result.Refuse({card.m_nIndex, card.m_nLine, name, reason});
            continue;
        }
        // What was noticed is told for the cards that went in.
        for (const auto& entry : report.m_mapUnmapped) result.SkipColumn(entry.first, entry.second);
        for (const std::string& note : report.m_vNotes) result.Notice({card.m_nIndex, card.m_nLine, name, note});
        result.AddImported();
    }
    // The file is read as it is imported: after a stop, the cards read are all that is known.
    result.SetTotal(cards, !stopped);
    if (stopped) result.Stop();
    return result;
}

#include "CVCardExport.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "../foundation/CAppFolder.h"
#include "../foundation/CFailureText.h"
#include "../foundation/CLabelText.h"
#include "../platform/CPlatformFile.h"
#include "../records/CAutoCode_User.h"
#include "../records/CRecordMapping.h"
#include "CVCardText.h"

namespace {

const char* const kOwnerColumn = "user_id";

// The criterion's column as the table spells it, or empty when it names none.
std::string RecordColumn(const std::string& field) {
    for (const std::string& column : AddressRecord::ColumnNames()) {
        if (CVCardText::Lower(column) == CVCardText::Lower(CVCardText::Trim(field))) return column;
    }
    return std::string();
}

// The comparison as the statement writes it, or empty for one that is not offered.
std::string Comparison(const std::string& op) {
    static const char* const kOperators[] = {"=", "<>", ">", "<", "<=", ">="};
    const std::string trimmed = CVCardText::Trim(op);
    for (const char* allowed : kOperators) {
        if (trimmed == allowed) return trimmed;
    }
    if (CVCardText::Lower(trimmed) == "like") return " LIKE ";
    return std::string();
}

bool IsAbsentText(const std::string& text) { return text.empty() || text == "None"; }

}  // namespace

bool CVCardFindCriterion::IsSet() const { return !IsAbsentText(m_strField) && !IsAbsentText(m_strOperator); }

CVCardExport::CVCardExport(CAutoCode_User& records) : m_records(records) {}

CVCardExport::~CVCardExport() {
    m_worker.RequestStop();
    m_worker.Join();
}

CVCardExportResult CVCardExport::Result() const {
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_result;
}

std::string CVCardExport::BuildPageStatement(std::uint64_t userId, const CVCardFindCriterion& criterion,
                                             std::int32_t firstRow, std::uint16_t rowCount) {
    const std::string owner = kOwnerColumn;
    const bool find = criterion.IsSet();
    return CMySQLUtil::BuildPageStatement(firstRow, rowCount, nullptr, 1, &owner, CAppFolder::UserIdText(userId),
                                          CAutoCode_User::kTableName, find ? RecordColumn(criterion.m_strField) : "",
                                          find ? Comparison(criterion.m_strOperator) : "", criterion.m_strValue,
                                          "CLSID", "ASC");
}

bool CVCardExport::Start(const std::string& path, std::uint64_t userId, const CVCardFindCriterion& criterion,
                         CVCardWriter::Version version, const CVCardProgressWording& wording) {
    if (m_worker.IsRunning()) return false;
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_result = CVCardExportResult();
    }
    return m_worker.Start([this, path, userId, criterion, version, wording] {
        CVCardExportResult result = Run(path, userId, criterion, version, &m_worker, wording);
        const std::string headline = result.Headline();
        {
            std::lock_guard<std::mutex> lock(m_resultMutex);
            m_result = std::move(result);
        }
        m_worker.Post(headline);
    });
}

CVCardExportResult CVCardExport::ExportFile(const std::string& path, std::uint64_t userId,
                                            const CVCardFindCriterion& criterion, CVCardWriter::Version version) {
    CVCardExportResult result = Run(path, userId, criterion, version, nullptr);
    std::lock_guard<std::mutex> lock(m_resultMutex);
    m_result = result;
    return result;
}

CVCardExportResult CVCardExport::Run(const std::string& path, std::uint64_t userId,
                                     const CVCardFindCriterion& criterion, CVCardWriter::Version version,
                                     CVCardWorker* worker, const CVCardProgressWording& wording) {
    CVCardExportResult result;
    result.m_strPath = path;
    result.m_strVersion = version == CVCardWriter::Version::V4_0 ? "4.0" : "3.0";
    if (criterion.IsSet() && (RecordColumn(criterion.m_strField).empty() || Comparison(criterion.m_strOperator).empty())) {
        result.m_strError = "the find criterion \"" + criterion.m_strField + criterion.m_strOperator +
                            "\" names no column or comparison of the address book";
        return result;
    }

    // The count is for the progress texts only; the pages run until a short one.
    std::uint32_t total = 0;
    if (worker != nullptr) {
        const std::string owner = kOwnerColumn;
        std::string type;
        ColumnDescriptionList descriptions;
        m_records.GetColumnDescriptions(&descriptions);
        for (const ColumnDescription& d : descriptions) {
            if (criterion.IsSet() && CVCardText::Lower(d.m_strName) == CVCardText::Lower(RecordColumn(criterion.m_strField)))
                type = d.m_strType;
        }
        total = criterion.IsSet()
                    ? m_records.CountRecords(1, &owner, CAppFolder::UserIdText(userId),
                                             RecordColumn(criterion.m_strField), type,
                                             Comparison(criterion.m_strOperator), criterion.m_strValue)
                    : m_records.CountRecords(1, &owner, CAppFolder::UserIdText(userId), "", "", "", "");
    }

    // The file is written as the pages come, and replaces the chosen one only when whole.
    // A page's cards are written on a thread of their own while the next page is fetched.
    CAtomicFileWriter file;
    bool opened = false;
    std::string writeError;
    std::future<bool> writing;  // declared after the file: joined before it closes
    auto written = [&]() {
        if (!writing.valid() || writing.get()) return true;
        result.m_strError = writeError;
        return false;
    };
    std::int32_t start = 0;
    std::int32_t count = kPageSize;
    for (;;) {
        if (worker != nullptr) {
            if (worker->StopRequested()) {
                result.m_bStopped = true;
                return result;
            }
            worker->Post(FillPlaceholders(wording.m_strExporting, {{"done", std::to_string(result.m_nRecords)},
                                                                   {"total", std::to_string(total)}}));
        }
        const std::string sql = BuildPageStatement(userId, criterion, start, static_cast<std::uint16_t>(count));
        boost::property_tree::ptree page;
        std::string error;
        if (!m_records.FetchRecordPage(sql, 0, 0, page, error)) {
            // Records with large photos: fewer at a time, down to one.
            if (error.find("Result too large") != std::string::npos && count > 1) {
                count /= 2;
                continue;
            }
            result.m_strError = "records " + std::to_string(start + 1) + " to " + std::to_string(start + count) +
                                " could not be fetched: " + CFailureText::OneLine(error);
            return result;
        }
        std::vector<AddressRecord> records;
        std::vector<std::string> keys;
        std::size_t rows = 0;
        std::size_t bytes = 0;
        for (const auto& child : page) {
            ++rows;
            AddressRecord record;
            if (!CRecordMapping::RowToRecord(child.second, record, &error)) {
                ++result.m_nSkipped;
                continue;
            }
            bytes += record.user_image.size() * 4 / 3 + 1024;
            keys.push_back(record.CLSID);
            records.push_back(std::move(record));
        }
        // The whole book goes out in key order: a page's values are one range of the details'
        // key; a find's records may lie apart, so theirs are asked for by key.
        std::map<std::string, CRecordDetails> details;
        const std::uint32_t owner = CAppFolder::UserIdNumber(userId);
        const bool read = keys.empty() ||
                          (criterion.IsSet() ? m_records.FindDetails(owner, keys, details, &error)
                                             : m_records.FindDetailsInRange(owner, keys.front(), keys.back(), details, &error));
        if (!read) {
            result.m_strError = "the More details of records " + std::to_string(start + 1) + " to " +
                                std::to_string(start + static_cast<std::int32_t>(rows)) +
                                " could not be fetched: " + CFailureText::OneLine(error);
            return result;
        }
        for (AddressRecord& record : records) {
            const auto found = details.find(record.CLSID);
            if (found != details.end()) record.moreDetails = std::move(found->second);
        }
        if (!written()) return result;
        if (!records.empty()) {
            if (!opened && !file.Open(path, &result.m_strError)) return result;
            opened = true;
            result.m_nRecords += records.size();
            writing = std::async(std::launch::async, [&file, &writeError, version, page = std::move(records)]() {
                std::string text;
                for (const AddressRecord& record : page) text += CVCardWriter::WriteCard(record, version);
                return file.Write(text, &writeError);
            });
        }
        if (rows < static_cast<std::size_t>(count)) break;
        start += static_cast<std::int32_t>(rows);
        // The next page is as large as keeps its answer well within the gateway's bound.
        const std::size_t perRecord = rows == 0 ? 1 : bytes / rows + 1;
        count = static_cast<std::int32_t>(std::max<std::size_t>(1, std::min<std::size_t>(kPageSize, kPageBytes / perRecord)));
    }
    if (!written()) return result;
    // An empty file in place of the chosen one would pass for an export.
    if (result.m_nRecords == 0) {
        result.m_bNoRecords = true;
        return result;
    }
    if (!file.Commit(&result.m_strError)) return result;
    result.m_bWritten = true;
    return result;
}

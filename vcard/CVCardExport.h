// The vCard export: fetches the logged-in user's records (all of them, or those matching
// the find criterion in force) and their More details through the record layer, page by
// page in key order (pages sized so that their answers stay within the gateway's bound
// whatever the photos weigh), writes them as vCard 4.0 or 3.0 (CVCardWriter) into a file
// that replaces the chosen one once it is whole (CAtomicFileWriter); when no record is
// found it writes nothing. Pages come through
// CAutoCode_User::FetchRecordPage.
// Threads: ExportFile runs on the calling thread; Start runs the same on a worker of its own
// (CVCardWorker), with progress texts and a stop before the next page. Either way a page's
// cards are written on a short-lived thread while the next page is fetched; only the
// calling thread sends through the record layer.
// Ownership: the record layer stays the caller's; it must outlive the export, and nothing
// else may send through it while a started export runs. The destructor stops a running
// export and waits for it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "CVCardExportResult.h"
#include "CVCardProgressWording.h"
#include "CVCardWorker.h"
#include "CVCardWriter.h"

class CAutoCode_User;

// A find criterion as the main window holds it: field, comparison and value. Absent when
// the field or the comparison is empty or "None".
struct CVCardFindCriterion {
    std::string m_strField;
    std::string m_strOperator;
    std::string m_strValue;
    bool IsSet() const;
};

class CVCardExport {
public:
    // Records asked for in one page at most, and the answer size a page is sized for (well
    // within the gateway's reply bound, 64 MiB by default): after each page the next one
    // takes as many records as that size holds at the last page's mean, and a page the
    // gateway still finds too large is asked for in halves.
    static constexpr std::uint16_t kPageSize = 1000;
    static constexpr std::size_t kPageBytes = 16u * 1024 * 1024;

    explicit CVCardExport(CAutoCode_User& records);
    ~CVCardExport();
    CVCardExport(const CVCardExport&) = delete;
    CVCardExport& operator=(const CVCardExport&) = delete;

    // Writes the records of `userId` that match `criterion` to `path`. A criterion whose
    // field is no record column or whose comparison is not one of = <> > < <= >= LIKE is
    // refused without a query.
    CVCardExportResult ExportFile(const std::string& path, std::uint64_t userId, const CVCardFindCriterion& criterion,
                                  CVCardWriter::Version version);

    // ExportFile on the worker; the status calls as for CVCardImport, the progress texts told
    // in `wording` (the last text, the headline, in English).
    bool Start(const std::string& path, std::uint64_t userId, const CVCardFindCriterion& criterion,
               CVCardWriter::Version version, const CVCardProgressWording& wording = CVCardProgressWording());
    bool NextStatus(std::string& out) { return m_worker.NextStatus(out); }
    void Stop() { m_worker.RequestStop(); }
    bool IsRunning() const { return m_worker.IsRunning(); }
    CVCardExportResult Result() const;

    // The page query: the owner's rows matching the criterion, in key order.
    static std::string BuildPageStatement(std::uint64_t userId, const CVCardFindCriterion& criterion,
                                          std::int32_t firstRow, std::uint16_t rowCount);

private:
    CVCardExportResult Run(const std::string& path, std::uint64_t userId, const CVCardFindCriterion& criterion,
                           CVCardWriter::Version version, CVCardWorker* worker,
                           const CVCardProgressWording& wording = CVCardProgressWording());

    CAutoCode_User& m_records;
    mutable std::mutex m_resultMutex;
    CVCardExportResult m_result;
    CVCardWorker m_worker;
};

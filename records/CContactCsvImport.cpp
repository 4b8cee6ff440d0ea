#include "CContactCsvImport.h"

#include "CAutoCode_User.h"
#include "CContactCsvMapping.h"

namespace {

bool HasValue(const CsvRow& fields) {
    for (const std::string& field : fields) {
        if (field.find_first_not_of(" \t") != std::string::npos) return true;
    }
    return false;
}

// The row's contact as a refusal names it: "Ann Lee", or one of the two names.
std::string ContactName(const std::string& firstName, const std::string& lastName) {
    if (firstName.empty() || lastName.empty()) return firstName + lastName;
    return firstName + " " + lastName;
}

}  // namespace

const char* const CContactCsvImport::kEmptyRow = "the row holds no value for the address book";

CImportResult CContactCsvImport::Import(CAutoCode_User& book, const CsvRecords& records, std::uint64_t userId,
                                        const std::vector<std::string>& labelFiles, const Progress& progress,
                                        const DoublesQuestion& ask, const std::vector<std::string>& chosen) {
    CImportResult result;
    if (records.empty()) return result;
    const CsvRecord& first = records[0];
    if (!first.m_strProblem.empty()) {
        result.Fail("the first line of the file cannot be read: " + first.m_strProblem);
        return result;
    }
    const CContactCsvMapping mapping(first.m_vFields, labelFiles, chosen);

    std::vector<const CsvRecord*> rows;
    for (std::size_t r = 1; r < records.size(); ++r) {
        if (!records[r].m_strProblem.empty() || HasValue(records[r].m_vFields)) rows.push_back(&records[r]);
    }
    result.SetTotal(rows.size());

    CRecordImport writer(book, userId, result, 1);
    writer.SetWords("record", "CLSID");
    std::string error;
    if (!writer.LoadBook(error)) {
        result.Fail("the address book could not be read: " + error);
        return result;
    }
    // The rows the book may hold already are counted before anything is written.
    if (!writer.BookIsEmpty()) {
        std::size_t doubles = 0;
        for (const CsvRecord* row : rows) {
            if (!row->m_strProblem.empty()) continue;
            const CContactCsvMapping::CRow mapped = mapping.MapRecord(row->m_vFields);
            if (!mapped.m_bEmpty && writer.IsDouble(mapped.m_record)) ++doubles;
        }
        if (doubles > 0) writer.SetDoubles(ask ? ask(doubles, rows.size()) : CRecordImport::EDoubles::Skip);
    }

    std::vector<bool> skippedHeldValue(mapping.SkippedPositions().size(), false);
    std::size_t birthdaysLeftEmpty = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && progress && !progress(i, rows.size())) {
            result.Stop();
            break;
        }
        const CsvRecord& row = *rows[i];
        if (!row.m_strProblem.empty()) {
            result.Refuse(row.m_nLine, row.m_strProblem);
            continue;
        }
        for (std::size_t s = 0; s < skippedHeldValue.size(); ++s) {
            const std::size_t at = mapping.SkippedPositions()[s];
            if (at < row.m_vFields.size() && !row.m_vFields[at].empty()) skippedHeldValue[s] = true;
        }
        CContactCsvMapping::CRow mapped = mapping.MapRecord(row.m_vFields);
        if (mapped.m_bEmpty) {
            result.Refuse(row.m_nLine, kEmptyRow);
            continue;
        }
        if (mapped.m_bBirthdayLeftEmpty) ++birthdaysLeftEmpty;
        const CImportResult::CItem item{0, row.m_nLine,
                                        ContactName(mapped.m_record.firstName, mapped.m_record.lastName), ""};
        const std::vector<std::pair<std::string, std::size_t>> details(mapped.m_mapDetails.begin(),
                                                                       mapped.m_mapDetails.end());
        if (!writer.Add(std::move(mapped.m_record), item, mapped.m_vNotes, details)) break;
    }
    writer.Finish();
    if (progress && result.End() == CImportResult::EEnd::Finished) progress(rows.size(), rows.size());

    bool ownerSkipped = false;
    for (std::size_t s = 0; s < skippedHeldValue.size(); ++s) {
        if (!skippedHeldValue[s]) continue;
        const std::size_t at = mapping.SkippedPositions()[s];
        result.SkipColumn(mapping.SkippedName(at));
        ownerSkipped = ownerSkipped || mapping.NeverImportedColumn(at) == "user_id";
    }
    if (ownerSkipped) result.AddNote("The rows belong to the user who imports them, whatever owner the file names.");
    if (birthdaysLeftEmpty > 0) {
        result.AddNote(std::to_string(birthdaysLeftEmpty) + (birthdaysLeftEmpty == 1 ? " birthday was" : " birthdays were") +
                       " left empty: the date could be read either way round (day/month or month/day).");
    }
    return result;
}

#include "CContactCsvImport.h"

#include "../foundation/CAppFolder.h"
#include "../platform/CPlatformGuid.h"
#include "CAutoCode_User.h"
#include "CContactCsvMapping.h"

namespace {

// The heading of the gateway's page for a statement the database rejected.
const char kRefusedByDatabase[] = "rejected by the database";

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

bool CContactCsvImport::IsRowRefusal(const std::string& error) {
    return error.find(kRefusedByDatabase) != std::string::npos;
}

CImportResult CContactCsvImport::Import(CAutoCode_User& book, const CsvRecords& records, std::uint64_t userId,
                                        const std::vector<std::string>& labelFiles, const Progress& progress) {
    CImportResult result;
    if (records.empty()) return result;
    const CsvRecord& first = records[0];
    if (!first.m_strProblem.empty()) {
        result.Fail("the first line of the file cannot be read: " + first.m_strProblem);
        return result;
    }
    const CContactCsvMapping mapping(first.m_vFields, labelFiles);

    std::vector<const CsvRecord*> rows;
    for (std::size_t r = 1; r < records.size(); ++r) {
        if (!records[r].m_strProblem.empty() || HasValue(records[r].m_vFields)) rows.push_back(&records[r]);
    }
    result.SetTotal(rows.size());

    const std::string owner = std::to_string(CAppFolder::UserIdNumber(userId));
    std::vector<bool> skippedHeldValue(mapping.SkippedPositions().size(), false);
    std::size_t birthdaysLeftEmpty = 0;
    std::string lastFailure;
    int repeats = 0;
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

        bool birthdayLeftEmpty = false;
        const ColumnValueList values = mapping.MapRow(row.m_vFields, &birthdayLeftEmpty);
        if (birthdayLeftEmpty) ++birthdaysLeftEmpty;
        // The key, the owner and the one name every contact has come first; a row without a
        // first name still goes in (the column has no default to fall back on).
        ColumnPairList columns{{"CLSID", "CLSID"}, {"user_id", "user_id"}, {"firstName", "firstName"}};
        std::vector<std::string> fields{CPlatformGuid::NewGuidText(), owner, std::string()};
        bool keyFromFile = false;
        std::string lastName;
        for (const auto& value : values) {
            if (value.first == "CLSID") {
                fields[0] = value.second;
                keyFromFile = true;
            } else if (value.first == "firstName") {
                fields[2] = value.second;
            } else {
                if (value.first == "lastName") lastName = value.second;
                columns.emplace_back(value.first, value.first);
                fields.push_back(value.second);
            }
        }

        std::string error;
        bool sent = book.AddCSVRecord(columns, &error, fields);
        bool refused = !sent && IsRowRefusal(error);
        if (refused && keyFromFile) {
            // The file's key may be taken: by this user's record (the row is in the address
            // book already) or by another user's (the row comes in as a copy of its own).
            RecordMap holders;
            if (book.FindRecords("CLSID", fields[0], "=", &holders) && !holders.empty()) {
                if (holders.begin()->second.user_id == CAppFolder::UserIdNumber(userId)) {
                    error = "the address book holds this record already (CLSID " + fields[0] + ")";
                } else {
                    fields[0] = CPlatformGuid::NewGuidText();
                    sent = book.AddCSVRecord(columns, &error, fields);
                    refused = !sent && IsRowRefusal(error);
                }
            }
        }
        if (sent) {
            result.AddImported();
            lastFailure.clear();
            repeats = 0;
            continue;
        }
        result.Refuse(row.m_nLine, error, ContactName(fields[2], lastName));
        if (refused) {
            lastFailure.clear();
            repeats = 0;
            continue;
        }
        repeats = error == lastFailure ? repeats + 1 : 1;
        lastFailure = error;
        if (repeats >= kBreakOffRepeats) {
            result.BreakOff(row.m_nLine, error);
            break;
        }
    }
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
                       " left empty: the date had no year or could be read either way round (day/month or "
                       "month/day).");
    }
    return result;
}

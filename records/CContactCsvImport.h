// The import of a CSV file's rows into the address book of the user who imports them.
// The header is mapped by CContactCsvMapping (with the places the user chose for its
// fields); each data row becomes one record owned by the importing user (whatever owner the
// file names), with the file's CLSID when it has one for the row and a new one otherwise,
// and its further values. The rows are written by CRecordImport, one statement per row in
// file order: before anything is written, the rows that may be in the user's book already
// are counted, and when there are any the caller is asked what to do with them (skip them,
// the default; update the records; import them as new). A row that cannot be read, that
// holds no value for the address book, or that the database refuses is counted with its
// line and the import goes on; when the server cannot be reached (the same failure several
// rows in a row) the import is broken off rather than waiting on every remaining row. Empty
// lines, and rows without any value, are no rows.
// Threads: the calling thread (the GUI thread); rows are sent one after another through the
// record layer given. The record layer stays the caller's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../dbremote/CCsvReader.h"
#include "../dbremote/CImportResult.h"
#include "CRecordImport.h"

class CAutoCode_User;

class CContactCsvImport {
public:
    // Failures of the same kind one after another that break the import off.
    static constexpr int kBreakOffRepeats = CRecordImport::kBreakOffRepeats;
    // Why a row whose values all went nowhere is refused.
    static const char* const kEmptyRow;  // "the row holds no value for the address book"
    // Called after each data row with the rows done and the rows in all; false stops the
    // import before the next row.
    using Progress = std::function<bool(std::size_t done, std::size_t total)>;
    // Asked when the file holds possible doubles: `doubles` of its `rows` rows.
    using DoublesQuestion = std::function<CRecordImport::EDoubles(std::size_t doubles, std::size_t rows)>;

    // Imports `records` (the header first, as CCsvReader gives them) into `book`'s table for
    // the user `userId` (the owner number is CAppFolder::UserIdNumber of it). `labelFiles`
    // and `chosen` as for CContactCsvMapping. Possible doubles are skipped unless `ask` says
    // otherwise.
    static CImportResult Import(CAutoCode_User& book, const CsvRecords& records, std::uint64_t userId,
                                const std::vector<std::string>& labelFiles, const Progress& progress = {},
                                const DoublesQuestion& ask = {}, const std::vector<std::string>& chosen = {});

    // True when `error` is the gateway's answer to a statement the database refused (a fault
    // of the row), as opposed to a failure to reach the server or the database.
    static bool IsRowRefusal(const std::string& error) { return CRecordImport::IsRefusal(error); }
};

// The import of a CSV file's rows into the address book of the user who imports them.
// The header is mapped by CContactCsvMapping; each data row becomes one record owned by the
// importing user (whatever owner the file names), with the file's CLSID when it has one for
// the row and a new one otherwise. A file key that another user's record holds gives the row
// a new key (a copy for this user); one that this user's record holds means the row is in the
// address book already, and it is refused as such. A row that cannot be read or that the
// database refuses is counted with its line and the import goes on; when the server cannot
// be reached (the same failure, not a refusal of the row, several rows in a row) the import
// is broken off rather than waiting on every remaining row. Empty lines, and rows without
// any value, are no rows.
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

class CAutoCode_User;

class CContactCsvImport {
public:
    // Failures of the same kind one after another that break the import off.
    static constexpr int kBreakOffRepeats = 3;
    // Called after each data row with the rows done and the rows in all; false stops the
    // import before the next row.
    using Progress = std::function<bool(std::size_t done, std::size_t total)>;

    // Imports `records` (the header first, as CCsvReader gives them) into `book`'s table for
    // the user `userId` (the owner number is CAppFolder::UserIdNumber of it). `labelFiles`
    // as for CContactCsvMapping.
    static CImportResult Import(CAutoCode_User& book, const CsvRecords& records, std::uint64_t userId,
                                const std::vector<std::string>& labelFiles, const Progress& progress = {});

    // True when `error` is the gateway's answer to a statement the database refused (a fault
    // of the row), as opposed to a failure to reach the server or the database.
    static bool IsRowRefusal(const std::string& error);
};

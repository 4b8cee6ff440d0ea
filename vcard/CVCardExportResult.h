// What a vCard export did: how many records were written to which file, or why none was.
// A file is written only as a whole: a failed or stopped export, and one that found no
// records, leave no file behind (and an earlier file of that name as it was). A plain value
// type.
#pragma once
#include <cstddef>
#include <string>

struct CVCardExportResult {
    std::string m_strPath;
    std::string m_strVersion;  // "4.0" or "3.0"
    bool m_bWritten = false;
    bool m_bStopped = false;
    bool m_bNoRecords = false;   // none of the records asked for was there (or read)
    std::string m_strError;      // why nothing was written
    std::size_t m_nRecords = 0;  // records in the file (fetched so far when it failed)
    std::size_t m_nSkipped = 0;  // rows that did not read as records

    // "12 records written to /home/ann/contacts.vcf (vCard 4.0)", or why not (for no
    // records the CSV export's words, CAutoCode_User::kNoRecordsToExport).
    std::string Headline() const;
};

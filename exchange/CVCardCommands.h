// The vCard side of the main window's Import and Export commands, reached from CCsvCommands
// once the chosen file is a vCard file (by its name, .vcf or .vcard, or, on import, by its
// text starting with BEGIN:VCARD).
// Import runs CVCardImport on a worker through a record layer of its own (so the window's
// own stays free), shows its progress in the status field while the window keeps
// responding, and hands back the result, which CCsvCommands tells as it tells a CSV
// import's: how many cards were imported, which were refused and why. A stop request (the
// Import button's second press, or the exit) ends the import before its next card.
// Every text goes to the status field and the notices through CExchangeFeedback, as the CSV
// commands' texts do; both take the window's CExchangeContext.
// Export asks for vCard 4.0 or 3.0, writes the user's records (those of the find in force)
// through CVCardExport the same way, and ends with the result and the offer to open the
// file's folder.
// Threads: GUI thread only; both commands run nested event loops while the worker runs.
// Ownership: owned by CCsvCommands; the destructor stops a running worker and waits for it.
#pragma once
#include <memory>
#include <string>

class CAutoCode_User;
class CExchangeTexts;
class CImportResult;
class CVCardExport;
class CVCardImport;
struct CExchangeContext;
struct CVCardExportResult;

class CVCardCommands {
public:
    // Texts of the commands, byte for byte.
    static const char* const kVersionQuestion;    // the choice between vCard 4.0 (Yes) and 3.0 (No)
    static const char* const kOpenFolderQuestion;  // " \n Do you want to open file location?"
    static const char* const kNoServer;            // no record layer could be made for the worker

    CVCardCommands();
    ~CVCardCommands();
    CVCardCommands(const CVCardCommands&) = delete;
    CVCardCommands& operator=(const CVCardCommands&) = delete;

    // Imports `path` into the address book of the context's user and returns once the
    // import has ended (by itself or stopped), with what it did in `result`. False when it
    // could not be started (said in the status field, or in a notice).
    bool Import(const CExchangeContext& context, const std::string& path, CImportResult& result);
    // Exports the context's user's records to `path`.
    void Export(const CExchangeContext& context, const std::string& path);

    // How an export ended, in the words of `texts` ("12 records written to PATH (vCard 4.0)",
    // or why nothing was written); CVCardExportResult::Headline() in English.
    static std::string Headline(const CVCardExportResult& result, const CExchangeTexts& texts);

    bool IsImportRunning() const;
    // Asks a running import to stop before its next card.
    void StopImport();

private:
    // A record layer of its own for the worker; null (with the reason shown) when the server
    // cannot describe the table.
    std::unique_ptr<CAutoCode_User> OpenRecords(const CExchangeContext& context) const;

    // Declared before the drivers that use them, so that the drivers go first.
    std::unique_ptr<CAutoCode_User> m_pImportRecords;
    std::unique_ptr<CAutoCode_User> m_pExportRecords;
    std::unique_ptr<CVCardImport> m_pImport;
    std::unique_ptr<CVCardExport> m_pExport;
};

// The main window's Export and Import commands.
// Export asks for the file first: a vCard name (.vcf, .vcard) goes to CVCardCommands; for a
// CSV file it asks for the columns and the delimiter (CSVExportFLTK), downloads the
// signed-in user's records through the window's record layer, writes them and offers to open
// the file's folder; a download that fails, or finds no records, says so and writes no file.
// Import asks for a file; a vCard file goes to CVCardCommands; for a CSV file it asks for its
// delimiter (CCsvImportFLTK, which guesses the delimiter of a file the setting does not
// split), then reads it either row by row into quorvendal_addressbook for the signed-in user
// (CContactCsvImport) or, as a bulk upload on a worker thread, into a table named after the
// file (another name, or the existing table, when that one is there already:
// CCsvTableExistsFLTK). While a bulk upload runs the Import button shows the cancel picture
// and a second press stops it. Every import ends with what happened (CImportResult) in the
// status field and a notice; a chooser or dialog the user cancels ends it without a word.
// The file choosers start in the folder used last (the home folder at first).
// The bulk upload sends through a database object of its own (made for each upload and owned
// here), never through the window's record layer, so the window's other commands stay usable
// while it runs.
// Threads: GUI thread only; the commands run nested event loops (the dialogs, the pauses,
// the progress poll), so a button press can reach the commands again while they run: Import
// then stops a bulk upload or a vCard import, and is otherwise ignored, as Export is.
// Ownership: the window owns one CCsvCommands; the context's widgets and record layer stay
// the window's. The destructor stops a running upload and waits for its worker.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CExchangeContext.h"

class CImportResult;
class CMySQLUtil;
class CVCardCommands;
class Fl_Image;

// What the import dialog chose beside the delimiter.
struct CCsvImportChoices {
    std::string m_strEncoding;            // empty: the one the file is found in
    std::vector<std::string> m_vPlaces;   // per column of the first line; empty: the guess
};

class CCsvCommands {
public:
    static constexpr double kPauseSeconds = 2.0;
    // Longest wait for an upload's worker to end after its running flag was cleared.
    static constexpr int kFinishWaitSeconds = 30;
    // Messages of the commands, byte for byte.
    static const char* const kExportDone;          // "Import Done!"
    static const char* const kExportThanks;        // "Thanks for exporting data records to csv file !"
    static const char* const kExportOpenQuestion;  // " \n Do you want to open file location?"
    static const char* const kImportTableQuestion; // "Do you want to create database table with xl sheet name?"
    // The question's second line: what each answer does ("No", the default, is the address book).
    static const char* const kImportTableHint;
    static const char* const kImportThanks;        // "Thanks for exporting data records to database!"
    static const char* const kFileFilter;          // "Text\t*.csv\nvCard\t*.vcf\n"
    static const char* const kChooserTitle;        // "Open"
    static const char* const kNoRecords;           // an export that found no records
    static const char* const kNoColumns;           // an export with no column chosen
    static const char* const kStopQuestion;        // exit while an import runs
    static const char* const kExportFileName;      // the name the export's chooser offers

    CCsvCommands();
    ~CCsvCommands();
    CCsvCommands(const CCsvCommands&) = delete;
    CCsvCommands& operator=(const CCsvCommands&) = delete;

    // The Export button. Does nothing without a record layer or while a command runs. The
    // file is chosen first, with the chooser's save form, so a new name may be typed (used as
    // typed, no extension added); a name ending in .vcf or .vcard writes vCards
    // (CVCardCommands), any other the CSV file of the columns and delimiter then chosen. A
    // download that fails or finds nothing, and a file that cannot be written, are told in a
    // notice (and the status field) and no file is written; after a written file the closing
    // question offers to open its folder.
    void Export(const CExchangeContext& context);
    // The Import button: starts an import, or stops the running bulk upload or vCard import.
    // Does nothing without a record layer, while another command runs, and during the pause
    // after a stop. A vCard file (CVCardReader::IsVCardFile) is imported by CVCardCommands,
    // which ends with its own result notice. A CSV import ends with its result in the status
    // field and a notice, unless the user cancelled before anything was read.
    void Import(const CExchangeContext& context);

    // Before the program ends (the main window's Exit): while an import runs, asks whether
    // to stop it. "No": false, and the import goes on (the window must stay). "Yes": the
    // import is stopped after the row (or card) in flight (a worker has ended when this
    // returns) and true. True at once when no import runs.
    bool StopImportForExit(const CExchangeTexts& texts = CExchangeTexts::English());

    // True while a bulk upload, a vCard import or an import into the address book started
    // here runs.
    bool IsImportRunning() const;

    // The delimiter of CSV_DELIMITER in `section` ("EXPORT" or "IMPORT") of AppConfig.ini;
    // "," (also written there) when the entry or the file is missing, or the value is empty.
    static std::string ReadDelimiter(const std::string& section);
    // The file name of `path` (after the last '/' or '\') without its extension (the text
    // from its last '.' on): "C:\data\Contacts 2024.csv" gives "Contacts 2024".
    static std::string TableNameFromPath(const std::string& path);
    // `path` up to, not including, its last '/' or '\'; empty when it has neither.
    static std::string FolderOfPath(const std::string& path);
    // The chooser's filter with the filter names of `texts` (kFileFilter in English).
    static std::string FileFilter(const CExchangeTexts& texts);
    // Runs the event loop for `seconds` in short waits, so the window keeps responding.
    static void PauseResponsive(double seconds);
    // The folder the file choosers start in: the folder of the last file chosen, else the
    // home folder (HOME), else ".".
    std::string StartFolder() const;

private:
    void ShowImportPicture(const CExchangeContext& context, bool cancel);
    void RunVCardImport(const CExchangeContext& context, const std::string& path);
    void RunExport(const CExchangeContext& context);
    void RunImport(const CExchangeContext& context);
    void StopBulkImport();
    // The table a bulk upload goes into: the file's name, or what the user picks when that
    // table exists. False when the user gave up or the lookup failed (said in the status).
    bool ChooseTable(const CExchangeContext& context, std::string& table, bool& intoExisting);
    void RunBulkImport(const CExchangeContext& context, const std::string& delimiter,
                       const std::string& path, const std::string& encoding);
    void RunRowImport(const CExchangeContext& context, const std::string& delimiter,
                      const std::string& path, const CCsvImportChoices& choices);
    // Frees retired upload objects whose workers have ended.
    void ReapRetiredUploads();

    bool m_bImportRunning = false;
    bool m_bStopping = false;      // inside the pause after a stop
    bool m_bBusy = false;          // a command runs (its nested loops may reach the buttons)
    bool m_bRowImportRunning = false;
    bool m_bStopRowImport = false;
    std::string m_strLastFolder;
    std::unique_ptr<CMySQLUtil> m_pUpload;
    // Uploads asked to stop whose workers still finish their row in flight.
    std::vector<std::unique_ptr<CMySQLUtil>> m_vRetiredUploads;
    std::unique_ptr<Fl_Image> m_pOwnImportPicture;
    std::unique_ptr<Fl_Image> m_pOwnCancelPicture;
    std::unique_ptr<CVCardCommands> m_pVCard;
};

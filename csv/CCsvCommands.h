// The main window's Export and Import commands.
// Export asks for the columns (CSVExportFLTK), downloads the signed-in user's records through
// the window's record layer, writes them to a chosen CSV file and offers to open its folder.
// Import reads a chosen CSV file either row by row into quorvendal_addressbook (through the
// record layer) or, as a bulk upload on a worker thread, into a new table named after the
// file. While a bulk upload runs the Import button shows the cancel picture and a second
// press stops the upload.
// The bulk upload sends through a database object of its own (made for each upload and owned
// here), never through the window's record layer, so the window's other commands stay usable
// while it runs.
// Threads: GUI thread only; the commands run nested event loops (the column chooser, the
// pauses, the progress poll), so a button press can reach Import again while a bulk upload is
// polled. Ownership: the window owns one CCsvCommands; the context's widgets and record layer
// stay the window's. The destructor stops a running upload and waits for its worker.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAutoCode_User;
class CMySQLUtil;
class CVCardCommands;
class Fl_Button;
class Fl_Image;
class Fl_Input;

// What the commands need of the window; filled by the window for every call.
struct CCsvCommandContext {
    CAutoCode_User* m_pRecordLayer = nullptr;  // null: the commands do nothing
    Fl_Input* m_pStatusField = nullptr;        // progress texts (may be null: not shown)
    Fl_Button* m_pImportButton = nullptr;      // the toggle (may be null)
    // The Import button's pictures, owned by the window. Null: the commands load and own
    // copies of <application folder>//images//import.jpg and //images//cancel.jpg.
    Fl_Image* m_pImportPicture = nullptr;
    Fl_Image* m_pCancelPicture = nullptr;
    std::string m_strLanguageFile;  // the window's language file (DB_TEXT column labels)
    std::uint64_t m_nUserId = 0;    // the logged-in user id
    // The find criterion in force (a vCard export writes the records it matches); empty or
    // "None" when there is none.
    std::string m_strFindField;
    std::string m_strFindOperator;
    std::string m_strFindValue;
    // Called after an import added records to the address book, so the window can show
    // them; may be empty.
    std::function<void()> m_fnRecordsChanged;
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
    static const char* const kImportThanks;        // "Thanks for exporting data records to database!"
    static const char* const kFileFilter;          // "Text\t*.csv\nvCard\t*.vcf\n"
    static const char* const kChooserTitle;        // "Open"

    CCsvCommands();
    ~CCsvCommands();
    CCsvCommands(const CCsvCommands&) = delete;
    CCsvCommands& operator=(const CCsvCommands&) = delete;

    // The Export button. Does nothing without a record layer. The file is chosen first, with
    // the chooser's save form, so a new name may be typed (used as typed, no extension
    // added); a name ending in .vcf or .vcard writes vCards (CVCardCommands), any other the
    // CSV file of the columns then chosen. Never fails loudly: a file that cannot be written
    // leaves its reason in the status field; the closing question about the file's folder is
    // asked in every case.
    void Export(const CCsvCommandContext& context);
    // The Import button: starts an import, or stops the running bulk upload or vCard import.
    // Does nothing without a record layer, and ignores presses during the pause after a stop.
    // A vCard file (CVCardReader::IsVCardFile) is imported by CVCardCommands, which ends
    // with its own result notice. A CSV import ends with the closing notice in every case; a
    // file that cannot be read or rows that did not reach the server leave a text in the
    // status field, and a bulk upload that ended by itself leaves its last text there (its
    // error text when it failed).
    void Import(const CCsvCommandContext& context);

    // True while a bulk upload or a vCard import started here runs (the import-running flag).
    bool IsImportRunning() const;

    // The delimiter of CSV_DELIMITER in `section` ("EXPORT" or "IMPORT") of AppConfig.ini;
    // "," (also written there) when the entry or the file is missing, or the value is empty.
    static std::string ReadDelimiter(const std::string& section);
    // The file name of `path` (after the last '/' or '\') without its extension (the text
    // from its last '.' on): "C:\data\Contacts 2024.csv" gives "Contacts 2024".
    static std::string TableNameFromPath(const std::string& path);
    // `path` up to, not including, its last '/' or '\'; empty when it has neither.
    static std::string FolderOfPath(const std::string& path);
    // Runs the event loop for `seconds` in short waits, so the window keeps responding.
    static void PauseResponsive(double seconds);

private:
    void SetStatus(const CCsvCommandContext& context, const std::string& text) const;
    void ShowImportPicture(const CCsvCommandContext& context, bool cancel);
    void StopBulkImport();
    void RunBulkImport(const CCsvCommandContext& context, const std::string& delimiter,
                       const std::string& path);
    // After an upload that ended by itself: takes the texts it left queued and shows the
    // last non-empty one (its error text when it failed, else its last progress text).
    void ShowLeftStatus(const CCsvCommandContext& context);
    void RunRowImport(const CCsvCommandContext& context, const std::string& delimiter,
                      const std::string& path);
    // Frees retired upload objects whose workers have ended.
    void ReapRetiredUploads();

    bool m_bImportRunning = false;
    bool m_bStopping = false;  // inside the pause after a stop
    std::unique_ptr<CMySQLUtil> m_pUpload;
    // Uploads asked to stop whose workers still finish their row in flight.
    std::vector<std::unique_ptr<CMySQLUtil>> m_vRetiredUploads;
    std::unique_ptr<Fl_Image> m_pOwnImportPicture;
    std::unique_ptr<Fl_Image> m_pOwnCancelPicture;
    std::unique_ptr<CVCardCommands> m_pVCard;
};

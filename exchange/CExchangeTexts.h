// Every text the Import and Export commands and their dialogs show - the column chooser, the
// import dialog, the question about an existing table, the file chooser's title and filter
// names, the questions, notices and status texts of the CSV and vCard commands, the account
// of an import and the end of a vCard export - by key of
// the language file's GUI_TEXT section, with the English text used when the file lacks the
// key (it is then written there). The main window reads them once, in its language, and
// hands them to the commands with every call (CExchangeContext).
// Texts may hold placeholders in braces ("the table \"{table}\""), filled with Fill.
// A value type; GUI-free.
#pragma once
#include "../dbremote/CImportWording.h"
#include "../vcard/CVCardProgressWording.h"
#include "../foundation/CLabelText.h"

#include <string>
#include <vector>

class CExchangeTexts {
public:
    enum EText : int {
        // The file chooser.
        kChooserTitle,
        kFilterText,
        kFilterVCard,
        // The column chooser of the export.
        kExportTitle,
        kNotSelected,
        kSelected,
        kAdd,
        kAddAll,
        kRemove,
        kRemoveAll,
        kExit,
        kDelimiterLabel,
        kDelimiterComma,
        kDelimiterSemicolon,
        kDelimiterTab,
        kDelimiterOther,
        // The import dialog.
        kImportTitle,
        kFileLine,
        kEncodingLabel,
        kEncodingFound,
        kEncodingWestern,
        kColumnsLabel,
        kPlaceLabel,
        kPlaceTip,
        kPlaceGuessed,
        kNoName,
        kPlaceDetails,
        kPlaceNothing,
        kPlaceByType,
        kImportButton,
        kCancelButton,
        // The question about an existing table.
        kTableExistsTitle,
        kTableExistsMessage,
        kNewName,
        kAddToTable,
        kCreateTable,
        // The commands: questions, notices, status texts.
        kExportDone,
        kExportThanks,
        kOpenFolderQuestion,
        kImportTableQuestion,
        kImportTableHint,
        kImportThanks,
        kNoRecords,
        kNoColumns,
        kStopQuestion,
        kExportFailed,
        kDownloadFailed,
        kFileNotWritten,
        kFolderNotOpened,
        kTableUnknown,
        kTableExists,
        kUploadNotStarted,
        kUploadStillSending,
        kImporting,
        kVersionQuestion,
        kNoServer,
        kImportNotStarted,
        kExportNotStarted,
        // Possible doubles of an import.
        kDoublesRowsOne,
        kDoublesRows,
        kDoublesCardsOne,
        kDoublesCards,
        kDoublesSkip,
        kDoublesUpdate,
        kDoublesAsNew,
        // The account of an import.
        kItemRow,
        kItemRows,
        kItemCard,
        kItemCards,
        kRowNumber,
        kCardNumber,
        kColumnsSkipped,
        kPropertiesSkipped,
        kResultFailed,
        kResultCounts,
        kResultCountsOfFirst,
        kResultIntoTable,
        kResultDoubles,
        kResultRefusedCount,
        kResultFinished,
        kResultStopped,
        kResultBrokenOff,
        kResultEmptyFile,
        kResultRefusedHeading,
        kResultBrokenOffAt,
        kResultAtLine,
        kResultRestNotSent,
        kResultTableHoldsOnly,
        kResultKeptInDetails,
        kResultNoticed,
        kResultMore,
        kResultLine,
        // The progress of the CSV export's download and of the bulk upload.
        kStatusDownloadStarted,
        kStatusDownloading,
        kStatusUploadStarted,
        kStatusUploading,
        // The progress of a vCard import or export.
        kProgressReading,
        kProgressChecking,
        kProgressImporting,
        kProgressWaiting,
        kProgressExporting,
        // The end of a vCard export.
        kVCardStopped,
        kVCardFailed,
        kVCardWrittenOne,
        kVCardWritten,
        kVCardSkippedRows,
        kVCardNoRecordsSkipped,
        kTextCount
    };

    // Each text's key and English text, in the order of EText. Constant, so that other
    // constants can be made of the English texts whatever the order of initialisation.
    static constexpr CLabelEntry kEntries[] = {
        {"Exchange_Open", "Open"},
        {"Exchange_Filter_Text", "Text"},
        {"Exchange_Filter_VCard", "vCard"},
        {"Export_Title", "Export data"},
        {"Export_Not_Selected", "Not Selected"},
        {"Export_Selected", "Selected"},
        {"Export_Add", "Add"},
        {"Export_Add_All", "Add All"},
        {"Export_Remove", "Remove"},
        {"Export_Remove_All", "Remove All"},
        {"Exit", "Exit"},
        {"Exchange_Delimiter", "Delimiter:"},
        {"Delimiter_Comma", "Comma (,)"},
        {"Delimiter_Semicolon", "Semicolon (;)"},
        {"Delimiter_Tab", "Tab"},
        {"Delimiter_Other", "Other: {delimiter}"},
        {"Import_Title", "Import data"},
        {"Import_File", "File: {file}"},
        {"Import_Encoding", "Encoding:"},
        {"Import_Encoding_Found", "As found: {encoding}"},
        {"Import_Encoding_Western", "Windows-1252 (Western Europe)"},
        {"Import_Columns", "Columns of the first line, with the first row's values:"},
        {"Import_Goes_To", "Goes to:"},
        {"Import_Goes_To_Tip", "Where an import into the address book puts the column chosen above"},
        {"Import_Guessed", "As guessed: {place}"},
        {"Import_No_Name", "(no name)"},
        {"Import_Place_Details", "More details"},
        {"Import_Place_Nothing", "(not imported)"},
        {"Import_Place_By_Type", "{kind} (by its type)"},
        {"Import_Button", "Import"},
        {"Cancel", "Cancel"},
        {"Table_Exists_Title", "Table already exists"},
        {"Table_Exists_MSG",
         "A table named \"{table}\" already exists.\nAdd the file's rows to it, or make a new table with another name:"},
        {"Table_New_Name", "New name:"},
        {"Table_Add", "Add to this table"},
        {"Table_Create", "Create new table"},
        {"Export_Done", "Import Done!"},
        {"MSG_EXPORT_THANKS", "Thanks for exporting data records to csv file !"},
        {"MSG_OPEN_FOLDER", " \n Do you want to open file location?"},
        {"IMPORT_TABLE_MSG", "Do you want to create database table with xl sheet name?"},
        {"IMPORT_TABLE_HINT",
         "Yes: a new database table named after the file. No (Enter): the rows become contacts of the address book."},
        {"MSG_IMPORT_THANKS", "Thanks for exporting data records to database!"},
        {"MSG_NO_RECORDS", "There are no records to export: nothing was written."},
        {"MSG_NO_COLUMNS", "No column was chosen: nothing was exported."},
        {"MSG_STOP_IMPORT", "An import is still running.\nStop it? The rows sent so far stay imported."},
        {"MSG_EXPORT_FAILED", "Export failed: "},
        {"MSG_EXPORT_DOWNLOAD_FAILED", "The records could not be downloaded: {reason}\nNo file was written."},
        {"MSG_FILE_NOT_WRITTEN", "The file could not be written: "},
        {"MSG_FOLDER_NOT_OPENED", "The folder could not be opened: "},
        {"MSG_TABLE_UNKNOWN", "Nothing imported: whether the table \"{table}\" exists could not be found out."},
        {"MSG_TABLE_EXISTS", "Nothing imported: the table \"{table}\" already exists."},
        {"MSG_UPLOAD_NOT_STARTED", "the upload could not be started."},
        {"MSG_UPLOAD_STILL_SENDING",
         "The upload is still sending its last row; the table \"{table}\" may get one more row."},
        {"Status_Importing", "Importing ({done} of {total})"},
        {"MSG_VCARD_VERSION", "Write the contacts as vCard 4.0?\nChoose No for vCard 3.0, which older programs read."},
        {"MSG_NO_SERVER", "The server did not describe the address book; nothing was done."},
        {"MSG_IMPORT_NOT_STARTED", "The import could not be started."},
        {"MSG_EXPORT_NOT_STARTED", "The export could not be started."},
        {"MSG_DOUBLES_ROWS_ONE",
         "1 row of the file is"
         " possibly in the address book already (the same key, e-mail address or phone number, or the same name and "
         "another value in common).\nSkip them (the address book stays as it is), update the records (empty fields are "
         "filled, differing values added to More details), or import them as new records?"},
        {"MSG_DOUBLES_ROWS",
         "{count} rows of the file are"
         " possibly in the address book already (the same key, e-mail address or phone number, or the same name and "
         "another value in common).\nSkip them (the address book stays as it is), update the records (empty fields are "
         "filled, differing values added to More details), or import them as new records?"},
        {"MSG_DOUBLES_CARDS_ONE",
         "1 card of the file is"
         " possibly in the address book already (the same key, e-mail address or phone number, or the same name and "
         "another value in common).\nSkip them (the address book stays as it is), update the records (empty fields are "
         "filled, differing values added to More details), or import them as new records?"},
        {"MSG_DOUBLES_CARDS",
         "{count} cards of the file are"
         " possibly in the address book already (the same key, e-mail address or phone number, or the same name and "
         "another value in common).\nSkip them (the address book stays as it is), update the records (empty fields are "
         "filled, differing values added to More details), or import them as new records?"},
        {"Doubles_Skip", "Skip them"},
        {"Doubles_Update", "Update the records"},
        {"Doubles_As_New", "Import as new"},
        {"Import_Row", "row"},
        {"Import_Rows", "rows"},
        {"Import_Card", "card"},
        {"Import_Cards", "cards"},
        {"Import_Row_Number", "row {number}"},
        {"Import_Card_Number", "card {number}"},
        {"Import_Columns_Skipped", "Columns skipped"},
        {"Import_Properties_Skipped", "Properties skipped"},
        {"Import_Failed", "Nothing was imported: {reason}"},
        {"Import_Counts", "{imported} of {total} {items} imported"},
        {"Import_Counts_Of_First", "{imported} of the first {total} {items} imported"},
        {"Import_Into_Table", " into the table \"{table}\""},
        {"Import_Doubles", ": {new} new, {updated} updated, {already} skipped as already in the book"},
        {"Import_Refused_Count", ", {refused} refused"},
        {"Import_Finished", "{counts}."},
        {"Import_Stopped", "Import stopped: {counts}."},
        {"Import_Broken_Off", "Import broken off: {counts}."},
        {"Import_Empty_File", "0 of 0 {items} imported: the file holds none."},
        {"Import_Refused_Heading", "{count} {items} refused:"},
        {"Import_Broken_Off_At", "The import was broken off"},
        {"Import_At_Line", " at line {line}"},
        {"Import_Rest_Not_Sent", "The rest of the file was not sent."},
        {"Import_Table_Holds_Only", "The table \"{table}\" holds only those {count} {items}."},
        {"Import_Kept_In_Details", "Kept in More details"},
        {"Import_Noticed", "Noticed:"},
        {"Import_More", "and {count} more"},
        {"Import_Line", "line {line}"},
        {"Status_Download_Started", "Import Started!"},
        {"Status_Downloading", "Downloading ({total},{row})"},
        {"Status_Upload_Started", "Export Started!"},
        {"Status_Uploading", "Uploading({total},  {row})"},
        {"VCard_Reading", "Reading {path}"},
        {"VCard_Checking", "Checking card {card} ({percent} %)"},
        {"VCard_Importing", "Importing card {card} ({percent} %)"},
        {"VCard_Waiting", "Waiting for the answer about {count} possible doubles"},
        {"VCard_Exporting", "Exporting records ({done} of {total})"},
        {"VCard_Export_Stopped", "vCard export stopped: no file written"},
        {"VCard_Export_Failed", "vCard export failed: {reason}"},
        {"VCard_Written_One", "1 record written to {path} (vCard {version})"},
        {"VCard_Written", "{count} records written to {path} (vCard {version})"},
        {"VCard_Skipped_Rows", "; {count} unreadable row(s) left out"},
        {"VCard_No_Records_Skipped", " ({count} unreadable row(s) left out)"},
    };
    static constexpr const CLabelEntry& Entry(EText text) { return kEntries[text]; }
    // The English texts, for commands called without texts of their own.
    static const CExchangeTexts& English();

    // Reads every text from `languageFile` (writing the missing ones with their English).
    explicit CExchangeTexts(const std::string& languageFile);
    // English texts only; nothing is read or written.
    CExchangeTexts();

    const std::string& Get(EText text) const { return m_vTexts[text]; }
    // Get(text) with "{placeholder}" replaced by `value`.
    std::string Fill(EText text, const std::string& placeholder, const std::string& value) const;
    // The words of an import's account: of a CSV file's rows, or (`cards`) of a vCard file's
    // cards.
    CImportWording ImportWording(bool cards) const;
    // The words of a vCard import's or export's progress (the import's summary included).
    CVCardProgressWording VCardProgressWording() const;

private:
    std::vector<std::string> m_vTexts;
};

static_assert(sizeof CExchangeTexts::kEntries / sizeof *CExchangeTexts::kEntries == CExchangeTexts::kTextCount,
              "one entry per text");

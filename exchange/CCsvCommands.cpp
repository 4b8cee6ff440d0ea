#include "CCsvCommands.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <map>

#include "../dbremote/CCsvReader.h"
#include "../dbremote/CCsvWriter.h"
#include "../dbremote/CImportResult.h"
#include "../dbremote/CMySQLUtil.h"
#include "../foundation/CAppFolder.h"
#include "../foundation/CConfigStore.h"
#include "../foundation/CFailureText.h"
#include "../foundation/CLabelText.h"
#include "../platform/CPlatformFile.h"
#include "../platform/gui/CFileChooser.h"
#include "../platform/gui/CGuiServices.h"
#include "../platform/gui/CModalDialogs.h"
#include "../platform/gui/CShellOpener.h"
#include "../records/CAutoCode_User.h"
#include "../records/CContactCsvImport.h"
#include "../vcard/CVCardReader.h"
#include "CCsvImportFLTK.h"
#include "CCsvTableExistsFLTK.h"
#include "CExchangeFeedback.h"
#include "CSVExportFLTK.h"
#include "CVCardCommands.h"

// The English texts, as CExchangeTexts has them.
const char* const CCsvCommands::kExportDone = CExchangeTexts::Entry(CExchangeTexts::kExportDone).m_pszEnglish;
const char* const CCsvCommands::kExportThanks = CExchangeTexts::Entry(CExchangeTexts::kExportThanks).m_pszEnglish;
const char* const CCsvCommands::kExportOpenQuestion =
    CExchangeTexts::Entry(CExchangeTexts::kOpenFolderQuestion).m_pszEnglish;
const char* const CCsvCommands::kImportTableQuestion =
    CExchangeTexts::Entry(CExchangeTexts::kImportTableQuestion).m_pszEnglish;
const char* const CCsvCommands::kImportTableHint = CExchangeTexts::Entry(CExchangeTexts::kImportTableHint).m_pszEnglish;
const char* const CCsvCommands::kImportThanks = CExchangeTexts::Entry(CExchangeTexts::kImportThanks).m_pszEnglish;
const char* const CCsvCommands::kFileFilter = "Text\t*.csv\nvCard\t*.vcf\n";
const char* const CCsvCommands::kChooserTitle = CExchangeTexts::Entry(CExchangeTexts::kChooserTitle).m_pszEnglish;
const char* const CCsvCommands::kNoRecords = CAutoCode_User::kNoRecordsToExport;
const char* const CCsvCommands::kNoColumns = CExchangeTexts::Entry(CExchangeTexts::kNoColumns).m_pszEnglish;
const char* const CCsvCommands::kStopQuestion = CExchangeTexts::Entry(CExchangeTexts::kStopQuestion).m_pszEnglish;
const char* const CCsvCommands::kExportFileName = "contacts.csv";

namespace {

const char* const kHeaderKey = "FFFFFFFFFFF";

// A copy of the JPEG at its own size, or null when the file gives no picture.
std::unique_ptr<Fl_Image> LoadPicture(const std::string& relative) {
    Fl_JPEG_Image loaded((CAppFolder::Get() + relative).c_str());
    if (loaded.fail() != 0 || loaded.w() <= 0 || loaded.h() <= 0) return nullptr;
    return std::unique_ptr<Fl_Image>(loaded.copy(loaded.w(), loaded.h()));
}

// Shows the chooser for a CSV or vCard file (one to read, or one to write that may not exist
// yet), starting at `preset` (a folder and "/", or a folder and a file name); the picked
// path, or empty.
std::string ChooseCsvFile(const CExchangeTexts& texts, CFileChooser::Mode mode, const std::string& preset,
                          std::string& error) {
    std::string path;
    const CFileChooser::Result result = CGuiServices::FileChooser().Choose(
        mode, texts.Get(CExchangeTexts::kChooserTitle), CCsvCommands::FileFilter(texts), preset, path, error);
    if (result != CFileChooser::Result::Picked) path.clear();
    return path;
}

// The file name of `path`, for the user.
std::string FileNameOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Raises a flag for the lifetime of the object.
class CFlagHolder {
public:
    explicit CFlagHolder(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CFlagHolder() { m_flag = false; }
    CFlagHolder(const CFlagHolder&) = delete;
    CFlagHolder& operator=(const CFlagHolder&) = delete;

private:
    bool& m_flag;
};

// Runs the event loop while `window` is shown.
void WaitWhileShown(Fl_Window& window) {
    while (window.shown()) Fl::wait();
}

}  // namespace

CCsvCommands::CCsvCommands() : m_pVCard(std::make_unique<CVCardCommands>()) {}

bool CCsvCommands::IsImportRunning() const {
    return m_bImportRunning || m_bRowImportRunning || m_pVCard->IsImportRunning();
}

CCsvCommands::~CCsvCommands() {
    // Each upload object stops its worker after the row in flight and joins it.
    if (m_pUpload) m_pUpload->StopExport();
    for (auto& retired : m_vRetiredUploads) retired->StopExport();
}

std::string CCsvCommands::ReadDelimiter(const std::string& section) {
    const std::string file = CConfigStore::AppConfigPath();
    std::string delimiter = ReadIniValue(file, section, "CSV_DELIMITER");
    // An empty delimiter splits nothing: it is treated like a missing one.
    if (IsIniMissing(delimiter) || delimiter.empty()) {
        delimiter = ",";
        WriteIniValue(file, section, "CSV_DELIMITER", delimiter);
    }
    return delimiter;
}

std::string CCsvCommands::TableNameFromPath(const std::string& path) {
    std::string name = FileNameOf(path);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

std::string CCsvCommands::FolderOfPath(const std::string& path) { return CExchangeFeedback::FolderOfPath(path); }

std::string CCsvCommands::FileFilter(const CExchangeTexts& texts) {
    // The names hold no tab or line break, which would split the filter.
    auto name = [&texts](CExchangeTexts::EText text) {
        std::string value = texts.Get(text);
        for (char& c : value)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        return value;
    };
    return name(CExchangeTexts::kFilterText) + "\t*.csv\n" + name(CExchangeTexts::kFilterVCard) + "\t*.vcf\n";
}

void CCsvCommands::PauseResponsive(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        Fl::wait(left < 0.05 ? left : 0.05);
    }
}

std::string CCsvCommands::StartFolder() const {
    if (!m_strLastFolder.empty()) return m_strLastFolder;
    const std::string home = CPlatformFile::GetEnv("HOME");
    return home.empty() ? std::string(".") : home;
}

void CCsvCommands::ShowImportPicture(const CExchangeContext& context, bool cancel) {
    if (!context.m_pImportButton) return;
    Fl_Image* picture = cancel ? context.m_pCancelPicture : context.m_pImportPicture;
    if (!picture) {
        std::unique_ptr<Fl_Image>& own = cancel ? m_pOwnCancelPicture : m_pOwnImportPicture;
        if (!own) own = LoadPicture(cancel ? "//images//cancel.jpg" : "//images//import.jpg");
        picture = own.get();
    }
    context.m_pImportButton->image(picture);
    context.m_pImportButton->redraw();
}

void CCsvCommands::Export(const CExchangeContext& context) {
    if (!context.m_pRecordLayer || m_bBusy || m_bStopping) return;
    CFlagHolder busy(m_bBusy);
    RunExport(context);
}

void CCsvCommands::RunExport(const CExchangeContext& context) {
    CAutoCode_User* records = context.m_pRecordLayer;
    // The file comes first: its name says whether the records go out as vCards or as CSV.
    // A new file name may be typed; it is used as typed.
    std::string chooserError;
    const std::string path =
        ChooseCsvFile(context.Texts(), CFileChooser::Mode::Save, StartFolder() + "/" + kExportFileName, chooserError);
    if (path.empty()) {
        // A cancelled chooser says nothing; a chooser that failed says why.
        if (!chooserError.empty()) CExchangeFeedback::ShowStatus(context, chooserError);
        return;
    }
    m_strLastFolder = FolderOfPath(path);
    if (CVCardReader::HasVCardName(path)) {
        m_pVCard->Export(context, path);
        return;
    }
    std::string delimiter = ReadDelimiter("EXPORT");

    std::map<std::string, ColumnDescription> descriptions;
    records->GetColumnDescriptions(&descriptions);
    CSVExportFLTK::ColumnList columns;
    for (const auto& entry : descriptions) {
        const std::string& name = entry.first;
        const std::string stored = ReadIniValue(context.m_strLanguageFile, "DB_TEXT", name);
        // Labels are stored like every other label text, possibly hex-encoded: decoded here
        // so that the chooser (which shows ReadLabel texts) finds them again.
        columns.emplace_back(name, IsIniMissing(stored) ? name : DecodeLabelText(stored));
    }
    // The records' further values, one a line, as a column of their own.
    columns.emplace_back(CAutoCode_User::kDetailsColumn, CAutoCode_User::kDetailsColumn);

    {
        // The chooser reads the labels from the same language file as the pairs above.
        CSVExportFLTK chooser(&columns, &delimiter, context.m_strLanguageFile, context.Texts());
        WaitWhileShown(chooser);
    }
    if (columns.empty()) {
        CExchangeFeedback::ShowStatus(context, context.Texts().Get(CExchangeTexts::kNoColumns));
        return;
    }

    std::vector<std::string> labels;
    ColumnValueList download;
    for (const auto& pair : columns) {
        labels.push_back(pair.second);
        download.emplace_back(pair.first, std::string());
    }
    CsvLineList rows;
    rows.emplace_back(kHeaderKey, CCsvWriter::JoinFields(labels, delimiter));

    const bool downloaded = records->FindAllRecordsCSVInt(CAppFolder::UserIdNumber(context.m_nUserId), download,
                                                          rows, 10, "user_id", "=", delimiter);
    std::string status;
    while (records->NextDownloadStatus(status)) {
        if (!status.empty())
            CExchangeFeedback::ShowStatus(context, CExchangeFeedback::ProgressText(context.Texts(), status));
        Fl::check();
    }
    // A download that broke off or found nothing writes no file: a file of some of the
    // records would pass for all of them.
    if (!downloaded) {
        if (records->LastDownloadFoundNothing()) {
            CExchangeFeedback::ShowStatus(context, context.Texts().Get(CExchangeTexts::kNoRecords));
            CExchangeFeedback::ShowNotice(context, context.Texts().Get(CExchangeTexts::kNoRecords));
        } else {
            const std::string reason = records->LastDownloadError();
            CExchangeFeedback::ShowStatus(context, context.Texts().Get(CExchangeTexts::kExportFailed) + reason);
            CExchangeFeedback::ShowNotice(
                context,
                context.Texts().Fill(CExchangeTexts::kDownloadFailed, "reason", CFailureText::OneLine(reason)));
        }
        return;
    }
    CExchangeFeedback::ShowStatus(context, context.Texts().Get(CExchangeTexts::kExportDone));

    std::string writeError;
    if (!CCsvWriter::WriteFile(path, rows, &writeError)) {
        CExchangeFeedback::ShowStatus(context, writeError);
        CExchangeFeedback::ShowNotice(context, context.Texts().Get(CExchangeTexts::kFileNotWritten) +
                                                   CFailureText::OneLine(writeError));
        return;
    }

    CExchangeFeedback::OfferToOpenFolder(context,
                                         context.Texts().Get(CExchangeTexts::kExportThanks) + FolderOfPath(path) +
                                             context.Texts().Get(CExchangeTexts::kOpenFolderQuestion),
                                         path);
}

void CCsvCommands::Import(const CExchangeContext& context) {
    if (!context.m_pRecordLayer) return;
    // A press during the pause after a stop changes nothing.
    if (m_bStopping) return;
    if (m_bImportRunning) {
        StopBulkImport();
        return;
    }
    if (m_pVCard->IsImportRunning()) {
        m_pVCard->StopImport();
        return;
    }
    // The import into the address book stops before its next row.
    if (m_bRowImportRunning) {
        m_bStopRowImport = true;
        return;
    }
    if (m_bBusy) return;
    {
        CFlagHolder busy(m_bBusy);
        RunImport(context);
    }
    ShowImportPicture(context, false);
}

void CCsvCommands::RunImport(const CExchangeContext& context) {
    const std::string setting = ReadDelimiter("IMPORT");
    std::string chooserError;
    const std::string path =
        ChooseCsvFile(context.Texts(), CFileChooser::Mode::Open, StartFolder() + "/", chooserError);
    if (path.empty()) {
        // A cancelled chooser says nothing; a chooser that failed says why.
        if (!chooserError.empty()) CExchangeFeedback::ShowStatus(context, chooserError);
        return;
    }
    m_strLastFolder = FolderOfPath(path);
    if (CVCardReader::IsVCardFile(path)) {
        RunVCardImport(context, path);
        return;
    }

    // The dialog and the delimiter guess look at the first rows only; the import itself
    // reads the whole file.
    std::string delimiter;
    CCsvImportChoices choices;
    {
        std::string head;
        std::string readError;
        if (!CCsvReader::ReadHead(path, CCsvImportFLTK::kHeadBytes, head, &readError)) {
            CImportResult result;
            result.Fail(readError);
            CExchangeFeedback::ShowResult(context, result);
            return;
        }
        std::string text;
        CCsvReader::DecodeText(head, std::string(), text);
        std::vector<std::string> labelFiles;
        if (!context.m_strLanguageFile.empty()) labelFiles.push_back(context.m_strLanguageFile);
        CCsvImportFLTK dialog(FileNameOf(path), head, setting, CCsvReader::GuessDelimiter(text, setting), labelFiles,
                              context.Texts());
        WaitWhileShown(dialog);
        if (!dialog.Accepted()) return;
        delimiter = dialog.Delimiter();
        choices.m_strEncoding = dialog.Encoding();
        choices.m_vPlaces = dialog.Places();
    }

    // Enter keeps the contacts in the address book; a new table is the rarer wish.
    const std::string question = context.Texts().Get(CExchangeTexts::kImportTableQuestion) + "\n" +
                                 context.Texts().Get(CExchangeTexts::kImportTableHint);
    if (CGuiServices::Dialogs().AskDefaultNo(question))
        RunBulkImport(context, delimiter, path, choices.m_strEncoding);
    else
        RunRowImport(context, delimiter, path, choices);
}

void CCsvCommands::RunVCardImport(const CExchangeContext& context, const std::string& path) {
    // The Import button stops the vCard import while it runs.
    ShowImportPicture(context, true);
    CImportResult result;
    const bool ran = m_pVCard->Import(context, path, result);
    ShowImportPicture(context, false);
    if (!ran) return;
    // The window shows the new records.
    if (result.Imported() > 0 && context.m_fnRecordsChanged) context.m_fnRecordsChanged();
    CExchangeFeedback::ShowResult(context, result, true);
}

bool CCsvCommands::StopImportForExit(const CExchangeTexts& texts) {
    if (m_bStopping) return false;
    if (!m_bImportRunning && !m_bRowImportRunning && !m_pVCard->IsImportRunning()) return true;
    // Enter alone must not end the import: "No" is the default.
    if (!CGuiServices::Dialogs().AskDefaultNo(texts.Get(CExchangeTexts::kStopQuestion))) return false;
    if (m_pVCard->IsImportRunning()) {
        m_pVCard->StopImport();
        CFlagHolder stopping(m_bStopping);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kFinishWaitSeconds);
        while (m_pVCard->IsImportRunning() && std::chrono::steady_clock::now() < end) Fl::wait(0.02);
        return true;
    }
    if (m_bRowImportRunning) {
        // The row loop is between two rows whenever the window can be reached: it stops
        // before the next one.
        m_bStopRowImport = true;
        return true;
    }
    if (m_pUpload) {
        m_pUpload->StopExport();
        CFlagHolder stopping(m_bStopping);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kFinishWaitSeconds);
        while (m_pUpload->IsUploadRunning() && std::chrono::steady_clock::now() < end) Fl::wait(0.02);
    }
    m_bImportRunning = false;
    return true;
}

void CCsvCommands::StopBulkImport() {
    if (m_pUpload) m_pUpload->StopExport();
    // Gives the worker time to finish the row in flight; the window keeps responding.
    {
        CFlagHolder stopping(m_bStopping);
        PauseResponsive(kPauseSeconds);
    }
    m_bImportRunning = false;
}

void CCsvCommands::ReapRetiredUploads() {
    for (auto it = m_vRetiredUploads.begin(); it != m_vRetiredUploads.end();) {
        if ((*it)->IsUploadRunning())
            ++it;
        else
            it = m_vRetiredUploads.erase(it);
    }
}

bool CCsvCommands::ChooseTable(const CExchangeContext& context, std::string& table, bool& intoExisting) {
    intoExisting = false;
    for (;;) {
        ColumnDescriptionList columns;
        if (!context.m_pRecordLayer->GetFieldsInfo(table, columns)) {
            CExchangeFeedback::ShowStatus(context, context.Texts().Fill(CExchangeTexts::kTableUnknown, "table", table));
            return false;
        }
        if (columns.empty()) return true;
        CCsvTableExistsFLTK dialog(table, context.Texts());
        WaitWhileShown(dialog);
        switch (dialog.Answer()) {
        case CCsvTableExistsFLTK::EAnswer::AddToTable:
            intoExisting = true;
            return true;
        case CCsvTableExistsFLTK::EAnswer::CreateTable:
            table = dialog.NewName();
            break;  // asked again when that one exists too
        case CCsvTableExistsFLTK::EAnswer::Cancel:
            CExchangeFeedback::ShowStatus(context, context.Texts().Fill(CExchangeTexts::kTableExists, "table", table));
            return false;
        }
    }
}

void CCsvCommands::RunBulkImport(const CExchangeContext& context, const std::string& delimiter,
                                 const std::string& path, const std::string& encoding) {
    std::string table = TableNameFromPath(path);
    bool intoExisting = false;
    if (!ChooseTable(context, table, intoExisting)) return;

    ReapRetiredUploads();
    // An earlier upload that still finishes its last row keeps its own object until it ends.
    if (m_pUpload && m_pUpload->IsUploadRunning()) m_vRetiredUploads.push_back(std::move(m_pUpload));
    // A fresh object per upload: texts an earlier upload left queued are not shown again.
    m_pUpload = std::make_unique<CMySQLUtil>();
    m_pUpload->SetUploadEncoding(encoding);

    if (!m_pUpload->StartExport(delimiter, table, path, intoExisting)) {
        CImportResult result;
        result.Fail(context.Texts().Get(CExchangeTexts::kUploadNotStarted));
        CExchangeFeedback::ShowResult(context, result);
        return;
    }
    ShowImportPicture(context, true);
    // The toggle holds from the start, so a press during the pause already stops the upload.
    m_bImportRunning = true;
    PauseResponsive(kPauseSeconds);

    std::string status;
    while (m_bImportRunning && m_pUpload->NextExportStatus(status)) {
        if (!status.empty()) {
            CExchangeFeedback::ShowStatus(context, CExchangeFeedback::ProgressText(context.Texts(), status));
            Fl::check();
        } else {
            // Nothing new: a short wait instead of spinning.
            Fl::wait(0.02);
        }
    }
    // Its end (after the row in flight, when it was stopped) is awaited before the result is
    // told: the count must be the rows the table holds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kFinishWaitSeconds);
    while (m_pUpload->IsUploadRunning() && std::chrono::steady_clock::now() < end) Fl::wait(0.05);
    m_bImportRunning = false;

    CImportResult result;
    if (!m_pUpload->UploadResult(result)) {
        CExchangeFeedback::ShowStatus(context,
                                      context.Texts().Fill(CExchangeTexts::kUploadStillSending, "table", table));
        return;
    }
    // Texts the upload left queued are not shown again.
    while (m_pUpload->TakeExportStatus(status)) {
    }
    CExchangeFeedback::ShowResult(context, result);
}

void CCsvCommands::RunRowImport(const CExchangeContext& context, const std::string& delimiter,
                                const std::string& path, const CCsvImportChoices& choices) {
    CsvRecords records;
    std::string readError;
    if (!CCsvReader::ReadRecords(path, delimiter, records, &readError, choices.m_strEncoding)) {
        CImportResult result;
        result.Fail(readError);
        CExchangeFeedback::ShowResult(context, result);
        return;
    }
    std::vector<std::string> labelFiles;
    if (!context.m_strLanguageFile.empty()) labelFiles.push_back(context.m_strLanguageFile);

    CFlagHolder running(m_bRowImportRunning);
    m_bStopRowImport = false;
    // The Import button stops it, as it stops the bulk upload.
    ShowImportPicture(context, true);
    const CImportResult result = CContactCsvImport::Import(
        *context.m_pRecordLayer, records, context.m_nUserId, labelFiles,
        [&](std::size_t done, std::size_t total) {
            CExchangeFeedback::ShowStatus(
                context, FillPlaceholders(context.Texts().Get(CExchangeTexts::kImporting),
                                          {{"done", std::to_string(done)}, {"total", std::to_string(total)}}));
            Fl::check();
            return !m_bStopRowImport;
        },
        [&context](std::size_t doubles, std::size_t) {
            return CExchangeFeedback::AskAboutDoubles(context.Texts(), doubles, false);
        },
        choices.m_vPlaces);
    ShowImportPicture(context, false);
    // The window shows the new records.
    if (result.Imported() > 0 && context.m_fnRecordsChanged) context.m_fnRecordsChanged();
    CExchangeFeedback::ShowResult(context, result);
}

#include "CCsvCommands.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_JPEG_Image.H>

#include <chrono>
#include <map>

#include "../dbremote/CCsvReader.h"
#include "../dbremote/CCsvWriter.h"
#include "../dbremote/CMySQLUtil.h"
#include "../foundation/CAppFolder.h"
#include "../foundation/CConfigStore.h"
#include "../foundation/CLabelText.h"
#include "../platform/CPlatformFile.h"
#include "../platform/gui/CFileChooser.h"
#include "../platform/gui/CGuiServices.h"
#include "../platform/gui/CModalDialogs.h"
#include "../platform/gui/CShellOpener.h"
#include "../records/CAutoCode_User.h"
#include "../vcard/CVCardReader.h"
#include "CSVExportFLTK.h"
#include "CVCardCommands.h"

const char* const CCsvCommands::kExportDone = "Import Done!";
const char* const CCsvCommands::kExportThanks = "Thanks for exporting data records to csv file !";
const char* const CCsvCommands::kExportOpenQuestion = " \n Do you want to open file location?";
const char* const CCsvCommands::kImportTableQuestion = "Do you want to create database table with xl sheet name?";
const char* const CCsvCommands::kImportThanks = "Thanks for exporting data records to database!";
const char* const CCsvCommands::kFileFilter = "Text\t*.csv\nvCard\t*.vcf\n";
const char* const CCsvCommands::kChooserTitle = "Open";

namespace {

const char* const kHeaderKey = "FFFFFFFFFFF";

// A copy of the JPEG at its own size, or null when the file gives no picture.
std::unique_ptr<Fl_Image> LoadPicture(const std::string& relative) {
    Fl_JPEG_Image loaded((CAppFolder::Get() + relative).c_str());
    if (loaded.fail() != 0 || loaded.w() <= 0 || loaded.h() <= 0) return nullptr;
    return std::unique_ptr<Fl_Image>(loaded.copy(loaded.w(), loaded.h()));
}

// Shows the chooser for a CSV or vCard file (one to read, or one to write that may not exist
// yet); the picked path, or empty.
std::string ChooseCsvFile(CFileChooser::Mode mode, std::string& error) {
    std::string path;
    const CFileChooser::Result result = CGuiServices::FileChooser().Choose(
        mode, CCsvCommands::kChooserTitle, CCsvCommands::kFileFilter, "", path, error);
    if (result != CFileChooser::Result::Picked) path.clear();
    return path;
}

}  // namespace

CCsvCommands::CCsvCommands() : m_pVCard(std::make_unique<CVCardCommands>()) {}

bool CCsvCommands::IsImportRunning() const { return m_bImportRunning || m_pVCard->IsImportRunning(); }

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
    const std::size_t separator = path.find_last_of("/\\");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

std::string CCsvCommands::FolderOfPath(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

void CCsvCommands::PauseResponsive(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        Fl::wait(left < 0.05 ? left : 0.05);
    }
}

void CCsvCommands::SetStatus(const CCsvCommandContext& context, const std::string& text) const {
    if (!context.m_pStatusField) return;
    context.m_pStatusField->value(text.c_str());
    context.m_pStatusField->redraw();
}

void CCsvCommands::ShowImportPicture(const CCsvCommandContext& context, bool cancel) {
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

void CCsvCommands::Export(const CCsvCommandContext& context) {
    CAutoCode_User* records = context.m_pRecordLayer;
    if (!records) return;
    auto askOpenFolder = [&](const std::string& path) {
        const std::string folder = FolderOfPath(path);
        if (CGuiServices::Dialogs().Ask(std::string(kExportThanks) + folder + kExportOpenQuestion) &&
            !folder.empty()) {
            std::string error;
            if (!CGuiServices::Shell().OpenFolder(folder, error)) SetStatus(context, error);
        }
    };
    // The file comes first: its name says whether the records go out as vCards or as CSV.
    // A new file name may be typed; it is used as typed.
    std::string chooserError;
    std::string path = ChooseCsvFile(CFileChooser::Mode::Save, chooserError);
    if (!path.empty() && CVCardReader::HasVCardName(path)) {
        m_pVCard->Export(context, path);
        return;
    }
    if (path.empty()) {
        if (!chooserError.empty()) SetStatus(context, chooserError);
        askOpenFolder(path);
        return;
    }
    const std::string delimiter = ReadDelimiter("EXPORT");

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

    {
        CSVExportFLTK chooser(&columns);
        while (chooser.shown()) Fl::wait();
    }

    if (!columns.empty()) {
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
            if (!status.empty()) SetStatus(context, status);
            Fl::check();
        }
        // A download that broke off says why instead of claiming success; the rows that
        // arrived are still written.
        const std::string failure = downloaded ? std::string() : records->LastDownloadError();
        SetStatus(context, failure.empty() ? kExportDone : failure);

        std::string writeError;
        if (!CCsvWriter::WriteFile(path, rows, &writeError)) SetStatus(context, writeError);
    } else {
        // Nothing chosen, nothing written: there is no file whose folder could be opened.
        path.clear();
    }
    askOpenFolder(path);
}

void CCsvCommands::Import(const CCsvCommandContext& context) {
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

    const std::string delimiter = ReadDelimiter("IMPORT");
    std::string chooserError;
    const std::string path = ChooseCsvFile(CFileChooser::Mode::Open, chooserError);
    if (!path.empty() && CVCardReader::IsVCardFile(path)) {
        // The Import button stops the vCard import while it runs; its result is the notice.
        ShowImportPicture(context, true);
        m_pVCard->Import(context, path, [&] { ShowImportPicture(context, false); });
        // Also when the import could not start.
        ShowImportPicture(context, false);
        return;
    }
    if (!path.empty()) {
        if (CGuiServices::Dialogs().Ask(kImportTableQuestion))
            RunBulkImport(context, delimiter, path);
        else
            RunRowImport(context, delimiter, path);
    } else if (!chooserError.empty()) {
        SetStatus(context, chooserError);
    }
    CGuiServices::Dialogs().Alert(kImportThanks);
    ShowImportPicture(context, false);
}

void CCsvCommands::StopBulkImport() {
    if (m_pUpload) m_pUpload->StopExport();
    // Gives the worker time to finish the row in flight; the window keeps responding.
    m_bStopping = true;
    PauseResponsive(kPauseSeconds);
    m_bStopping = false;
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

void CCsvCommands::RunBulkImport(const CCsvCommandContext& context, const std::string& delimiter,
                                 const std::string& path) {
    // The upload reads a file it cannot open as one without rows and ends as a success;
    // the user is told why nothing was imported instead.
    std::string readError;
    if (!CPlatformFile::CanRead(path, &readError)) {
        SetStatus(context, readError);
        return;
    }
    ReapRetiredUploads();
    // An earlier upload that still finishes its last row keeps its own object until it ends.
    if (m_pUpload && m_pUpload->IsUploadRunning()) m_vRetiredUploads.push_back(std::move(m_pUpload));
    // A fresh object per upload: texts an earlier upload left queued are not shown again.
    m_pUpload = std::make_unique<CMySQLUtil>();

    if (!m_pUpload->StartExport(delimiter, TableNameFromPath(path), path)) {
        SetStatus(context, "The upload could not be started.");
        return;
    }
    ShowImportPicture(context, true);
    // The toggle holds from the start, so a press during the pause already stops the upload.
    m_bImportRunning = true;
    PauseResponsive(kPauseSeconds);

    std::string status;
    while (m_bImportRunning && m_pUpload->NextExportStatus(status)) {
        if (!status.empty()) {
            SetStatus(context, status);
            Fl::check();
        } else {
            // Nothing new: a short wait instead of spinning.
            Fl::wait(0.02);
        }
    }
    // The worker queues its last texts (its error among them) and clears its flag at once,
    // so they are still queued here. Its end is awaited with the toggle still held: a press
    // meanwhile stops the upload rather than starting another one.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kFinishWaitSeconds);
    while (m_bImportRunning && m_pUpload->IsUploadRunning() && std::chrono::steady_clock::now() < end)
        Fl::wait(0.05);
    const bool stoppedByUser = !m_bImportRunning;
    m_bImportRunning = false;
    if (!stoppedByUser) ShowLeftStatus(context);
}

void CCsvCommands::ShowLeftStatus(const CCsvCommandContext& context) {
    // A failed upload's last text is its error (the database's message, or the transport's
    // such as "timeout"); a finished one's is its last progress text.
    std::string text;
    std::string shown;
    while (m_pUpload->TakeExportStatus(text)) {
        if (!text.empty()) shown = text;
    }
    if (!shown.empty()) SetStatus(context, shown);
}

void CCsvCommands::RunRowImport(const CCsvCommandContext& context, const std::string& delimiter,
                                const std::string& path) {
    CsvRows rows;
    std::string readError;
    if (!CCsvReader::ReadFile(path, delimiter, rows, &readError)) {
        SetStatus(context, readError);
        return;
    }
    if (rows.empty()) return;

    ColumnPairList header;
    for (const std::string& field : rows[0]) header.emplace_back(field, field);
    // Each row goes in as the reader split it, so a quoted field holding the delimiter stays
    // one value.
    std::size_t failed = 0;
    std::string lastError;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::string error;
        if (!context.m_pRecordLayer->AddCSVRecord(header, &error, rows[r])) {
            ++failed;
            lastError = error;
        }
    }
    // Rows that did not reach the server are not passed over in silence.
    if (failed > 0)
        SetStatus(context, std::to_string(failed) + " of " + std::to_string(rows.size() - 1) +
                               " rows not imported: " + lastError);
}

#include "CVCardCommands.h"

#include <FL/Fl.H>

#include "../dbremote/CImportResult.h"
#include "../foundation/CFailureText.h"
#include "../platform/gui/CGuiServices.h"
#include "../platform/gui/CModalDialogs.h"
#include "../platform/gui/CShellOpener.h"
#include "../records/CAutoCode_User.h"
#include "../vcard/CVCardExport.h"
#include "../vcard/CVCardImport.h"
#include "CCsvCommands.h"

const char* const CVCardCommands::kVersionQuestion =
    "Write the contacts as vCard 4.0?\nChoose No for vCard 3.0, which older programs read.";
const char* const CVCardCommands::kOpenFolderQuestion = " \n Do you want to open file location?";
const char* const CVCardCommands::kNoServer = "The server did not describe the address book; nothing was done.";

namespace {

// Polls a worker's progress texts into the status field until it has ended; the window
// keeps handling events meanwhile (the Import button can ask for a stop).
template <class Driver, class Show>
void PollUntilEnded(Driver& driver, Show show) {
    std::string status;
    while (driver.NextStatus(status)) {
        if (!status.empty()) {
            show(status);
            Fl::check();
        } else {
            Fl::wait(0.02);
        }
    }
}

}  // namespace

CVCardCommands::CVCardCommands() = default;

CVCardCommands::~CVCardCommands() {
    if (m_pImport) m_pImport->Stop();
    if (m_pExport) m_pExport->Stop();
}

bool CVCardCommands::IsImportRunning() const { return m_pImport && m_pImport->IsRunning(); }

void CVCardCommands::StopImport() {
    if (m_pImport) m_pImport->Stop();
}

std::unique_ptr<CAutoCode_User> CVCardCommands::OpenRecords(const CCsvCommandContext& context) const {
    auto records = std::make_unique<CAutoCode_User>();
    ColumnDescriptionList columns;
    if (!records->GetColumnDescriptions(&columns) || columns.empty()) {
        CCsvCommands::ShowStatus(context, kNoServer);
        CCsvCommands::ShowNotice(context, kNoServer);
        return nullptr;
    }
    return records;
}

bool CVCardCommands::Import(const CCsvCommandContext& context, const std::string& path, CImportResult& result) {
    if (IsImportRunning()) return false;
    // A fresh record layer and driver per import: nothing of an earlier one is shown again.
    m_pImport.reset();
    m_pImportRecords = OpenRecords(context);
    if (!m_pImportRecords) return false;
    m_pImport = std::make_unique<CVCardImport>(*m_pImportRecords);
    if (!m_pImport->Start(path, context.m_nUserId)) {
        CCsvCommands::ShowStatus(context, "The import could not be started.");
        return false;
    }
    PollUntilEnded(*m_pImport, [&](const std::string& text) { CCsvCommands::ShowStatus(context, text); });
    result = m_pImport->Result();
    return true;
}

void CVCardCommands::Export(const CCsvCommandContext& context, const std::string& path) {
    const CVCardWriter::Version version =
        CGuiServices::Dialogs().Ask(kVersionQuestion) ? CVCardWriter::Version::V4_0 : CVCardWriter::Version::V3_0;
    m_pExport.reset();
    m_pExportRecords = OpenRecords(context);
    if (!m_pExportRecords) return;
    m_pExport = std::make_unique<CVCardExport>(*m_pExportRecords);
    CVCardFindCriterion criterion;
    criterion.m_strField = context.m_strFindField;
    criterion.m_strOperator = context.m_strFindOperator;
    criterion.m_strValue = context.m_strFindValue;
    if (!m_pExport->Start(path, context.m_nUserId, criterion, version)) {
        CCsvCommands::ShowStatus(context, "The export could not be started.");
        return;
    }
    PollUntilEnded(*m_pExport, [&](const std::string& text) { CCsvCommands::ShowStatus(context, text); });
    const CVCardExportResult result = m_pExport->Result();
    CCsvCommands::ShowStatus(context, result.Headline());
    if (!result.m_bWritten) {
        CCsvCommands::ShowNotice(context, CFailureText::OneLine(result.Headline()));
        return;
    }
    const std::string folder = CCsvCommands::FolderOfPath(path);
    if (CGuiServices::Dialogs().Ask(result.Headline() + kOpenFolderQuestion) && !folder.empty()) {
        std::string error;
        if (!CGuiServices::Shell().OpenFolder(folder, error)) {
            CCsvCommands::ShowStatus(context, error);
            CCsvCommands::ShowNotice(context, "The folder could not be opened: " + CFailureText::OneLine(error));
        }
    }
}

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
#include "CExchangeContext.h"
#include "CExchangeFeedback.h"

// The English texts, as CExchangeTexts has them.
const char* const CVCardCommands::kVersionQuestion =
    CExchangeTexts::Entry(CExchangeTexts::kVersionQuestion).m_pszEnglish;
const char* const CVCardCommands::kOpenFolderQuestion =
    CExchangeTexts::Entry(CExchangeTexts::kOpenFolderQuestion).m_pszEnglish;
const char* const CVCardCommands::kNoServer = CExchangeTexts::Entry(CExchangeTexts::kNoServer).m_pszEnglish;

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

std::string CVCardCommands::Headline(const CVCardExportResult& result, const CExchangeTexts& texts) {
    using T = CExchangeTexts;
    const std::string skipped = std::to_string(result.m_nSkipped);
    if (result.m_bStopped) return texts.Get(T::kVCardStopped);
    if (result.m_bNoRecords) {
        std::string text = texts.Get(T::kNoRecords);
        if (result.m_nSkipped > 0) text += texts.Fill(T::kVCardNoRecordsSkipped, "count", skipped);
        return text;
    }
    if (!result.m_bWritten) return texts.Fill(T::kVCardFailed, "reason", result.m_strError);
    std::string text = FillPlaceholders(texts.Get(result.m_nRecords == 1 ? T::kVCardWrittenOne : T::kVCardWritten),
                                        {{"count", std::to_string(result.m_nRecords)},
                                         {"path", result.m_strPath},
                                         {"version", result.m_strVersion}});
    if (result.m_nSkipped > 0) text += texts.Fill(T::kVCardSkippedRows, "count", skipped);
    return text;
}

CVCardCommands::CVCardCommands() = default;

CVCardCommands::~CVCardCommands() {
    if (m_pImport) m_pImport->Stop();
    if (m_pExport) m_pExport->Stop();
}

bool CVCardCommands::IsImportRunning() const { return m_pImport && m_pImport->IsRunning(); }

void CVCardCommands::StopImport() {
    if (m_pImport) m_pImport->Stop();
}

std::unique_ptr<CAutoCode_User> CVCardCommands::OpenRecords(const CExchangeContext& context) const {
    auto records = std::make_unique<CAutoCode_User>();
    ColumnDescriptionList columns;
    if (!records->GetColumnDescriptions(&columns) || columns.empty()) {
        CExchangeFeedback::ShowStatus(context, context.Texts().Get(CExchangeTexts::kNoServer));
        CExchangeFeedback::ShowNotice(context, context.Texts().Get(CExchangeTexts::kNoServer));
        return nullptr;
    }
    return records;
}

bool CVCardCommands::Import(const CExchangeContext& context, const std::string& path, CImportResult& result) {
    if (IsImportRunning()) return false;
    // A fresh record layer and driver per import: nothing of an earlier one is shown again.
    m_pImport.reset();
    m_pImportRecords = OpenRecords(context);
    if (!m_pImportRecords) return false;
    m_pImport = std::make_unique<CVCardImport>(*m_pImportRecords);
    if (!m_pImport->Start(path, context.m_nUserId, context.Texts().VCardProgressWording())) {
        CExchangeFeedback::ShowStatus(context, context.Texts().Get(CExchangeTexts::kImportNotStarted));
        return false;
    }
    std::string status;
    while (m_pImport->NextStatus(status)) {
        std::size_t doubles = 0;
        std::size_t cards = 0;
        if (m_pImport->PendingQuestion(doubles, cards)) {
            m_pImport->Answer(CExchangeFeedback::AskAboutDoubles(context.Texts(), doubles, true));
            continue;
        }
        if (!status.empty()) {
            CExchangeFeedback::ShowStatus(context, status);
            Fl::check();
        } else {
            Fl::wait(0.02);
        }
    }
    result = m_pImport->Result();
    return true;
}

void CVCardCommands::Export(const CExchangeContext& context, const std::string& path) {
    const CVCardWriter::Version version =
        CGuiServices::Dialogs().Ask(context.Texts().Get(CExchangeTexts::kVersionQuestion))
            ? CVCardWriter::Version::V4_0
            : CVCardWriter::Version::V3_0;
    m_pExport.reset();
    m_pExportRecords = OpenRecords(context);
    if (!m_pExportRecords) return;
    m_pExport = std::make_unique<CVCardExport>(*m_pExportRecords);
    CVCardFindCriterion criterion;
    criterion.m_strField = context.m_strFindField;
    criterion.m_strOperator = context.m_strFindOperator;
    criterion.m_strValue = context.m_strFindValue;
    if (!m_pExport->Start(path, context.m_nUserId, criterion, version, context.Texts().VCardProgressWording())) {
        CExchangeFeedback::ShowStatus(context, context.Texts().Get(CExchangeTexts::kExportNotStarted));
        return;
    }
    PollUntilEnded(*m_pExport, [&](const std::string& text) { CExchangeFeedback::ShowStatus(context, text); });
    const CVCardExportResult result = m_pExport->Result();
    const std::string headline = Headline(result, context.Texts());
    CExchangeFeedback::ShowStatus(context, headline);
    if (!result.m_bWritten) {
        CExchangeFeedback::ShowNotice(context, CFailureText::OneLine(headline));
        return;
    }
    CExchangeFeedback::OfferToOpenFolder(context, headline + context.Texts().Get(CExchangeTexts::kOpenFolderQuestion),
                                         path);
}

/*
 * Puts what imports and exports have to say into the status field and into message boxes.
 * ShowStatus and ShowNotice are the two outlets: ShowResult sends an import's summary to the first
 * and its full account to the second, and OfferToOpenFolder reports a failure through both.
 * ProgressText only translates and shows nothing itself. The functions keep no state between
 * calls; widgets and texts come in as arguments or in the context.
 */
#include "CExchangeFeedback.h"

#include <cstdio>

#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include "../dbremote/CImportResult.h"
#include "../foundation/CFailureText.h"
#include "../platform/gui/CGuiServices.h"
#include "../platform/gui/CModalDialogs.h"
#include "../platform/gui/CShellOpener.h"
#include "CExchangeContext.h"

const char* const CExchangeFeedback::kImportThanks =
    CExchangeTexts::Entry(CExchangeTexts::kImportThanks).m_pszEnglish;

std::string CExchangeFeedback::ProgressText(const CExchangeTexts& texts, const std::string& status) {
    using T = CExchangeTexts;
    // The English entries serve as the pattern to recognise, so changing one without the text that
    // is posted leaves that status untranslated.
    if (status == T::Entry(T::kStatusDownloadStarted).m_pszEnglish) return texts.Get(T::kStatusDownloadStarted);
    if (status == T::Entry(T::kStatusUploadStarted).m_pszEnglish) return texts.Get(T::kStatusUploadStarted);
    // The counts are read back and the text remade from them: only the very text matches.
    long total = 0;
    long row = 0;
    char remade[96];
    // sscanf alone is too lenient: it returns 2 before it has checked the closing bracket and
    // ignores what follows. "Downloading (20,3)" is remade the same and translated; "Downloading
    // (20,3) again" is remade without its end, differs and is returned as it stands.
    if (std::sscanf(status.c_str(), "Downloading (%ld,%ld)", &total, &row) == 2) {
        std::snprintf(remade, sizeof remade, "Downloading (%ld,%ld)", total, row);
        if (status == remade)
            return FillPlaceholders(texts.Get(T::kStatusDownloading),
                                    {{"total", std::to_string(total)}, {"row", std::to_string(row)}});
    }
    // A blank in the sscanf pattern matches any run of white space, even none; the comparison
    // insists on exactly two spaces.
    if (std::sscanf(status.c_str(), "Uploading(%ld,  %ld)", &total, &row) == 2) {
        std::snprintf(remade, sizeof remade, "Uploading(%ld,  %ld)", total, row);
        if (status == remade)
            return FillPlaceholders(texts.Get(T::kStatusUploading),
                                    {{"total", std::to_string(total)}, {"row", std::to_string(row)}});
    }
    return status;
}

void CExchangeFeedback::ShowStatus(const CExchangeContext& context, const std::string& text) {
    if (!context.m_pStatusField) return;
    context.m_pStatusField->value(CFailureText::OneLine(text).c_str());
    // A text longer than the field shows its beginning.
    context.m_pStatusField->position(0);
    context.m_pStatusField->redraw();
}

void CExchangeFeedback::ShowNotice(const CExchangeContext& context, const std::string& text) {
    // Once the window has been hidden (the program is ending) no box pops up after it.
    Fl_Widget* anchor = context.m_pStatusField ? static_cast<Fl_Widget*>(context.m_pStatusField)
                                               : static_cast<Fl_Widget*>(context.m_pImportButton);
    // With neither widget there is no window to ask, and the notice is shown.
    Fl_Window* window = anchor ? anchor->top_window() : nullptr;
    if (window && !window->shown()) return;
    CGuiServices::Dialogs().Alert(CFailureText::ForNotice(text));
}

void CExchangeFeedback::ShowResult(const CExchangeContext& context, const CImportResult& result, bool cards) {
    const CImportWording wording = context.Texts().ImportWording(cards);
    ShowStatus(context, result.Summary(wording));
    const std::string text = result.Text(CImportResult::kShownInText, wording);
    ShowNotice(context,
               result.Imported() > 0 ? context.Texts().Get(CExchangeTexts::kImportThanks) + "\n" + text : text);
}

CRecordImport::EDoubles CExchangeFeedback::AskAboutDoubles(const CExchangeTexts& texts, std::size_t doubles,
                                                           bool cards) {
    using T = CExchangeTexts;
    const std::string question =
        doubles == 1 ? texts.Get(cards ? T::kDoublesCardsOne : T::kDoublesRowsOne)
                     : texts.Fill(cards ? T::kDoublesCards : T::kDoublesRows, "count", std::to_string(doubles));
    // Lines of a readable length: the box is as wide as its longest line.
    const int answer = CGuiServices::Dialogs().Choose(
        CFailureText::ForNotice(question), {texts.Get(T::kDoublesSkip), texts.Get(T::kDoublesUpdate), texts.Get(T::kDoublesAsNew)});
    // The numbers are positions in the button list above, so the two must be changed together. Any
    // answer but 1 or 2 counts as Skip, which leaves the address book as it is.
    return answer == 1 ? CRecordImport::EDoubles::Update
           : answer == 2 ? CRecordImport::EDoubles::AsNew
                         : CRecordImport::EDoubles::Skip;
}

// Whichever separator comes last counts: "C:\data/out.csv" gives "C:\data".
std::string CExchangeFeedback::FolderOfPath(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

void CExchangeFeedback::OfferToOpenFolder(const CExchangeContext& context, const std::string& question,
                                          const std::string& path) {
    const std::string folder = FolderOfPath(path);
    if (!CGuiServices::Dialogs().Ask(question) || folder.empty()) return;
    std::string error;
    if (!CGuiServices::Shell().OpenFolder(folder, error)) {
        ShowStatus(context, error);
        // ShowStatus puts the error on one line itself; ShowNotice does not, so it is done here.
        ShowNotice(context, context.Texts().Get(CExchangeTexts::kFolderNotOpened) + CFailureText::OneLine(error));
    }
}

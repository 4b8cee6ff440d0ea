// What the Import and Export commands (CSV and vCard alike) tell the user, each through one
// place: a text in the status field, a notice, the end of an import, the question about an
// import's possible doubles, and the offer to open the folder of a written file.
// GUI thread only; stateless.
#pragma once
#include <cstddef>
#include <string>

#include "../records/CRecordImport.h"
#include "CExchangeTexts.h"

class CImportResult;
struct CExchangeContext;

class CExchangeFeedback {
public:
    // Shown before the account of an import that imported something (in English; the
    // context's texts have it in the user's language).
    static const char* const kImportThanks;  // "Thanks for exporting data records to database!"

    // The progress text of the CSV export's download or of the bulk upload (as they post it:
    // "Import Started!", "Downloading (20,3)", "Export Started!", "Uploading(20,  3)") in the
    // words of `texts`; any other text as it stands.
    static std::string ProgressText(const CExchangeTexts& texts, const std::string& status);
    // A text in the status field, on one line (CFailureText::OneLine), its beginning shown.
    static void ShowStatus(const CExchangeContext& context, const std::string& text);
    // A notice (CFailureText::ForNotice: the parts of `text` that come from the server or a
    // file must be on one line already), unless the window is gone (the program is ending).
    static void ShowNotice(const CExchangeContext& context, const std::string& text);
    // The end of an import: its summary in the status field and its whole account in the
    // closing notice (after kImportThanks when something was imported), in the words of the
    // context's texts for a CSV file's rows or (`cards`) a vCard file's cards.
    static void ShowResult(const CExchangeContext& context, const CImportResult& result, bool cards = false);
    // Asks what to do with `doubles` possible doubles among the file's rows or (`cards`)
    // cards: skip them (the default), update the records, or import them as new.
    static CRecordImport::EDoubles AskAboutDoubles(const CExchangeTexts& texts, std::size_t doubles, bool cards);
    // Asks `question` (No/Yes) after a file was written to `path`; on "Yes" opens its folder
    // in the desktop's file manager, and says so when that fails.
    static void OfferToOpenFolder(const CExchangeContext& context, const std::string& question, const std::string& path);
    // `path` up to, not including, its last '/' or '\'; empty when it has neither.
    static std::string FolderOfPath(const std::string& path);
};

// Every text the main window and its own dialogs show, by key of the language file's
// GUI_TEXT section, with the English text used when the file lacks the key (it is then
// written there, so a language file fills itself with every key the window uses). The
// texts are read once, when the window is built in its language.
// Texts may hold placeholders in braces ("Delete the contact {name}?"), filled by Fill.
// A value type; GUI thread only (the language file is read on construction).
#pragma once
#include "../foundation/CLabelText.h"
#include "../records/AddressRecord.h"
#include "../records/CRecordDetailsText.h"

#include <string>
#include <vector>

class CMainWindowTexts {
public:
    enum EText : int {
        // Buttons, labels and tooltips.
        kTabName,
        kExit,
        kNew,
        kEdit,
        kDone,
        kCancel,
        kDelete,
        kExport,
        kImport,
        kDatabaseOpen,
        kUploadImage,
        kCopyImage,
        kNoPhoto,
        kField,
        kComparison,
        kCompareTo,
        kSortType,
        kSortTypeNone,
        kSortTypeAscending,
        kSortTypeDescending,
        kSortRecords,
        kFind,
        kRecordsLabel,
        kFirst,
        kLast,
        kNext,
        kPrev,
        kSearchLabel,
        kSearchTip,
        kPageAll,
        kPageFit,
        kRange,
        kRangeNone,
        kThousands,
        // The comparisons of Find, in words.
        kCompareSelect,
        kCompareEquals,
        kCompareNotEquals,
        kCompareGreater,
        kCompareLess,
        kCompareAtMost,
        kCompareAtLeast,
        kCompareContains,
        kCompareStartsWith,
        // Questions (each names what it acts on) and alerts.
        kExitQuestion,
        kCloseQuestion,
        kDiscardQuestion,
        kDeleteQuestion,
        kUnnamedContact,
        kNewContact,
        kReadFailure,
        kDeleteFailure,
        kNoRecordShown,
        kQueryFailure,
        // The buttons of the message boxes.
        kButtonYes,
        kButtonNo,
        kButtonClose,
        // The status line: what the last action did.
        kStatusAdded,
        kStatusSaved,
        kStatusDeleted,
        kStatusReadOnly,
        // Undo.
        kUndo,
        kNothingToUndo,
        kUndoFailure,
        kStatusUndoneDelete,
        kStatusUndoneAdd,
        kStatusUndoneEdit,
        kStatusUndoneMerge,
        // Find doubles and Merge.
        kFindDoubles,
        kDoublesTitle,
        kDoublesSummary,
        kDoublesSummaryOne,
        kDoublesNone,
        kDoublesContact,
        kDoublesOther,
        kDoublesBecause,
        kKeep,
        kMerge,
        kReasonKey,
        kReasonEmail,
        kReasonPhone,
        kReasonName,
        kMergeQuestion,
        kMergeFailure,
        kStatusMerged,
        kDoublesFailure,
        // More details: the form's row, and what could not be read or saved of them.
        kDetailsLabel,
        kDetailsUnread,
        kDetailsUnsaved,
        kNoSuchRecord,
        // The photo commands: the file chooser and what a picture file could not give.
        kPhotoChooserTitle,
        kPhotoFilterPictures,
        kPhotoFilterJpeg,
        kPhotoFilterPng,
        kPhotoFilterBmp,
        kChooserFailed,
        kPhotoUnreadable,
        kPhotoCannotOpen,
        kPhotoFileTooLarge,
        kPhotoCannotRead,
        kPhotoNotAPicture,
        kPhotoUndecodable,
        // Validation of the form's values.
        kRequiredValue,
        kTooLong,
        kRequiredDate,
        kTextCount
    };

    using CEntry = CLabelEntry;
    // The key and English text of `text`.
    static const CEntry& Entry(EText text);

    // Reads every text from `languageFile` (writing the missing ones with their English).
    explicit CMainWindowTexts(const std::string& languageFile);
    // English texts only; nothing is read or written.
    CMainWindowTexts();

    const std::string& Get(EText text) const { return m_vTexts[text]; }
    // The names the More details lines are shown with (keys "Detail_" and the English name,
    // blanks as '_': "Detail_Home_phone").
    const CRecordDetailsText::CLabels& DetailLabels() const { return m_detailLabels; }
    // The key of a More details name in that section.
    static std::string DetailKey(const std::string& english);

    // `text` with every "{placeholder}" replaced by `value`; one pass, so a value that holds
    // braces is put in as it stands.
    static std::string Fill(const std::string& text, const std::string& placeholder, const std::string& value);
    // How the window names a contact in questions and the status line: first and last name,
    // else the company, the e-mail address or the mobile number; `unnamed` when all are empty.
    static std::string ContactName(const AddressRecord& record, const std::string& unnamed);

private:
    std::vector<std::string> m_vTexts;
    CRecordDetailsText::CLabels m_detailLabels;
};

// Every text the login and registration dialog shows - its labels and buttons, its alerts,
// the exit question and the message boxes' buttons - by key of the language file's GUI_TEXT
// section, with the English text used when the file lacks the key (it is then written
// there, as the main window's texts are). The dialog reads them once, when it is built in
// the current language; a language chosen in it speaks from the next start on.
// Keys the main window uses as well (Exit, APP_CLOSE_MSG, Button_Yes, ...) have the same
// English text here and there.
// A value type; GUI-free.
#pragma once
#include "../foundation/CLabelText.h"

#include <string>
#include <vector>

class CLoginTexts {
public:
    enum EText : int {
        kUserId,
        kPassword,
        kMobile,
        kEmail,
        kLanguage,
        kExit,
        kLogin,
        kRegister,
        kLanguageUpdate,
        kNeedLanguages,
        kWrongPassword,
        kDownloadThanks,
        kDownloadFailed,
        kNeedIdAndPassword,
        kRegisterFailed,
        kLookupFailed,
        kNoAccountFound,
        kAccountNotStored,
        kServerUnreachable,
        kReplyTooLarge,
        kCloseQuestion,
        kButtonYes,
        kButtonNo,
        kButtonClose,
        kTextCount
    };

    static const CLabelEntry& Entry(EText text);

    // Reads every text from `languageFile` (writing the missing ones with their English).
    explicit CLoginTexts(const std::string& languageFile);
    // English texts only; nothing is read or written.
    CLoginTexts();

    const std::string& Get(EText text) const { return m_vTexts[text]; }

private:
    std::vector<std::string> m_vTexts;
};

// What the main window's Import and Export commands (CSV and vCard alike) need of the
// window; filled by the window for every call. The widgets and the record layer stay the
// window's.
#pragma once
#include "CExchangeTexts.h"

#include <cstdint>
#include <functional>
#include <string>

class CAutoCode_User;
class Fl_Button;
class Fl_Image;
class Fl_Input;

struct CExchangeContext {
    CAutoCode_User* m_pRecordLayer = nullptr;  // null: the commands do nothing
    Fl_Input* m_pStatusField = nullptr;        // progress texts (may be null: not shown)
    Fl_Button* m_pImportButton = nullptr;      // the toggle (may be null)
    // The Import button's pictures, owned by the window. Null: the commands load and own
    // copies of <application folder>//images//import.jpg and //images//cancel.jpg.
    Fl_Image* m_pImportPicture = nullptr;
    Fl_Image* m_pCancelPicture = nullptr;
    std::string m_strLanguageFile;  // the window's language file (DB_TEXT column labels)
    // The commands' texts in the window's language (null: English).
    const CExchangeTexts* m_pTexts = nullptr;
    const CExchangeTexts& Texts() const { return m_pTexts ? *m_pTexts : CExchangeTexts::English(); }
    std::uint64_t m_nUserId = 0;    // the logged-in user id
    // The find criterion in force (a vCard export writes the records it matches); empty or
    // "None" when there is none.
    std::string m_strFindField;
    std::string m_strFindOperator;
    std::string m_strFindValue;
    // Called after an import added records to the address book, so the window can show
    // them (a vCard import, and the CSV import into the address book); may be empty.
    std::function<void()> m_fnRecordsChanged;
};

// The login and registration dialog, the program's first window. In login mode (the
// account of this installation is known) it checks the entered password against the
// account's stored hash and, when it matches, writes the account's user id through the
// caller's pointer and hides itself. In registration mode it stores a new account in the
// users table and ends the process. In both modes it offers the interface language
// (the Lang: choice) and fetches the language catalogue and files from the server.
// The installation's account is the one whose CLSID is stored under [ACCOUNT] CLSID in
// AppConfig.ini; a successful registration writes it there. When the lookup at
// construction fails, the dialog stays open in neither mode: Login looks the account up
// again and then logs in, or opens the registration inputs when there is no account.
// An account whose stored password is not yet a hash (made by an older client) is
// accepted by plain comparison once and its password then stored as its hash.
// Tab goes through the fields in reading order, then Language Update, Login and Exit;
// Enter in any of the fields presses Login (Register). Its texts come from the language file
// of the current language (CLoginTexts); the inputs and buttons make room for them.
// Threads: GUI thread only; lookups, inserts and downloads block it until they end.
// Ownership: the window owns its widgets (as an Fl_Group) and the scaled picture; the
// account table and transport it is given must outlive it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <FL/Fl_Window.H>

#include "../form/CFltfDBUtil.h"
#include "../records/UserRecord.h"
#include "CLanguageCatalogue.h"
#include "CLoginTexts.h"

class CCurl_Util;
class CUserAccountTable;
class Fl_Box;
class Fl_Button;
class Fl_Choice;
class Fl_Image;
class Fl_Input;
class Fl_Secret_Input;
class Fl_Widget;

class CUserInfoFLTK : public Fl_Window, public CFltfDBUtil {
public:
    static constexpr const char* kAccountSection = "ACCOUNT";
    static constexpr const char* kAccountKey = "CLSID";

    // The dialog's own texts in English (CLoginTexts holds them in the user's language).
    static const char* const kNeedLanguages;     // "Please download language files from server!"
    static const char* const kWrongPassword;     // "Please provide valid password!"
    static const char* const kDownloadThanks;    // "Thanks for downloading from server!"
    static const char* const kDownloadFailed;    // "File Not found on server!"
    static const char* const kNeedIdAndPassword; // registration with an empty User ID or Password
    static const char* const kRegisterFailed;    // the account could not be created
    static const char* const kLookupFailed;      // the account lookup at construction failed
    static const char* const kNoAccountFound;    // a repeated lookup found no account: register
    static const char* const kAccountNotStored;  // created, but AppConfig.ini could not be written

    // Builds and shows the dialog. `userIdOut` receives the account's id after a
    // successful login and is not touched otherwise. `accounts` and `transport` default
    // (null) to the process's CUserAccountTable::GetInstance() and TransportInstance().
    CUserInfoFLTK(const char* title, std::uint64_t* userIdOut, CUserAccountTable* accounts = nullptr,
                  CCurl_Util* transport = nullptr);
    ~CUserInfoFLTK() override;
    CUserInfoFLTK(const CUserInfoFLTK&) = delete;
    CUserInfoFLTK& operator=(const CUserInfoFLTK&) = delete;

    // Fills `choice` (when given) and the language list from the catalogue at `path`,
    // creating each language's local folder and, when `download` is on, fetching its file.
    // Selects the current language in the choice (no selection when none matches). False
    // when the catalogue is missing or unusable, or a download failed.
    bool LoadLanguageList(const std::string& path, Fl_Choice* choice, bool download);

    // The Login / Register button.
    void OnLoginOrRegister();
    // The Language Update button: fetches the catalogue of the server folder, then its
    // language files, and says how it went.
    void OnLanguageUpdate();
    // The Lang: choice: stores the code of the first language with the chosen name.
    void OnLanguageChoice();

    // A random account number from 1 to 2^31-1 from the secure generator. False when the
    // generator fails.
    static bool NewUserIdCandidate(std::uint64_t& id);

    bool IsAccountKnown() const { return m_bAccountKnown; }
    // True while the account of this installation could not be looked up.
    bool IsLookupPending() const { return m_bLookupFailed; }
    bool LanguagesAvailable() const { return m_bLanguagesAvailable; }
    const std::string& ServerFolder() const { return m_strServerFolder; }
    const std::vector<LanguageEntry>& Languages() const { return m_languages; }

    // Widgets, for the application shell and tests; Mobile No: and Email are null when
    // the dialog is not in registration mode.
    Fl_Input* UserIdInput() const { return m_pUserId; }
    Fl_Secret_Input* PasswordInput() const { return m_pPassword; }
    Fl_Input* MobileInput() const { return m_pMobile; }
    Fl_Input* EmailInput() const { return m_pEmail; }
    Fl_Button* ExitButton() const { return m_pExit; }
    Fl_Button* LoginButton() const { return m_pLogin; }
    Fl_Button* LanguageUpdateButton() const { return m_pLangUpdate; }
    Fl_Choice* LanguageChoice() const { return m_pLangChoice; }
    Fl_Box* PictureBox() const { return m_pPictureBox; }

private:
    static void ExitCb(Fl_Widget* widget, void* self);
    static void LoginCb(Fl_Widget* widget, void* self);
    static void EnterCb(Fl_Widget* widget, void* self);
    static void LanguageUpdateCb(Fl_Widget* widget, void* self);
    static void LanguageChoiceCb(Fl_Widget* widget, void* self);

    // Looks the installation's account up; false when the lookup itself failed.
    bool LookUpAccount();
    // Sets the dialog up for the account found (login) or for none (registration).
    void EnterAccountMode();
    // Looks the account up again after a failed lookup and goes on as the user asked.
    void RetryLookup();
    // Tab order: the fields in reading order, then the buttons, Exit last.
    void ArrangeTabOrder();
    // The inputs right of their widest label, the buttons as wide as their texts (the
    // English texts keep the places of the dialog's fixed layout).
    void ArrangeWidgets();
    // A download's failure as the transport says it, its own words in the dialog's language.
    std::string TransportFailureText(const std::string& failure) const;
    const std::string& Text(CLoginTexts::EText text) const { return m_texts.Get(text); }
    void Login();
    void Register();
    // Picks an account number no account uses yet. False (with `error`) when the lookup
    // fails or no free number was found.
    bool PickUnusedUserId(std::uint64_t& id, std::string& error);
    void LoadPicture();
    CUserAccountTable& Accounts();

    std::uint64_t* m_pUserIdOut;
    CUserAccountTable* m_pAccounts;  // null until first needed (then the shared table)
    CCurl_Util* m_pTransport;
    CLoginTexts m_texts;
    bool m_bAccountKnown = false;
    bool m_bLanguagesAvailable = false;
    bool m_bLookupFailed = false;
    std::string m_strUnstoredClsid;  // an account made whose CLSID AppConfig.ini does not hold yet
    std::vector<LanguageEntry> m_languages;
    UserRecordMap m_accounts;
    std::string m_strServerFolder;

    Fl_Box* m_pPictureBox = nullptr;
    Fl_Image* m_pPicture = nullptr;
    Fl_Choice* m_pLangChoice = nullptr;
    Fl_Button* m_pExit = nullptr;
    Fl_Button* m_pLogin = nullptr;
    Fl_Button* m_pLangUpdate = nullptr;
    Fl_Input* m_pUserId = nullptr;
    Fl_Input* m_pMobile = nullptr;
    Fl_Input* m_pEmail = nullptr;
    Fl_Secret_Input* m_pPassword = nullptr;
};

#include "CUserInfoFLTK.h"

#include "../foundation/CAppFolder.h"
#include "../foundation/CConfigStore.h"
#include "../foundation/CFileLogMsg.h"
#include "../foundation/CLanguageFile.h"
#include "../platform/CPlatformFile.h"
#include "../platform/CPlatformGuid.h"
#include "../platform/CPlatformTime.h"
#include "../platform/gui/CExitConfirmation.h"
#include "../platform/gui/CGuiServices.h"
#include "../platform/gui/CModalDialogs.h"
#include "../platform/gui/CProcessControl.h"
#include "../platform/gui/CTextWidth.h"
#include "../records/CPasswordHash.h"
#include "../records/CUserAccountTable.h"
#include "../transport/CCurl_Util.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_Secret_Input.H>

#include <algorithm>
#include <cstdio>

// The English texts, as CLoginTexts has them.
const char* const CUserInfoFLTK::kNeedLanguages = CLoginTexts::Entry(CLoginTexts::kNeedLanguages).m_pszEnglish;
const char* const CUserInfoFLTK::kWrongPassword = CLoginTexts::Entry(CLoginTexts::kWrongPassword).m_pszEnglish;
const char* const CUserInfoFLTK::kDownloadThanks = CLoginTexts::Entry(CLoginTexts::kDownloadThanks).m_pszEnglish;
const char* const CUserInfoFLTK::kDownloadFailed = CLoginTexts::Entry(CLoginTexts::kDownloadFailed).m_pszEnglish;
const char* const CUserInfoFLTK::kNeedIdAndPassword =
    CLoginTexts::Entry(CLoginTexts::kNeedIdAndPassword).m_pszEnglish;
const char* const CUserInfoFLTK::kRegisterFailed = CLoginTexts::Entry(CLoginTexts::kRegisterFailed).m_pszEnglish;
const char* const CUserInfoFLTK::kLookupFailed = CLoginTexts::Entry(CLoginTexts::kLookupFailed).m_pszEnglish;
const char* const CUserInfoFLTK::kNoAccountFound = CLoginTexts::Entry(CLoginTexts::kNoAccountFound).m_pszEnglish;
const char* const CUserInfoFLTK::kAccountNotStored = CLoginTexts::Entry(CLoginTexts::kAccountNotStored).m_pszEnglish;

namespace {

constexpr int kWindowWidth = 430;
constexpr int kWindowHeight = 450;
constexpr int kPictureWidth = 362;
constexpr int kPictureHeight = 120;
// Attempts at a random account number before giving up (collisions are rare: 2^31 values).
constexpr int kUserIdAttempts = 8;
// The inputs' and buttons' places for English texts; longer texts move them.
constexpr int kInputLeft = 80;
constexpr int kInputRight = 395;
constexpr int kLabelGap = 8;
constexpr int kButtonPadding = 20;

std::string LocalDateTimeText()
{
    const CLocalTime now = CPlatformTime::Now();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return text;
}

std::string InputText(const Fl_Input* input)
{
    return input && input->value() ? std::string(input->value()) : std::string();
}

}  // namespace

CUserInfoFLTK::CUserInfoFLTK(const char* title, std::uint64_t* userIdOut, CUserAccountTable* accounts,
                             CCurl_Util* transport)
    : Fl_Window(kWindowWidth, kWindowHeight, title),
      m_pUserIdOut(userIdOut),
      m_pAccounts(accounts),
      m_pTransport(transport ? transport : &TransportInstance()),
      m_texts(CLanguageFile::PathOf(CLanguageFile::Current()))
{
    // The label text must outlive the constructor's argument.
    copy_label(title ? title : "");
    // The message boxes and the exit question speak the dialog's language.
    CGuiServices::Dialogs().SetButtonTexts(Text(CLoginTexts::kButtonYes), Text(CLoginTexts::kButtonNo),
                                           Text(CLoginTexts::kButtonClose));
    CExitConfirmation::SetQuestion(Text(CLoginTexts::kCloseQuestion));

    const std::string root = CLanguageCatalogue::LocalRootFolder();
    if (!CPlatformFile::IsDirectory(root))
        CPlatformFile::CreateDirectory(root);

    m_pPictureBox = new Fl_Box(FL_BORDER_BOX, 25, 10, kPictureWidth, kPictureHeight, nullptr);
    m_pUserId = new Fl_Input(kInputLeft, 150, kInputRight - kInputLeft, 36);
    m_pUserId->copy_label(Text(CLoginTexts::kUserId).c_str());
    m_pPassword = new Fl_Secret_Input(kInputLeft, 200, kInputRight - kInputLeft, 36);
    m_pPassword->copy_label(Text(CLoginTexts::kPassword).c_str());
    // Enter in any field presses Login (Register).
    for (Fl_Input* input : {m_pUserId, static_cast<Fl_Input*>(m_pPassword)}) {
        input->when(FL_WHEN_ENTER_KEY_ALWAYS);
        input->callback(EnterCb, this);
    }
    m_pExit = new Fl_Button(360, 390, 55, 35);
    m_pExit->copy_label(Text(CLoginTexts::kExit).c_str());
    m_pExit->callback(ExitCb, this);
    m_pLogin = new Fl_Button(280, 390, 75, 35);
    m_pLogin->copy_label(Text(CLoginTexts::kLogin).c_str());
    m_pLogin->callback(LoginCb, this);
    m_pLangUpdate = new Fl_Button(280, 350, 130, 35);
    m_pLangUpdate->copy_label(Text(CLoginTexts::kLanguageUpdate).c_str());
    m_pLangUpdate->callback(LanguageUpdateCb, this);

    if (LookUpAccount()) {
        EnterAccountMode();
    } else {
        // The dialog still opens, in neither mode; Login looks the account up again.
        m_bLookupFailed = true;
        CGuiServices::Dialogs().Alert(Text(CLoginTexts::kLookupFailed));
    }

    m_pLangChoice = new Fl_Choice(40, 350, 200, 30);
    m_pLangChoice->copy_label(Text(CLoginTexts::kLanguage).c_str());
    m_pLangChoice->down_box(FL_BORDER_BOX);
    m_pLangChoice->callback(LanguageChoiceCb, this);

    m_bLanguagesAvailable = LoadLanguageList(CLanguageCatalogue::CataloguePath(), m_pLangChoice, false);

    LoadPicture();
    ArrangeTabOrder();
    ArrangeWidgets();

    end();
    // Title-bar close and Escape ask before ending, like the Exit button.
    callback(CExitConfirmation::WindowCallback);
    // Fixed layout: the dialog cannot be resized or maximised.
    size_range(kWindowWidth, kWindowHeight, kWindowWidth, kWindowHeight);
    set_modal();
    show();
}

CUserInfoFLTK::~CUserInfoFLTK()
{
    if (m_pPictureBox)
        m_pPictureBox->image(nullptr);
    delete m_pPicture;
}

CUserAccountTable& CUserInfoFLTK::Accounts()
{
    if (!m_pAccounts)
        m_pAccounts = &CUserAccountTable::GetInstance();
    return *m_pAccounts;
}

bool CUserInfoFLTK::LookUpAccount()
{
    const std::string clsid =
        ReadIniValue(CConfigStore::AppConfigPath(), kAccountSection, kAccountKey);
    m_accounts.clear();
    if (IsIniMissing(clsid) || clsid.empty())
        return true;
    if (Accounts().FindUsers("CLSID", clsid, "=", &m_accounts))
        return true;
    m_accounts.clear();
    CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR, "CUserInfoFLTK::LookUpAccount:%s", kLookupFailed);
    return false;
}

void CUserInfoFLTK::EnterAccountMode()
{
    m_bLookupFailed = false;
    if (!m_accounts.empty()) {
        const UserRecord& account = m_accounts.begin()->second;
        m_bAccountKnown = true;
        m_strServerFolder = account.server_cfg_file;
        m_pUserId->value(account.username.c_str());
        return;
    }
    m_bAccountKnown = false;
    m_strServerFolder = CLanguageCatalogue::kServerFolder;
    // Also after construction (a repeated lookup), the inputs belong to this window.
    Fl_Group* building = Fl_Group::current();
    begin();
    m_pEmail = new Fl_Input(kInputLeft, 300, kInputRight - kInputLeft, 36);
    m_pEmail->copy_label(Text(CLoginTexts::kEmail).c_str());
    m_pMobile = new Fl_Input(kInputLeft, 250, kInputRight - kInputLeft, 36);
    m_pMobile->copy_label(Text(CLoginTexts::kMobile).c_str());
    for (Fl_Input* input : {m_pEmail, m_pMobile}) {
        input->when(FL_WHEN_ENTER_KEY_ALWAYS);
        input->callback(EnterCb, this);
    }
    Fl_Group::current(building);
    m_pLogin->copy_label(Text(CLoginTexts::kRegister).c_str());
    ArrangeTabOrder();
    if (m_pLangChoice)
        ArrangeWidgets();
    redraw();
}

void CUserInfoFLTK::RetryLookup()
{
    if (!LookUpAccount()) {
        CGuiServices::Dialogs().Alert(Text(CLoginTexts::kLookupFailed));
        return;
    }
    EnterAccountMode();
    if (m_bAccountKnown) {
        // The user asked to log in: the password given is checked now.
        Login();
        return;
    }
    CGuiServices::Dialogs().Alert(Text(CLoginTexts::kNoAccountFound));
}

void CUserInfoFLTK::ArrangeWidgets()
{
    // The inputs start right of their widest label, and end where they do in English.
    int labels = 0;
    for (const Fl_Widget* input : {static_cast<const Fl_Widget*>(m_pUserId), static_cast<const Fl_Widget*>(m_pPassword),
                                   static_cast<const Fl_Widget*>(m_pMobile), static_cast<const Fl_Widget*>(m_pEmail)})
        labels = std::max(labels, CTextWidth::OfLabel(input));
    const int inputLeft = std::max(kInputLeft, kLabelGap + labels + kLabelGap);
    for (Fl_Widget* input : {static_cast<Fl_Widget*>(m_pUserId), static_cast<Fl_Widget*>(m_pPassword),
                             static_cast<Fl_Widget*>(m_pMobile), static_cast<Fl_Widget*>(m_pEmail)})
        if (input)
            input->resize(inputLeft, input->y(), kInputRight - inputLeft, input->h());
    // The buttons as wide as their texts, kept against the right edge.
    auto width = [](const Fl_Widget* button, int least) {
        return std::max(least, CTextWidth::OfLabel(button) + kButtonPadding);
    };
    const int exitWidth = width(m_pExit, 55);
    m_pExit->resize(kWindowWidth - 15 - exitWidth, m_pExit->y(), exitWidth, m_pExit->h());
    const int loginWidth = width(m_pLogin, 75);
    m_pLogin->resize(m_pExit->x() - 5 - loginWidth, m_pLogin->y(), loginWidth, m_pLogin->h());
    const int updateWidth = width(m_pLangUpdate, 130);
    m_pLangUpdate->resize(kWindowWidth - 20 - updateWidth, m_pLangUpdate->y(), updateWidth, m_pLangUpdate->h());
    // The language choice between its label and the update button.
    const int choiceLeft = std::max(40, kLabelGap + CTextWidth::OfLabel(m_pLangChoice) + kLabelGap);
    const int choiceRight = std::min(240, m_pLangUpdate->x() - 10);
    m_pLangChoice->resize(choiceLeft, m_pLangChoice->y(), std::max(60, choiceRight - choiceLeft), m_pLangChoice->h());
}

std::string CUserInfoFLTK::TransportFailureText(const std::string& failure) const
{
    const std::string unreachable = CCurl_Util::kUnreachablePrefix;
    if (failure.rfind(unreachable, 0) == 0)
        return Text(CLoginTexts::kServerUnreachable) + failure.substr(unreachable.size());
    if (failure == CCurl_Util::kReplyTooLargeText)
        return Text(CLoginTexts::kReplyTooLarge);
    return failure;
}

void CUserInfoFLTK::ArrangeTabOrder()
{
    // The toolkit moves the focus through a group's children in their order.
    Fl_Widget* const order[] = {m_pUserId, m_pPassword, m_pMobile,     m_pEmail,
                                m_pLangChoice, m_pLangUpdate, m_pLogin, m_pExit};
    int position = 0;
    for (Fl_Widget* widget : order) {
        if (widget && widget->parent() == this)
            insert(*widget, position++);
    }
}

void CUserInfoFLTK::LoadPicture()
{
    const std::string path = CAppFolder::Get() + "//images//login.jpg";
    if (!CPlatformFile::IsRegularFile(path))
        return;
    Fl_JPEG_Image picture(CPlatformFile::NativePath(path).c_str());
    if (picture.fail() || picture.w() <= 0 || picture.h() <= 0)
        return;
    m_pPicture = picture.copy(kPictureWidth, kPictureHeight);
    m_pPictureBox->image(m_pPicture);
}

bool CUserInfoFLTK::LoadLanguageList(const std::string& path, Fl_Choice* choice, bool download)
{
    const CLanguageCatalogue::LoadResult loaded = CLanguageCatalogue::Load(path, download, *m_pTransport);
    if (loaded.m_bAnyDownloaded)
        m_bLanguagesAvailable = true;
    if (!choice)
        return loaded.m_bOk;

    choice->clear();
    m_languages.clear();
    for (const CatalogueLanguage& language : loaded.m_listed) {
        // The toolkit's menu add: "/" makes a submenu, "&" marks a shortcut.
        choice->add(language.m_strName.c_str(), 0, nullptr, nullptr, 0);
        m_languages.push_back(LanguageEntry{language.m_strName, language.m_strCode});
    }

    const std::string current = CLanguageCatalogue::CurrentLanguage();
    choice->value(static_cast<const Fl_Menu_Item*>(nullptr));
    for (const LanguageEntry& entry : m_languages) {
        if (entry.m_strCode == current) {
            const int index = choice->find_index(entry.m_strName.c_str());
            if (index >= 0)
                choice->value(index);
            break;
        }
    }
    choice->redraw();
    return loaded.m_bOk;
}

void CUserInfoFLTK::OnLanguageChoice()
{
    if (!m_pLangChoice || m_pLangChoice->value() < 0)
        return;
    const int chosen = m_pLangChoice->value();
    // Items with equal names share one menu entry, so the first language wins.
    for (const LanguageEntry& entry : m_languages) {
        if (m_pLangChoice->find_index(entry.m_strName.c_str()) == chosen) {
            CLanguageCatalogue::SetCurrentLanguage(entry.m_strCode);
            return;
        }
    }
}

void CUserInfoFLTK::OnLanguageUpdate()
{
    const std::string root = CLanguageCatalogue::LocalRootFolder();
    if (!CPlatformFile::IsDirectory(root))
        CPlatformFile::CreateDirectory(root);

    // The server folder comes from the account's row and is joined into the data URL.
    std::string status;
    std::string failure;
    bool fetched = false;
    if (CLanguageCatalogue::IsSafeUrlPart(m_strServerFolder)) {
        fetched = m_pTransport->DownloadFile(status,
                                             CLanguageCatalogue::CatalogueRemotePath(m_strServerFolder),
                                             CPlatformFile::NativePath(CLanguageCatalogue::CataloguePath()),
                                             &failure);
    } else {
        CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR,
                                              "CUserInfoFLTK::OnLanguageUpdate:%s",
                                              "the account's server folder is not usable in a URL");
    }
    if (!fetched) {
        // A server that answered without the file is told apart from no server at all.
        CGuiServices::Dialogs().Alert(failure.empty() ? Text(CLoginTexts::kDownloadFailed) : TransportFailureText(failure));
        return;
    }
    if (m_pLangChoice)
        LoadLanguageList(CLanguageCatalogue::CataloguePath(), m_pLangChoice, true);
    CGuiServices::Dialogs().Alert(Text(CLoginTexts::kDownloadThanks));
}

void CUserInfoFLTK::OnLoginOrRegister()
{
    if (!m_bLanguagesAvailable) {
        CGuiServices::Dialogs().Alert(Text(CLoginTexts::kNeedLanguages));
        return;
    }
    if (m_bLookupFailed) {
        // Without the lookup it is unknown whether an account exists: never register blindly.
        RetryLookup();
        return;
    }
    if (m_bAccountKnown)
        Login();
    else
        Register();
}

void CUserInfoFLTK::Login()
{
    const UserRecord& account = m_accounts.begin()->second;
    // The User ID input is not consulted: the account is the installation's.
    if (!CPasswordHash::Verify(InputText(m_pPassword), account.password)) {
        CGuiServices::Dialogs().Alert(Text(CLoginTexts::kWrongPassword));
        return;
    }
    if (!CPasswordHash::IsHash(account.password)) {
        // An account of an older client, accepted by plain comparison this once: from now
        // on it is checked against the hash. A failure leaves the login as it is.
        if (!Accounts().ReplacePassword(account.CLSID, account.password, InputText(m_pPassword)))
            CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR, "CUserInfoFLTK::Login:%s",
                                                  "the password could not be stored as its hash");
    }
    if (m_pUserIdOut)
        *m_pUserIdOut = account.user_id;
    hide();
}

bool CUserInfoFLTK::NewUserIdCandidate(std::uint64_t& id)
{
    std::uint32_t random = 0;
    if (!CPlatformGuid::SecureRandom(&random, sizeof random))
        return false;
    // 1 .. 2^31-1; the tiny bias of the modulo does not matter for an identifier.
    id = 1 + (random % 0x7FFFFFFFu);
    return true;
}

bool CUserInfoFLTK::PickUnusedUserId(std::uint64_t& id, std::string& error)
{
    for (int attempt = 0; attempt < kUserIdAttempts; ++attempt) {
        if (!NewUserIdCandidate(id)) {
            error = "the random number generator failed";
            return false;
        }
        UserRecordMap found;
        if (!Accounts().FindUsers("user_id", std::to_string(id), "=", &found)) {
            error = "the users table could not be searched";
            return false;
        }
        if (found.empty())
            return true;
    }
    error = "no unused account number was found";
    return false;
}

void CUserInfoFLTK::Register()
{
    if (!m_strUnstoredClsid.empty()) {
        // The account exists already; only its CLSID is still to be stored.
        if (!WriteIniValue(CConfigStore::AppConfigPath(), kAccountSection, kAccountKey, m_strUnstoredClsid)) {
            CGuiServices::Dialogs().Alert(Text(CLoginTexts::kAccountNotStored));
            return;
        }
        CGuiServices::Process().ExitNow(0);
        return;
    }
    UserRecord record;
    record.username = InputText(m_pUserId);
    record.password = InputText(m_pPassword);
    if (record.username.empty() || record.password.empty()) {
        CGuiServices::Dialogs().Alert(Text(CLoginTexts::kNeedIdAndPassword));
        return;
    }
    record.email = InputText(m_pEmail);
    record.mobnumber = InputText(m_pMobile);
    record.CLSID = CPlatformGuid::NewGuidText();
    record.server_cfg_file = CLanguageCatalogue::kServerFolder;
    record.User_reg_date = LocalDateTimeText();

    std::string error;
    bool created = !record.CLSID.empty() && PickUnusedUserId(record.user_id, error);
    if (created && !Accounts().InsertUser(record)) {
        created = false;
        error = "the insert was not answered";
    }
    if (created) {
        // The server does not report a refused insert (a taken name or number), so the
        // account counts as made only when it can be read back with our number.
        UserRecordMap stored;
        created = Accounts().FindUsers("CLSID", record.CLSID, "=", &stored) && !stored.empty() &&
                  stored.begin()->second.user_id == record.user_id;
        if (!created)
            error = "the new account is not in the users table";
    }
    if (!created) {
        CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR, "CUserInfoFLTK::Register:%s",
                                              error.c_str());
        CGuiServices::Dialogs().Alert(Text(CLoginTexts::kRegisterFailed));
        return;
    }
    if (!WriteIniValue(CConfigStore::AppConfigPath(), kAccountSection, kAccountKey, record.CLSID)) {
        // Without it the next start would not know the account, and its taken user name
        // would block a new registration.
        m_strUnstoredClsid = record.CLSID;
        CGuiServices::Dialogs().Alert(Text(CLoginTexts::kAccountNotStored));
        return;
    }
    // The next start finds the account and opens in login mode.
    CGuiServices::Process().ExitNow(0);
}

void CUserInfoFLTK::ExitCb(Fl_Widget*, void*)
{
    CExitConfirmation::Run();
}

void CUserInfoFLTK::LoginCb(Fl_Widget*, void* self)
{
    static_cast<CUserInfoFLTK*>(self)->OnLoginOrRegister();
}

void CUserInfoFLTK::EnterCb(Fl_Widget*, void* self)
{
    static_cast<CUserInfoFLTK*>(self)->OnLoginOrRegister();
}

void CUserInfoFLTK::LanguageUpdateCb(Fl_Widget*, void* self)
{
    static_cast<CUserInfoFLTK*>(self)->OnLanguageUpdate();
}

void CUserInfoFLTK::LanguageChoiceCb(Fl_Widget*, void* self)
{
    static_cast<CUserInfoFLTK*>(self)->OnLanguageChoice();
}

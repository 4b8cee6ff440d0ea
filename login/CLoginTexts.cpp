#include "CLoginTexts.h"

namespace {

// In the order of EText.
const CLabelEntry kEntries[] = {
    {"Login_User_ID", "User ID:"},
    {"Login_Password", "Password"},
    {"Login_Mobile", "Mobile No:"},
    {"Login_Email", "Email"},
    {"Login_Language", "Lang:"},
    {"Exit", "Exit"},
    {"Login", "Login"},
    {"Register", "Register"},
    {"Language_Update", "&Language Update"},
    {"MSG_NEED_LANGUAGES", "Please download language files from server!"},
    {"MSG_WRONG_PASSWORD", "Please provide valid password!"},
    {"MSG_DOWNLOAD_THANKS", "Thanks for downloading from server!"},
    {"MSG_DOWNLOAD_FAILED", "File Not found on server!"},
    {"MSG_NEED_ID_PASSWORD", "Please provide a User ID and a Password to register!"},
    {"MSG_REGISTER_FAILED", "The account could not be created on the server. Please try again later."},
    {"MSG_LOOKUP_FAILED", "The account of this installation could not be looked up on the server. Please check "
                          "the connection to the server."},
    {"MSG_NO_ACCOUNT", "No account of this installation was found on the server. Please register: fill in User ID "
                       "and Password (Mobile No: and Email if you like) and press Register."},
    {"MSG_ACCOUNT_NOT_STORED", "Your account was created, but this installation could not store it: AppConfig.ini "
                               "could not be written. Please make the file writable and press Register again."},
    {"MSG_SERVER_UNREACHABLE", "The server could not be reached: "},
    {"MSG_REPLY_TOO_LARGE", "The server's reply is too large"},
    {"APP_CLOSE_MSG", "Do you want to exit application?"},
    {"Button_Yes", "Yes"},
    {"Button_No", "No"},
    {"Button_Close", "Close"},
};
static_assert(sizeof kEntries / sizeof *kEntries == CLoginTexts::kTextCount, "one entry per text");

const char kGuiSection[] = "GUI_TEXT";

}  // namespace

const CLabelEntry& CLoginTexts::Entry(EText text)
{
    return kEntries[text];
}

CLoginTexts::CLoginTexts(const std::string& languageFile)
    : m_vTexts(ReadLabels(languageFile, kGuiSection, kEntries, kTextCount))
{
}

CLoginTexts::CLoginTexts() : m_vTexts(EnglishLabels(kEntries, kTextCount))
{
}

#include "CMainWindowTexts.h"

#include "../foundation/CLabelText.h"

namespace {

const char kGuiSection[] = "GUI_TEXT";

// In the order of EText.
const CMainWindowTexts::CEntry kEntries[] = {
    {"TabName", "quorvendal_addressbook"},
    {"Exit", "Exit"},
    {"New", "Add New"},
    {"Edit", "Edit"},
    {"Done", "Done"},
    {"Cancel", "Cancel"},
    {"Delete", "Delete"},
    {"Export", "Export"},
    {"Import", "Import"},
    {"DB_Open", "Database Open"},
    {"Up_Image", "Upload Image"},
    {"Copy_Image", "Copy Image From Clipboard"},
    {"No_Photo", "No photo"},
    {"Field", "Field"},
    {"Comparison", "Comparison"},
    {"Compare_To", "To:"},
    {"Sort_Type", "Sort Type:"},
    {"Sort_Type_None", "None"},
    {"Sort_Type_Ascending", "Ascending"},
    {"Sort_Type_Descending", "Descending"},
    {"Sort_Records", "Sort Records"},
    {"Find_ROWS", "Find"},
    {"Find_Records", "Records:"},
    {"Find_First", "First"},
    {"Find_Last", "Last"},
    {"Find_Next", "Next"},
    {"Find_Prev", "Prev"},
    {"Search", "Search:"},
    {"Search_Tip", "Finds contacts by name, phone, e-mail, company, city or notes as you type (Ctrl+F)"},
    {"Page_All", "All"},
    {"Page_Fit", "Fit"},
    {"Records_Range", "Records {first}-{last} of {count}"},
    {"Records_None", "No records"},
    {"Thousands", ","},
    {"Compare_Select", "Select"},
    {"Compare_Equals", "equals"},
    {"Compare_Not_Equals", "does not equal"},
    {"Compare_Greater", "greater than"},
    {"Compare_Less", "less than"},
    {"Compare_At_Most", "at most"},
    {"Compare_At_Least", "at least"},
    {"Compare_Contains", "contains"},
    {"Compare_Starts_With", "starts with"},
    {"APP_EXIT_MSG", "Do you really want to exit?"},
    {"APP_CLOSE_MSG", "Do you want to exit application?"},
    {"APP_DISCARD_MSG", "Discard the changes to {name}?"},
    {"APP_DEL_CONTACT_MSG", "Delete the contact {name}?"},
    {"Contact_Unnamed", "(no name)"},
    {"Contact_New", "the new contact"},
    {"MSG_READ_FAILURE", "The record could not be read from the server: "},
    {"MSG_DELETE_FAILURE", "The record could not be deleted: "},
    {"MSG_NO_RECORD", "No record is shown: choose the record to edit in the list."},
    {"MSG_QUERY_FAILURE", "The records could not be fetched: "},
    {"Button_Yes", "Yes"},
    {"Button_No", "No"},
    {"Button_Close", "Close"},
    {"Status_Added", "Added {name}."},
    {"Status_Saved", "Saved {name}."},
    {"Status_Deleted", "Deleted {name}. Undo (Ctrl+Z) brings the contact back."},
    {"Status_Read_Only", "Press Edit (Ctrl+E) to change this contact, or Add New (Ctrl+N) for a new one."},
    {"Undo", "Undo the last delete, save or merge (Ctrl+Z)"},
    {"Nothing_To_Undo", "There is nothing to undo."},
    {"MSG_UNDO_FAILURE", "The last change could not be undone: "},
    {"Status_Undone_Delete", "{name} is back."},
    {"Status_Undone_Add", "The new contact {name} is taken out again."},
    {"Status_Undone_Edit", "{name} is as it was before the change."},
    {"Status_Undone_Merge", "The merge is undone: {name} is back."},
    {"Find_Doubles", "Find doubles: contacts that may be the same person"},
    {"Doubles_Title", "Possible doubles"},
    {"Doubles_Summary", "{count} pairs among your {contacts} contacts may be the same person. Choose a pair and "
                        "the contact to keep, then Merge."},
    {"Doubles_Summary_One", "One pair among your {contacts} contacts may be the same person. Choose it and the "
                            "contact to keep, then Merge."},
    {"Doubles_None", "None of your {contacts} contacts seems to be another one's double."},
    {"Doubles_Contact", "Contact"},
    {"Doubles_Other", "Possible double"},
    {"Doubles_Because", "Because of"},
    {"Doubles_Keep", "Keep:"},
    {"Doubles_Merge", "Merge"},
    {"Reason_Key", "the same key"},
    {"Reason_Email", "the same e-mail address"},
    {"Reason_Phone", "the same mobile number"},
    {"Reason_Name", "the same name and one more value"},
    {"APP_MERGE_MSG", "Merge {other} into {kept}? {other} is then deleted; what it holds that {kept} lacks is "
                      "kept in {kept}."},
    {"MSG_MERGE_FAILURE", "The contacts could not be merged: "},
    {"Status_Merged", "Merged {other} into {kept}. Undo (Ctrl+Z) parts them again."},
    {"MSG_DOUBLES_FAILURE", "The contacts could not be read to find doubles: "},
    {"More_Details", "More details"},
    {"MSG_DETAILS_UNREAD", "The record's More details could not be read: "},
    {"MSG_DETAILS_UNSAVED", "The record was saved, but its More details could not be: "},
    {"MSG_NO_SUCH_RECORD", "no record has this key (it may have been deleted)."},
    {"Photo_Open", "Open"},
    {"Photo_Filter_Pictures", "Pictures"},
    {"Photo_Filter_JPEG", "JPEG Files"},
    {"Photo_Filter_PNG", "PNG Files"},
    {"Photo_Filter_BMP", "BMP Files"},
    {"MSG_CHOOSER_FAILED", "The file chooser failed: "},
    {"MSG_PHOTO_UNREADABLE", "The picture file could not be read: "},
    {"MSG_PHOTO_CANNOT_OPEN", "cannot open {path}"},
    {"MSG_PHOTO_FILE_TOO_LARGE", "{path} is larger than {mb} MB"},
    {"MSG_PHOTO_CANNOT_READ", "cannot read {path}"},
    {"MSG_PHOTO_NOT_A_PICTURE", "This file is not a picture the photo can be made of (JPEG, PNG or BMP): {path}"},
    {"MSG_PHOTO_UNDECODABLE", "its picture data cannot be decoded"},
    {"Check_Required", "Please   provide data for  {name},"},
    {"Check_Too_Long", "Only  {max} characters are allowed for  {name},"},
    {"Check_Required_Date", "Please   provide date(YYYY-MM-DD HH:MM:SS) for  {name},"},
};
static_assert(sizeof kEntries / sizeof *kEntries == CMainWindowTexts::kTextCount, "one entry per text");

std::string Trimmed(const std::string& text)
{
    const std::string::size_type first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

const CMainWindowTexts::CEntry& CMainWindowTexts::Entry(EText text)
{
    return kEntries[text];
}

CMainWindowTexts::CMainWindowTexts(const std::string& languageFile)
    : m_vTexts(ReadLabels(languageFile, kGuiSection, kEntries, kTextCount))
{
    for (const std::string& english : CRecordDetailsText::LabelTexts())
        m_detailLabels.Set(english, ReadLabel(languageFile, kGuiSection, DetailKey(english), english));
}

std::string CMainWindowTexts::DetailKey(const std::string& english)
{
    std::string key = "Detail_" + english;
    for (char& c : key)
        if (c == ' ')
            c = '_';
    return key;
}

CMainWindowTexts::CMainWindowTexts() : m_vTexts(EnglishLabels(kEntries, kTextCount))
{
}

std::string CMainWindowTexts::Fill(const std::string& text, const std::string& placeholder,
                                   const std::string& value)
{
    return FillPlaceholder(text, placeholder, value);
}

std::string CMainWindowTexts::ContactName(const AddressRecord& record, const std::string& unnamed)
{
    const std::string name = Trimmed(Trimmed(record.firstName) + " " + Trimmed(record.lastName));
    if (!name.empty())
        return name;
    for (const std::string* other : {&record.company, &record.email, &record.mobile}) {
        const std::string text = Trimmed(*other);
        if (!text.empty())
            return text;
    }
    return unnamed;
}

// The record form's row of More details: a record's further values shown one a line, and
// changed, added and removed lines stored when the record is saved, against the real
// gateway.
#include "MainWindowTestSupport.h"

#include "../../form/CWidgetScroll.h"
#include "../../form/ScrollItem.h"
#include "../../records/CAutoCode_User.h"
#include "CRecordDetailPrint.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>

TEST_F(MainWindowTest, MoreDetailsAreShownOneALineAndSavedAsEdited)
{
    AddressRecord maj = MakeRecord("Maj", "Lund", m_nUserId);
    const std::string key = SeedOne(maj);
    CAutoCode_User layer;
    const CRecordDetails stored = {{"TEL", "TYPE=home,voice;PREF=1", "+46 8 444 55 66"},
                                   {"X-SKYPE", "", "maj.s"},
                                   {"TEL", "TYPE=cell", "0701 23 45", "Holiday house"}};
    std::string error;
    ASSERT_TRUE(layer.WriteDetails(m_nUserId, key, stored, &error, 0)) << error;

    auto window = MakeWindow();
    const int row = RowOf(*window, "more details");
    ASSERT_GE(row, 0);
    ScrollItem* item = window->RecordForm()->Row(static_cast<std::uint32_t>(row));
    EXPECT_EQ(item->GetKind(), ScrollItem::kLines);
    EXPECT_STREQ(item->LabelBox()->label(), "More details");
    window->ShowRecord(key);
    EXPECT_EQ(RowValue(*window, "more details"),
              "Home phone: +46 8 444 55 66\nX-SKYPE: maj.s\nHoliday house: 0701 23 45");

    // A line changed, one removed, one added: the record's values follow; the changed phone
    // keeps its kind and preference.
    window->EditButton()->do_callback();
    SetRow(*window, "more details", "Home phone: +46 8 444 00 00\nHoliday house: 0701 23 45\nNickname: Majsan");
    ASSERT_TRUE(window->OnDone());
    CRecordDetails back;
    ASSERT_TRUE(layer.FindDetails(m_nUserId, key, back, &error)) << error;
    EXPECT_EQ(back, (CRecordDetails{{"TEL", "TYPE=home,voice;PREF=1", "+46 8 444 00 00"},
                                    {"TEL", "TYPE=cell", "0701 23 45", "Holiday house"},
                                    {"NICKNAME", "", "Majsan"}}));
    EXPECT_EQ(RowValue(*window, "more details"), "Home phone: +46 8 444 00 00\nHoliday house: 0701 23 45\nNickname: Majsan");

    // An edit of another row leaves them as they are; all lines removed, none are left.
    window->EditButton()->do_callback();
    SetRow(*window, "city", "Malm\xC3\xB6");
    ASSERT_TRUE(window->OnDone());
    ASSERT_TRUE(layer.FindDetails(m_nUserId, key, back, &error)) << error;
    EXPECT_EQ(back.size(), 3u);
    window->EditButton()->do_callback();
    SetRow(*window, "more details", "");
    ASSERT_TRUE(window->OnDone());
    ASSERT_TRUE(layer.FindDetails(m_nUserId, key, back, &error)) << error;
    EXPECT_TRUE(back.empty());

    // A new record with lines of its own.
    window->AddNewButton()->do_callback();
    SetRow(*window, "firstname", "Bo");
    SetRow(*window, "more details", "Work mobile: 0702\nMiddle name: Erik");
    ASSERT_TRUE(window->OnDone());
    const std::string added = window->CurrentKey();
    ASSERT_NE(added, key);
    ASSERT_TRUE(layer.FindDetails(m_nUserId, added, back, &error)) << error;
    EXPECT_EQ(back, (CRecordDetails{CRecordDetail::ColumnsPart("N", "", {"", "", "Erik", "", ""}),
                                    {"TEL", "TYPE=work,cell", "0702"}}));
    EXPECT_EQ(RowValue(*window, "more details"), "Middle name: Erik\nWork mobile: 0702");
}

// In a German session the lines name their kinds in German; saved unchanged they change
// nothing, and a line typed in German or in English is understood.
TEST_F(MainWindowTest, MoreDetailsSpeakTheWindowsLanguage)
{
    UseShippedLanguageFiles();
    WriteIniValue(m_pFolder->ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", "deu");
    AddressRecord maj = MakeRecord("Maj", "Lund", m_nUserId);
    const std::string key = SeedOne(maj);
    CAutoCode_User layer;
    const CRecordDetails stored = {{"TEL", "TYPE=home,voice;PREF=1", "+46 8 444 55 66"},
                                   {"BDAY", "", "--0305"},
                                   {"TEL", "TYPE=cell", "0701 23 45", "Holiday house"}};
    std::string error;
    ASSERT_TRUE(layer.WriteDetails(m_nUserId, key, stored, &error, 0)) << error;

    auto window = MakeWindow();
    window->ShowRecord(key);
    EXPECT_EQ(RowValue(*window, "more details"),
              "Telefon (privat): +46 8 444 55 66\nGeburtstag: 5 M\xC3\xA4rz\nHoliday house: 0701 23 45");
    window->EditButton()->do_callback();
    SetRow(*window, "city", "Malm\xC3\xB6");
    ASSERT_TRUE(window->OnDone());
    CRecordDetails back;
    ASSERT_TRUE(layer.FindDetails(m_nUserId, key, back, &error)) << error;
    EXPECT_EQ(back, stored);

    window->EditButton()->do_callback();
    SetRow(*window, "more details", RowValue(*window, "more details") + "\nSpitzname: Majsan\nWork mobile: 0702");
    ASSERT_TRUE(window->OnDone());
    ASSERT_TRUE(layer.FindDetails(m_nUserId, key, back, &error)) << error;
    CRecordDetails expected = stored;
    expected.push_back({"NICKNAME", "", "Majsan"});
    expected.push_back({"TEL", "TYPE=work,cell", "0702"});
    EXPECT_EQ(back, expected);
}

// The table that maps CSV header fields to address-book columns (names, labels of every
// shipped language and of a given language file, other programs' headers, Google's typed
// groups), and the reading of birthdays written in other forms.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../records/CContactCsvMapping.h"
#include "CRecordDetailPrint.h"

namespace {

using V = std::vector<std::string>;

TEST(ContactCsvMapping, HeaderFieldsNameColumns) {
    char folder[] = "/tmp/cvx_mapping_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string languageFile = std::string(folder) + "/quorvendal_addressbook.ini";
    // A language of the user's own, and an edited label (hex-encoded like the shipped ones).
    std::ofstream(languageFile) << "[GUI_TEXT]\nfirstName=not a column label\n[DB_TEXT]\nfirstName=\\50\\72\\C3\\A9\\6E\\6F\\6D\n"
                                   "comp_Web=Homepage\n";
    struct Row {
        const char* field;
        const char* column;  // "" : skipped
    } rows[] = {
        {"firstName", "firstName"},             // column name
        {"  FIRSTNAME ", "firstName"},          // case and blanks ignored
        {"First name", "firstName"},            // English label of the program's export
        {"Vorname", "firstName"},               // German label
        {"\xD0\x98\xD0\xBC\xD1\x8F", "firstName"},  // Russian label
        {"Company postal code", "comp_postalcode"},
        {"Pr\xC3\xA9nom", "firstName"},         // label of the given language file
        {"Homepage", "comp_Web"},
        {"Given Name", "firstName"},            // Google
        {"Family Name", "lastName"},
        {"Organization 1 - Title", "comp_job_title"},
        {"Organization Name", "company"},
        {"First Name", "firstName"},            // Outlook
        {"E-mail Address", "email"},
        {"Business Country/Region", "comp_country"},
        {"Business Postal Code", "comp_postalcode"},
        {"Web Page", "comp_Web"},
        {"Notes", "Notes"},
        {"CLSID", "CLSID"},
        {"Owner", ""},                          // the owner is always the importing user
        {"user_id", ""},
        {"server_cfg_file", ""},
        {"Nickname", ""},                       // maps nowhere
        {"Phone 1 - Value", ""},                // a typed group field, not a column of its own
        {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CContactCsvMapping::ColumnOf(r.field, {languageFile}), r.column) << "\"" << r.field << "\"";
    // Without the language file its own labels name nothing.
    EXPECT_EQ(CContactCsvMapping::ColumnOf("Homepage"), "");
    std::remove(languageFile.c_str());
    rmdir(folder);
}

TEST(ContactCsvMapping, GoogleGroupsGoByTheirType) {
    const CContactCsvMapping mapping({"Given Name", "Phone 1 - Type", "Phone 1 - Value", "Phone 2 - Label",
                                      "Phone 2 - Value", "E-mail 1 - Type", "E-mail 1 - Value", "Address 1 - Type",
                                      "Address 1 - Street", "Address 1 - City", "Address 1 - Postal Code",
                                      "Address 1 - Country", "Address 1 - Formatted", "Website 1 - Value"});
    struct Row {
        const char* label;
        V fields;
        ColumnValueList expected;
        CRecordDetails details;
    } rows[] = {
        {"work phone, starred mobile with two numbers, home mail, work address",
         {"Ann", "Work", "+1 555", "* Mobile", "+1 666 ::: +1 777", "* Home", "ann@home", "Work", "Main St 1", "Berlin",
          "10115", "Germany", "Main St 1, Berlin", "ann.example"},
         {{"firstName", "Ann"},
          {"mobile", "+1 666"},
          {"email", "ann@home"},
          {"comp_street", "Main St 1"},
          {"comp_city", "Berlin"},
          {"comp_postalcode", "10115"},
          {"comp_country", "Germany"},
          {"comp_phone", "+1 555"},
          {"comp_Web", "ann.example"}},
         {{"TEL", "TYPE=cell", "+1 777"}}},
        {"a home phone is no company number, an untyped address is personal, its country has no column",
         {"Ann", "Home", "0301", "", "", "Work", "ann@work", "", "Elm 2", "Bonn", "53111", "Germany", "", ""},
         {{"firstName", "Ann"}, {"street", "Elm 2"}, {"postalCode", "53111"}, {"city", "Bonn"}, {"comp_Email", "ann@work"}},
         {CRecordDetail::ColumnsPart("ADR", "home", {"", "", "", "", "", "", "Germany"}), {"TEL", "TYPE=home", "0301"}}},
        {"a typed mobile beats an earlier home number",
         {"Ann", "Home", "111", "Mobile", "222", "", "", "", "", "", "", "", "", ""},
         {{"firstName", "Ann"}, {"mobile", "222"}},
         {{"TEL", "TYPE=home", "111"}}},
        {"faxes and labels of their own into More details, a work mobile to the company mobile",
         {"Ann", "Work Fax", "999", "Work Mobile", "888", "", "", "", "", "", "", "", "", ""},
         {{"firstName", "Ann"}, {"comp_Mobile", "888"}},
         {{"TEL", "TYPE=work,fax", "999"}}},
        {"a number under a label of the user's own keeps it",
         {"Ann", "Holiday house", "0498 12", "", "", "", "", "", "", "", "", "", "", ""},
         {{"firstName", "Ann"}},
         {{"TEL", "", "0498 12", "Holiday house"}}},
        {"a short row", {"Ann", "Mobile"}, {{"firstName", "Ann"}}, {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(mapping.MapRow(r.fields), r.expected) << r.label;
        EXPECT_EQ(mapping.MapRecord(r.fields).m_record.moreDetails, r.details) << r.label;
    }
    EXPECT_TRUE(mapping.SkippedPositions().empty());
}

TEST(ContactCsvMapping, RowsTakeTheFirstValueAndKeepTheRestInMoreDetails) {
    const CContactCsvMapping mapping({"Given Name", "First Name", "Nickname", "", "Birthday", "Home Phone",
                                      "Mobile Phone", "Spouse name", "E-mail Type", "Owner"});
    bool leftEmpty = true;
    EXPECT_EQ(mapping.MapRow({"", "Ann", "Annie", "x", "4/15/1980", "030", "0170", "Bo", "SMTP", "7"}, &leftEmpty),
              (ColumnValueList{{"firstName", "Ann"}, {"birthday", "1980-04-15"}, {"mobile", "0170"}}));
    EXPECT_FALSE(leftEmpty);
    EXPECT_EQ(mapping.MapRecord({"", "Ann", "Annie", "x", "4/15/1980", "030", "0170", "Bo", "SMTP", "7"}).m_record.moreDetails,
              (CRecordDetails{{"NICKNAME", "", "Annie"},
                              {"NOTE", "", "x", "Column 4"},
                              {"TEL", "TYPE=home", "030"},
                              {"NOTE", "", "Bo", "Spouse name"}}));
    EXPECT_EQ(mapping.MapRow({"Bea", "Ann", "", "", "1/2/1980", "", ""}, &leftEmpty), (ColumnValueList{{"firstName", "Bea"}}));
    EXPECT_TRUE(leftEmpty) << "an ambiguous date is left out and said so";
    EXPECT_EQ(mapping.MapRecord({"Bea", "Ann"}).m_record.moreDetails, (CRecordDetails{{"NOTE", "", "Ann", "First Name"}}))
        << "a second name that differs is kept";
    EXPECT_EQ(mapping.MapRow({"Cy", "", "", "", "0/0/00", "", ""}, &leftEmpty), (ColumnValueList{{"firstName", "Cy"}}));
    EXPECT_FALSE(leftEmpty) << "zeros are no birthday at all";
    EXPECT_EQ(mapping.MapRecord({"Di", "", "", "", "--04-15"}).m_record.moreDetails, (CRecordDetails{{"BDAY", "", "--0415"}}));
    ASSERT_EQ(mapping.SkippedPositions(), (std::vector<std::size_t>{8, 9})) << "Outlook's own fields and the owner";
    EXPECT_EQ(mapping.NeverImportedColumn(9), "user_id");
    EXPECT_TRUE(mapping.MapRecord({"", "", "", "", "", "", "", "", "SMTP", "7"}).m_bEmpty);
    EXPECT_TRUE(mapping.MapsTo("mobile"));
    EXPECT_FALSE(mapping.MapsTo("city"));
}

// A row without a person, a single name column, a photo column with a web address, and the
// places the user chose.
TEST(ContactCsvMapping, NamesPhotosAndChosenPlaces) {
    const CContactCsvMapping mapping({"Name", "Organization", "E-mail", "Photo", "Phone"});
    struct Row {
        const char* label;
        V fields;
        const char* first;
        const char* last;
    } rows[] = {
        {"a single name column", {"Ann Marie Lee", "", "", "", ""}, "Ann", "Marie Lee"},
        {"family name first", {"Lee, Ann", "", "", "", ""}, "Ann", "Lee"},
        {"no person: the company", {"", "Acme AB", "info@acme.example", "", ""}, "Acme AB", ""},
        {"no person nor company: the e-mail", {"", "", "info@acme.example", "", ""}, "info@acme.example", ""},
    };
    for (const Row& r : rows) {
        const AddressRecord record = mapping.MapRecord(r.fields).m_record;
        EXPECT_EQ(record.firstName, r.first) << r.label;
        EXPECT_EQ(record.lastName, r.last) << r.label;
    }
    const AddressRecord linked =
        mapping.MapRecord({"Ann", "", "", "https://lh3.example.com/a/photo.jpg", "+46 70 1"}).m_record;
    EXPECT_TRUE(linked.user_image.empty()) << "a web address is no photo";
    EXPECT_EQ(linked.moreDetails, (CRecordDetails{{"TEL", "", "+46 70 1"},
                                                  {"PHOTO", "VALUE=uri", "https://lh3.example.com/a/photo.jpg"}}))
        << "a plain phone has no column: it is kept, of its kind";

    const CContactCsvMapping chosen({"Name", "Organization", "E-mail", "Photo", "Phone"}, {},
                                    {"", CContactCsvMapping::kToNothing, CContactCsvMapping::kToDetails, "", "mobile"});
    EXPECT_EQ(chosen.PlaceOf(1), CContactCsvMapping::kToNothing);
    EXPECT_EQ(chosen.PlaceOf(2), CContactCsvMapping::kToDetails);
    EXPECT_EQ(chosen.PlaceOf(4), "mobile");
    EXPECT_EQ(mapping.PlaceOf(1), "company") << "the guess";
    const AddressRecord moved = chosen.MapRecord({"Ann", "Acme AB", "ann@acme.example", "", "+46 70 1"}).m_record;
    EXPECT_EQ(moved.company, "");
    EXPECT_EQ(moved.mobile, "+46 70 1");
    EXPECT_EQ(moved.moreDetails, (CRecordDetails{{"EMAIL", "", "ann@acme.example"}}));
}

TEST(ContactCsvMapping, BirthdaysOnlyWhenTheDateIsCertain) {
    struct Row {
        const char* text;
        const char* stored;
    } rows[] = {
        {"2020-01-02", "2020-01-02"},
        {"2020-01-02 03:04:05", "2020-01-02 03:04:05"},  // the program's own export
        {"1980-04-15T10:20:30", "1980-04-15 10:20:30"},
        {"1980-04-15 10:20", "1980-04-15 10:20:00"},
        {"  1990-7-4 ", "1990-07-04"},
        {"2020/1/2", "2020-01-02"},
        {"15.4.1980", "1980-04-15"},                     // day first
        {"4/15/1980", "1980-04-15"},                     // month/day: the day is above 12
        {"15/4/1980", "1980-04-15"},                     // day/month
        {"3/3/1980", "1980-03-03"},                      // the same either way
        {"2020-02-29", "2020-02-29"},
        {"1/2/1980", ""},                                // 1 February or 2 January
        {"--04-15", ""},                                 // no year
        {"1/2/80", ""},                                  // two-digit year
        {"13/13/1980", ""},
        {"2019-02-29", ""},                              // no such day
        {"31.4.1980", ""},
        {"2020-01-02 25:00:00", ""},
        {"2020-01-02 noon", ""},
        {"19800415", ""},
        {"April 15, 1980", ""},
        {"0/0/00", ""},
        {"null", ""},
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(CContactCsvMapping::NormaliseBirthday(r.text), r.stored) << r.text;
}

}  // namespace

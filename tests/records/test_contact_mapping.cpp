// The table that maps CSV header fields to address-book columns (names, labels of every
// shipped language and of a given language file, other programs' headers, Google's typed
// groups), and the reading of birthdays written in other forms.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../records/CContactCsvMapping.h"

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
    const CContactCsvMapping mapping({"Phone 1 - Type", "Phone 1 - Value", "Phone 2 - Label", "Phone 2 - Value",
                                      "E-mail 1 - Type", "E-mail 1 - Value", "Address 1 - Type",
                                      "Address 1 - Street", "Address 1 - City", "Address 1 - Postal Code",
                                      "Address 1 - Country", "Address 1 - Formatted", "Website 1 - Value"});
    struct Row {
        const char* label;
        V fields;
        ColumnValueList expected;
    } rows[] = {
        {"work phone, starred mobile with two numbers, home mail, work address",
         {"Work", "+1 555", "* Mobile", "+1 666 ::: +1 777", "* Home", "ann@home", "Work", "Main St 1", "Berlin",
          "10115", "Germany", "Main St 1, Berlin", "ann.example"},
         {{"mobile", "+1 666"},
          {"email", "ann@home"},
          {"comp_street", "Main St 1"},
          {"comp_city", "Berlin"},
          {"comp_postalcode", "10115"},
          {"comp_country", "Germany"},
          {"comp_phone", "+1 555"},
          {"comp_Web", "ann.example"}}},
        {"home phone for the one personal number, work mail, untyped address is personal",
         {"Home", "0301", "", "", "Work", "ann@work", "", "Elm 2", "Bonn", "53111", "Germany", "", ""},
         {{"street", "Elm 2"},
          {"postalCode", "53111"},
          {"city", "Bonn"},
          {"address", "Germany"},
          {"mobile", "0301"},
          {"comp_Email", "ann@work"}}},
        {"a typed mobile beats an earlier home number",
         {"Home", "111", "Mobile", "222", "", "", "", "", "", "", "", "", ""},
         {{"mobile", "222"}}},
        {"fax numbers go nowhere, a work mobile to the company mobile",
         {"Work Fax", "999", "Work Mobile", "888", "", "", "", "", "", "", "", "", ""},
         {{"comp_Mobile", "888"}}},
        {"a short row", {"Mobile"}, {}},
    };
    for (const Row& r : rows) EXPECT_EQ(mapping.MapRow(r.fields), r.expected) << r.label;
    // Address parts without a column of their own are skipped; the type fields are not.
    ASSERT_EQ(mapping.SkippedPositions(), std::vector<std::size_t>{11});
    EXPECT_EQ(mapping.SkippedName(11), "Address 1 - Formatted");
}

TEST(ContactCsvMapping, RowsTakeTheFirstValueAndNameTheSkipped) {
    const CContactCsvMapping mapping({"Given Name", "First Name", "Nickname", "", "Birthday", "Home Phone",
                                      "Mobile Phone"});
    bool leftEmpty = true;
    EXPECT_EQ(mapping.MapRow({"", "Ann", "Annie", "x", "4/15/1980", "030", "0170"}, &leftEmpty),
              (ColumnValueList{{"firstName", "Ann"}, {"birthday", "1980-04-15"}, {"mobile", "0170"}}));
    EXPECT_FALSE(leftEmpty);
    EXPECT_EQ(mapping.MapRow({"Bea", "Ann", "", "", "1/2/1980", "030", ""}, &leftEmpty),
              (ColumnValueList{{"firstName", "Bea"}, {"mobile", "030"}}));
    EXPECT_TRUE(leftEmpty) << "an ambiguous date is left out and said so";
    EXPECT_EQ(mapping.MapRow({"Cy", "", "", "", "0/0/00", "", ""}, &leftEmpty), (ColumnValueList{{"firstName", "Cy"}}));
    EXPECT_FALSE(leftEmpty) << "zeros are no birthday at all";
    ASSERT_EQ(mapping.SkippedPositions(), (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(mapping.SkippedName(2), "Nickname");
    EXPECT_EQ(mapping.SkippedName(3), "(column 4 without a name)");
    EXPECT_TRUE(mapping.MapsTo("mobile"));
    EXPECT_FALSE(mapping.MapsTo("city"));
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

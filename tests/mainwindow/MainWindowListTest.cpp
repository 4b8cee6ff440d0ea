// What the list shows: the first order (last name, then first name), and the search as
// the user types it into the search box (after its pause), with the range. Real windows
// under Xvfb, against the real gateway and its search index.
#include "MainWindowTestSupport.h"

#include "../../form/Cquorvendal_addressbookTabView.h"
#include "../../mainwindow/CSearchBox.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>

#include <chrono>

namespace {

// "First Last" of every row of the page shown, in order.
std::vector<std::string> Names(const Cquorvendal_addressbook_GUI& window)
{
    int first = -1, last = -1;
    for (const auto& entry : window.ColumnNames()) {
        if (entry.second == "firstName")
            first = entry.first;
        if (entry.second == "lastName")
            last = entry.first;
    }
    std::vector<std::string> names;
    for (int r = 0; r < window.RecordList()->rows(); ++r)
        names.push_back(window.RecordList()->CellText(r, first) + " " + window.RecordList()->CellText(r, last));
    return names;
}

// Lets the search box's pause end, as it does while the user waits.
void WaitForSearch(Cquorvendal_addressbook_GUI& window)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (window.SearchBox()->IsWaiting() && std::chrono::steady_clock::now() < end)
        Fl::wait(0.02);
    ASSERT_FALSE(window.SearchBox()->IsWaiting());
}

}  // namespace

// With no order chosen, the list is by last name, then first name (letter case does not
// part them), and a new contact appears in its place; the user's own order rules from
// then on.
TEST_F(MainWindowTest, TheListOpensSortedByLastThenFirstName)
{
    const std::pair<const char*, const char*> people[] = {
        {"Anna", "Zeller"}, {"Max", "Adler"}, {"Carl", "m\xC3\xBCller"}, {"Berta", "Adler"}, {"Bea", "M\xC3\xBCller"},
    };
    for (const auto& person : people) {
        AddressRecord record = MakeRecord(person.first, "Lyon", m_nUserId);
        record.lastName = person.second;
        SeedOne(record);
    }
    auto window = MakeWindow();
    UsePageSize(*window, 0);
    const std::vector<std::string> expected = {"Berta Adler", "Max Adler", "Bea M\xC3\xBCller", "Carl m\xC3\xBCller",
                                               "Anna Zeller"};
    EXPECT_EQ(Names(*window), expected);

    window->AddNewButton()->do_callback();
    SetRow(*window, "firstname", "Aaron");
    SetRow(*window, "lastname", "Brandt");
    ASSERT_TRUE(window->OnDone());
    const std::vector<std::string> withNew = {"Berta Adler", "Max Adler", "Aaron Brandt", "Bea M\xC3\xBCller",
                                              "Carl m\xC3\xBCller", "Anna Zeller"};
    EXPECT_EQ(Names(*window), withNew);

    // The user sorts by first name, descending.
    window->SortFieldChoice()->value(FieldEntryFor(*window, window->SortFieldChoice(), "firstname"));
    window->SortTypeChoice()->value(2);
    window->SortButton()->do_callback();
    EXPECT_EQ(Names(*window).front(), "Max Adler");
    EXPECT_EQ(Names(*window).back(), "Aaron Brandt");
}

// The search box finds a contact by a fragment of a phone number and of an e-mail address,
// ignoring case and accents, with the range saying how many match; Escape shows every
// record again, and Ctrl+F puts the cursor into the box.
TEST_F(MainWindowTest, SearchAsYouTypeFindsByPhoneAndEmailFragments)
{
    AddressRecord hans = MakeRecord("Hans", "Berlin", m_nUserId);
    hans.lastName = "M\xC3\xBCller";
    hans.mobile = "+49 170 1234567";
    hans.email = "hans@example.org";
    SeedOne(hans);
    AddressRecord erika = MakeRecord("Erika", "K\xC3\xB6ln", m_nUserId);
    erika.lastName = "Mustermann";
    erika.comp_phone = "+49 221 7654321";
    erika.comp_Email = "erika@beispiel.de";
    SeedOne(erika);
    Seed(3, "Other");
    // Another user's contact with the same number is not the user's to find.
    AddressRecord stranger = MakeRecord("Stranger", "Berlin", m_nUserId + 50000);
    stranger.mobile = "+49 170 1234567";
    SeedOne(stranger);
    auto window = MakeWindow();
    ASSERT_EQ(window->RecordCount(), 5u);

    PressKey(*window, 'f', "\x06", FL_CTRL);
    EXPECT_EQ(Fl::focus(), window->SearchBox());
    struct Row {
        const char* typed;
        std::vector<std::string> names;
        const char* range;
    };
    const Row rows[] = {
        {"4567", {"Hans M\xC3\xBCller"}, "Records 1-1 of 1"},       // a phone fragment
        {"654", {"Erika Mustermann"}, "Records 1-1 of 1"},          // the company phone
        {"beispiel", {"Erika Mustermann"}, "Records 1-1 of 1"},     // an e-mail fragment
        {"@EXAMPLE.ORG", {"Hans M\xC3\xBCller"}, "Records 1-1 of 1"},  // in any letter case
        {"tester", {"Other00 Tester", "Other01 Tester", "Other02 Tester"}, "Records 1-3 of 3"},
        {"muller", {"Hans M\xC3\xBCller"}, "Records 1-1 of 1"},     // without the accent
        {"hans mu", {"Hans M\xC3\xBCller"}, "Records 1-1 of 1"},    // first and last name
        {"koln", {"Erika Mustermann"}, "Records 1-1 of 1"},         // the city
        {"nobody", {}, "No records"},
    };
    for (const Row& row : rows) {
        window->SearchBox()->value("");
        TypeText(*window, row.typed);
        EXPECT_TRUE(window->SearchBox()->IsWaiting()) << row.typed << ": searched after the pause, not per key";
        WaitForSearch(*window);
        EXPECT_EQ(Names(*window), row.names) << row.typed;
        EXPECT_STREQ(window->RangeBox()->label(), row.range) << row.typed;
        EXPECT_EQ(window->RecordCount(), row.names.size()) << row.typed;
    }
    EXPECT_TRUE(window->RecordLayer()->UsesSearchIndex());

    // Escape empties the box and shows every record again, at once.
    PressKey(*window, FL_Escape, "\033");
    EXPECT_STREQ(window->SearchBox()->value(), "");
    EXPECT_EQ(window->RecordCount(), 5u);
    EXPECT_STREQ(window->RangeBox()->label(), ("Records 1-5 of 5"));
    EXPECT_TRUE(window->shown()) << "Escape in a box with text is no exit question";
    EXPECT_TRUE(m_pGui->m_dialogs.m_vQuestions.empty());
}

// A contact's third phone lives in its More details: typed into the form's More details
// row and saved, it is found by the search box as the columns' phones are; another value
// there (a nickname stored by another program) too.
TEST_F(MainWindowTest, SearchAsYouTypeFindsAPhoneKeptInMoreDetails)
{
    AddressRecord hans = MakeRecord("Hans", "Berlin", m_nUserId);
    hans.lastName = "M\xC3\xBCller";
    hans.mobile = "+49 170 1234567";
    const std::string key = SeedOne(hans);
    AddressRecord erika = MakeRecord("Erika", "K\xC3\xB6ln", m_nUserId);
    erika.lastName = "Mustermann";
    const std::string erikaKey = SeedOne(erika);
    CAutoCode_User layer;
    std::string error;
    ASSERT_TRUE(layer.WriteDetails(m_nUserId, erikaKey, {{"NICKNAME", "", "Riki"}}, &error, 0)) << error;
    auto window = MakeWindow();
    ASSERT_EQ(window->RecordCount(), 2u);

    window->ShowRecord(key);
    window->EditButton()->do_callback();
    SetRow(*window, "more details", "Work phone: +49 30 2468024\nHome phone: +49 30 9753197");
    ASSERT_TRUE(window->OnDone());

    struct Row {
        const char* typed;
        std::vector<std::string> names;
        const char* range;
    };
    const Row rows[] = {
        {"9753197", {"Hans M\xC3\xBCller"}, "Records 1-1 of 1"},  // the third phone, in More details only
        {"30 246", {"Hans M\xC3\xBCller"}, "Records 1-1 of 1"},   // the second one
        {"riki", {"Erika Mustermann"}, "Records 1-1 of 1"},       // a nickname
        {"+49", {"Hans M\xC3\xBCller"}, "Records 1-1 of 1"},       // in the columns and More details: once
    };
    PressKey(*window, 'f', "\x06", FL_CTRL);
    for (const Row& row : rows) {
        window->SearchBox()->value("");
        TypeText(*window, row.typed);
        WaitForSearch(*window);
        EXPECT_EQ(Names(*window), row.names) << row.typed;
        EXPECT_STREQ(window->RangeBox()->label(), row.range) << row.typed;
    }
}

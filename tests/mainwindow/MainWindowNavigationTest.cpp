// Paging, the Records choice, Find with every comparison, and Sort, against seeded records.
#include "MainWindowTestSupport.h"

#include "../../form/CWidgetScroll.h"
#include "../../form/Cquorvendal_addressbookTabView.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>

#include <algorithm>

namespace {

// Runs one navigation button by its letter: F first, P prev, N next, L last.
void Press(Cquorvendal_addressbook_GUI& window, char op)
{
    switch (op) {
    case 'F': window.FirstButton()->do_callback(); break;
    case 'P': window.PrevButton()->do_callback(); break;
    case 'N': window.NextButton()->do_callback(); break;
    case 'L': window.LastButton()->do_callback(); break;
    }
}

// The first-name cells of the page shown (column of firstName in the list).
std::vector<std::string> Column(const Cquorvendal_addressbook_GUI& window, const std::string& name)
{
    int column = -1;
    for (const auto& entry : window.ColumnNames())
        if (entry.second == name)
            column = entry.first;
    std::vector<std::string> cells;
    if (column < 0)
        return cells;
    for (int r = 0; r < window.RecordList()->rows(); ++r)
        cells.push_back(window.RecordList()->CellText(r, column));
    return cells;
}

void SelectEntry(Fl_Choice* choice, const std::string& text)
{
    for (int i = 0; i < choice->size() - 1; ++i)
        if (choice->menu()[i].label() && text == choice->menu()[i].label()) {
            choice->value(i);
            choice->do_callback();
            return;
        }
    ADD_FAILURE() << "no entry " << text;
}

}  // namespace

TEST_F(MainWindowTest, NavigationMovesThePageOffset)
{
    struct Row {
        int records;
        const char* presses;
        std::vector<std::uint32_t> offsets;  // after each press
        std::vector<std::size_t> rowsShown;  // after each press
    };
    const Row rows[] = {
        {12, "NNNLPFP", {5, 10, 10, 10, 5, 0, 0}, {5, 2, 2, 2, 5, 5, 5}},
        {10, "LNP", {5, 5, 0}, {5, 5, 5}},
        {0, "LNP", {0, 0, 0}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        m_nUserId += 1000;
        Seed(row.records);
        auto window = MakeWindow();
        SelectEntry(window->RecordsChoice(), "5");
        ASSERT_EQ(window->PageSize(), 5);
        EXPECT_EQ(window->PageOffset(), 0u);
        for (std::size_t i = 0; row.presses[i]; ++i) {
            Press(*window, row.presses[i]);
            EXPECT_EQ(window->PageOffset(), row.offsets[i]) << row.records << " records, press " << i << " "
                                                            << row.presses[i];
            EXPECT_EQ(window->PageRowsShown().size(), row.rowsShown[i]) << row.records << " records, press " << i;
            EXPECT_EQ(window->RecordList()->rows(), static_cast<int>(row.rowsShown[i]));
        }
    }
}

TEST_F(MainWindowTest, RecordsChoiceSetsThePageSize)
{
    Seed(12);
    auto window = MakeWindow();
    SelectEntry(window->RecordsChoice(), "5");
    window->NextButton()->do_callback();
    ASSERT_EQ(window->PageOffset(), 5u);
    EXPECT_STREQ(window->RangeBox()->label(), "Records 6-10 of 12");

    SelectEntry(window->RecordsChoice(), "10");
    EXPECT_EQ(window->PageSize(), 10);
    EXPECT_EQ(window->PageOffset(), 0u);
    EXPECT_EQ(window->PageRowsShown().size(), 10u);
    EXPECT_STREQ(window->RangeBox()->label(), "Records 1-10 of 12");

    SelectEntry(window->RecordsChoice(), "All");
    EXPECT_EQ(window->PageSize(), 0);
    EXPECT_EQ(window->PageRowsShown().size(), 12u);
    // Without paging, Prev, Next and Last do nothing.
    for (char op : {'P', 'N', 'L'}) {
        Press(*window, op);
        EXPECT_EQ(window->PageOffset(), 0u) << op;
        EXPECT_EQ(window->PageRowsShown().size(), 12u) << op;
    }
}

TEST_F(MainWindowTest, FindUsesTheChosenComparison)
{
    for (const char* city : {"Amiens", "Lyon", "Lyon", "Paris", "Zurich"})
        SeedOne(MakeRecord(std::string("In") + city, city, m_nUserId));
    // A record of another user that every comparison below would match too.
    SeedOne(MakeRecord("Stranger", "Lyon", m_nUserId + 50000));
    auto window = MakeWindow();
    const int cityEntry = FieldEntryFor(*window, window->FindFieldChoice(), "city");
    ASSERT_GE(cityEntry, 1);

    struct Row {
        int comparison;           // entry of the Comparison choice
        const char* value;
        const char* findOperator; // what the record layer is given
        std::vector<std::string> cities;
    };
    const Row rows[] = {
        {1, "Lyon", "=", {"Lyon", "Lyon"}},
        {2, "Lyon", "<>", {"Amiens", "Paris", "Zurich"}},
        {3, "Lyon", ">", {"Paris", "Zurich"}},
        {4, "Lyon", "<", {"Amiens"}},
        {5, "Lyon", "<=", {"Amiens", "Lyon", "Lyon"}},
        {6, "Lyon", ">=", {"Lyon", "Lyon", "Paris", "Zurich"}},  // shown as "at least"
        {7, "r", CContactQuery::kContains, {"Paris", "Zurich"}},
        {7, "yo", CContactQuery::kContains, {"Lyon", "Lyon"}},
        // The user's own % is a character, no pattern.
        {7, "%", CContactQuery::kContains, {}},
        {8, "ly", CContactQuery::kStartsWith, {"Lyon", "Lyon"}},
        {8, "on", CContactQuery::kStartsWith, {}},
        // A quote in the value stays a value.
        {1, "Ly'on", "=", {}},
    };
    SelectEntry(window->RecordsChoice(), "All");
    for (const Row& row : rows) {
        window->FindFieldChoice()->value(cityEntry);
        window->ComparisonChoice()->value(row.comparison);
        window->CompareValueInput()->value(row.value);
        window->FindButton()->do_callback();
        EXPECT_EQ(window->FindField(), "city") << row.value;
        EXPECT_EQ(window->FindOperator(), row.findOperator) << row.comparison;
        EXPECT_EQ(window->FindType(), "varchar");
        EXPECT_EQ(window->PageOffset(), 0u);
        EXPECT_EQ(window->RecordCount(), row.cities.size()) << row.findOperator;
        std::vector<std::string> cities = Column(*window, "city");
        std::sort(cities.begin(), cities.end());
        EXPECT_EQ(cities, row.cities) << "operator '" << row.findOperator << "'";
    }

    // "Select" keeps the operator of the last find.
    window->ComparisonChoice()->value(0);
    window->CompareValueInput()->value("Paris");
    window->FindButton()->do_callback();
    EXPECT_EQ(window->FindOperator(), "=");
    EXPECT_EQ(Column(*window, "city"), std::vector<std::string>{"Paris"});

    // An empty value clears the criterion without a new page; the next query shows all,
    // and the count that pages is the user's again, not the criterion's.
    window->CompareValueInput()->value("");
    window->FindButton()->do_callback();
    EXPECT_EQ(window->FindField(), "None");
    EXPECT_EQ(Column(*window, "city"), std::vector<std::string>{"Paris"});
    EXPECT_EQ(window->RecordCount(), 5u);
    window->FirstButton()->do_callback();
    EXPECT_EQ(window->PageRowsShown().size(), 5u);

    // Field "None" finds without a criterion.
    window->FindFieldChoice()->value(0);
    window->CompareValueInput()->value("Lyon");
    window->FindButton()->do_callback();
    EXPECT_EQ(window->FindField(), "None");
    EXPECT_EQ(window->FindOperator(), "None");
    EXPECT_EQ(window->RecordCount(), 5u);
    EXPECT_EQ(window->PageRowsShown().size(), 5u);
}

// Next recounts the user's records as it resets the criterion; Sort does the same in its
// query (a count of the whole table would page past the user's last record).
TEST_F(MainWindowTest, FindThenFieldNoneCountsOnlyTheUsersRecords)
{
    Seed(7);
    SeedOne(MakeRecord("Other", "Lyon", m_nUserId + 50000));
    auto window = MakeWindow();
    UsePageSize(*window, 5);
    for (char then : {'N', 'S'}) {
        window->FirstButton()->do_callback();
        window->FindFieldChoice()->value(FieldEntryFor(*window, window->FindFieldChoice(), "firstname"));
        window->ComparisonChoice()->value(1);
        window->CompareValueInput()->value("Person03");
        window->FindButton()->do_callback();
        ASSERT_EQ(window->RecordCount(), 1u) << then;
        window->FindFieldChoice()->value(0);
        if (then == 'N') {
            window->NextButton()->do_callback();
            EXPECT_EQ(window->PageOffset(), 5u);
            EXPECT_EQ(window->PageRowsShown().size(), 2u);
        } else {
            window->SortButton()->do_callback();
            EXPECT_EQ(window->PageOffset(), 0u);
            window->LastButton()->do_callback();
            EXPECT_EQ(window->PageOffset(), 5u);
        }
        EXPECT_EQ(window->FindField(), "None") << then;
        EXPECT_EQ(window->RecordCount(), 7u) << then;
    }
}

TEST_F(MainWindowTest, SortOrdersThePage)
{
    for (const char* name : {"Carla", "Anna", "Emil", "Bert", "Dora"})
        SeedOne(MakeRecord(name, "Lyon", m_nUserId));
    auto window = MakeWindow();
    const int entry = FieldEntryFor(*window, window->SortFieldChoice(), "firstname");
    ASSERT_GE(entry, 1);
    window->NextButton()->do_callback();

    struct Row {
        int sortType;
        const char* type;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {1, "ASC", {"Anna", "Bert", "Carla", "Dora", "Emil"}},
        {2, "DESC", {"Emil", "Dora", "Carla", "Bert", "Anna"}},
    };
    for (const Row& row : rows) {
        window->SortFieldChoice()->value(entry);
        window->SortTypeChoice()->value(row.sortType);
        window->SortButton()->do_callback();
        EXPECT_EQ(window->SortField(), "firstname");
        EXPECT_EQ(window->SortType(), row.type);
        EXPECT_EQ(window->PageOffset(), 0u);
        EXPECT_EQ(Column(*window, "firstName"), row.names) << row.type;
    }
    // The order stays for later navigation.
    window->LastButton()->do_callback();
    window->FirstButton()->do_callback();
    EXPECT_EQ(Column(*window, "firstName").front(), "Emil");

    // Sort field "None": unsorted again.
    window->SortFieldChoice()->value(0);
    window->SortButton()->do_callback();
    EXPECT_EQ(window->SortType(), "None");
    EXPECT_EQ(window->SortField(), "None");
    EXPECT_EQ(window->PageRowsShown().size(), 5u);
}

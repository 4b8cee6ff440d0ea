// The main window's Import and Export buttons with vCard files, in real windows under Xvfb
// against the real gateway: the chooser's filters, the import's result notice and the new
// records in the list, the Import button's stop during a long import, and the export of the
// user's records (those of the find in force).
#include "../mainwindow/MainWindowTestSupport.h"

#include "../../form/Cquorvendal_addressbookTabView.h"
#include "../../platform/gui/CGuiServices.h"
#include "../../vcard/CVCardReader.h"
#include "VCardTestSupport.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace vcardtest;

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The cells of one column of the page shown.
std::vector<std::string> Column(const Cquorvendal_addressbook_GUI& window, const std::string& name)
{
    int column = -1;
    for (const auto& entry : window.ColumnNames())
        if (entry.second == name)
            column = entry.first;
    std::vector<std::string> cells;
    for (int r = 0; column >= 0 && r < window.RecordList()->rows(); ++r)
        cells.push_back(window.RecordList()->CellText(r, column));
    std::sort(cells.begin(), cells.end());
    return cells;
}

// Notes, for each notice, whether the Import button had its own picture back by then.
class CPictureAtNotice : public CScriptedModalDialogs {
public:
    explicit CPictureAtNotice(const Cquorvendal_addressbook_GUI& window) : m_window(window) {}
    void Alert(const std::string& text) override
    {
        m_vImportPictureShown.push_back(m_window.ImportButton()->image() == m_window.ImportPicture());
        CScriptedModalDialogs::Alert(text);
    }
    std::vector<bool> m_vImportPictureShown;

private:
    const Cquorvendal_addressbook_GUI& m_window;
};

}  // namespace

TEST_F(MainWindowTest, ImportingAVCardFileShowsTheNewRecordsInTheList)
{
    auto window = MakeWindow();
    ASSERT_TRUE(window->RecordLayer());
    EXPECT_TRUE(Column(*window, "firstName").empty());
    CPictureAtNotice dialogs(*window);
    CGuiServices::InstallForTest(&dialogs, nullptr, nullptr, nullptr, nullptr);

    // A .txt name: the text decides that it is a vCard file.
    const std::string path = *m_pFolder / "from phone.txt";
    WriteFile(path, Crlf("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=\n"
                         "=BCrgen\nTEL;CELL:0151 1\nEND:VCARD\n"
                         "BEGIN:VCARD\nVERSION:3.0\nFN:No End\n"
                         "BEGIN:VCARD\nVERSION:4.0\nFN:Ann Lee\nN:Lee;Ann;;;\nEMAIL:ann@example.org\nEND:VCARD\n"));
    m_pGui->m_fileChooser.PickNext(path);
    window->ImportButton()->do_callback();
    Pump();

    ASSERT_EQ(m_pGui->m_fileChooser.m_vRequests.size(), 1u);
    EXPECT_EQ(m_pGui->m_fileChooser.m_vRequests[0].filter, "Text\t*.csv\nvCard\t*.vcf\n");
    EXPECT_TRUE(dialogs.m_vQuestions.empty()) << "no table question for a vCard file";
    ASSERT_EQ(dialogs.m_vAlerts.size(), 1u);
    EXPECT_EQ(dialogs.m_vImportPictureShown, std::vector<bool>{true}) << "no cancel picture once the import ended";
    // Told as the CSV import tells it.
    const std::string& notice = dialogs.m_vAlerts[0];
    EXPECT_EQ(notice.rfind("Thanks for exporting data records to database!\n2 of 3 cards imported, 1 refused.\n"
                           "1 card refused:\n- card 2 \"No End\" (line 7): no END:VCARD before the next card",
                           0),
              0u)
        << notice;
    EXPECT_EQ(std::string(window->StatusField()->value()), "2 of 3 cards imported, 1 refused.");
    EXPECT_EQ(window->ImportButton()->image(), window->ImportPicture());

    EXPECT_EQ(Column(*window, "firstName"), (std::vector<std::string>{"Ann", "J\xC3\xBCrgen"}));
    EXPECT_EQ(window->RecordCount(), 2u);
    std::vector<AddressRecord> stored = RecordsOfUser();
    ASSERT_EQ(stored.size(), 2u);
    for (const AddressRecord& r : stored)
        EXPECT_EQ(r.user_id, CAppFolder::UserIdNumber(m_nUserId));
}

TEST_F(MainWindowTest, ImportButtonStopsALongVCardImport)
{
    auto window = MakeWindow();
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += Crlf("BEGIN:VCARD\nVERSION:3.0\nN:Long;L" + std::to_string(i) + ";;;\nEND:VCARD\n");
    const std::string path = *m_pFolder / "long.vcf";
    WriteFile(path, text);

    // Presses Import again once the progress shows, from the window's event loop; notes
    // whether the button showed the cancel picture meanwhile.
    struct Probe {
        Cquorvendal_addressbook_GUI* window;
        bool pressed = false;
        bool sawCancel = false;
        static void Tick(void* data)
        {
            auto* p = static_cast<Probe*>(data);
            Fl::repeat_timeout(0.01, Tick, data);
            const std::string status = p->window->StatusField()->value();
            if (p->window->ImportButton()->image() == p->window->CancelPicture())
                p->sawCancel = true;
            if (!p->pressed && status.rfind("Importing card ", 0) == 0) {
                p->pressed = true;
                p->window->ImportButton()->do_callback();
            }
        }
    } probe{window.get()};
    Fl::add_timeout(0.01, Probe::Tick, &probe);
    m_pGui->m_fileChooser.PickNext(path);
    window->ImportButton()->do_callback();
    Fl::remove_timeout(Probe::Tick, &probe);

    ASSERT_TRUE(probe.pressed);
    EXPECT_TRUE(probe.sawCancel);
    EXPECT_FALSE(window->IsImportRunning());
    EXPECT_EQ(m_pGui->m_fileChooser.m_vRequests.size(), 1u) << "the second press only stopped";
    ASSERT_EQ(m_pGui->m_dialogs.m_vAlerts.size(), 1u);
    // The cards after the stop were not read: the count is of those read.
    const std::size_t stored = RecordsOfUser().size();
    EXPECT_EQ(m_pGui->m_dialogs.m_vAlerts[0],
              "Thanks for exporting data records to database!\nImport stopped: " + std::to_string(stored) +
                  " of the first " + std::to_string(stored) + (stored == 1 ? " card" : " cards") +
                  " imported.\nThe rest of the file was not sent.");
    EXPECT_GT(stored, 0u);
    EXPECT_LT(stored, 3000u);
    EXPECT_EQ(window->RecordCount(), stored);
    EXPECT_EQ(window->ImportButton()->image(), window->ImportPicture());
}

TEST_F(MainWindowTest, ExportWritesTheRecordsOfTheFindInForceAsVCards)
{
    AddressRecord lyon = MakeRecord("Ann", "Lyon", m_nUserId);
    lyon.comp_web_LogPwd = "not-in-any-card";
    SeedOne(lyon);
    SeedOne(MakeRecord("Bob", "Paris", m_nUserId));
    SeedOne(MakeRecord("Stranger", "Lyon", m_nUserId + 1000));
    auto window = MakeWindow();

    const std::string all = *m_pFolder / "all.vcf";
    m_pGui->m_fileChooser.PickNext(all);
    m_pGui->m_dialogs.AnswerNext(true);   // vCard 4.0
    m_pGui->m_dialogs.AnswerNext(false);  // do not open the folder
    window->ExportButton()->do_callback();
    Pump();
    ASSERT_EQ(m_pGui->m_dialogs.m_vQuestions.size(), 2u);
    EXPECT_EQ(m_pGui->m_dialogs.m_vQuestions[1],
              "2 records written to " + all + " (vCard 4.0) \n Do you want to open file location?");
    EXPECT_EQ(m_pGui->m_fileChooser.m_vRequests.at(0).mode, CFileChooser::Mode::Save);
    const std::string text = FileText(all);
    EXPECT_NE(text.find("VERSION:4.0"), std::string::npos);
    EXPECT_NE(text.find("FN:Ann Tester"), std::string::npos);
    EXPECT_NE(text.find("FN:Bob Tester"), std::string::npos);
    EXPECT_EQ(text.find("Stranger"), std::string::npos);
    EXPECT_EQ(text.find("not-in-any-card"), std::string::npos);

    // The find in force: city = Lyon; written as 3.0.
    const int field = FieldEntryFor(*window, window->FindFieldChoice(), "city");
    ASSERT_GT(field, 0);
    window->FindFieldChoice()->value(field);
    window->ComparisonChoice()->value(1);  // "="
    window->CompareValueInput()->value("Lyon");
    window->FindButton()->do_callback();
    const std::string found = *m_pFolder / "lyon.vcf";
    m_pGui->m_fileChooser.PickNext(found);
    m_pGui->m_dialogs.AnswerNext(false);  // vCard 3.0
    m_pGui->m_dialogs.AnswerNext(false);
    window->ExportButton()->do_callback();
    const std::string lyonText = FileText(found);
    EXPECT_NE(lyonText.find("VERSION:3.0"), std::string::npos);
    EXPECT_NE(lyonText.find("FN:Ann Tester"), std::string::npos);
    EXPECT_EQ(lyonText.find("FN:Bob Tester"), std::string::npos);
    EXPECT_EQ(std::string(window->StatusField()->value()), "1 record written to " + found + " (vCard 3.0)");
}

// The window that grows, in every shipped language: enlarged, the list shows more rows and
// wider columns and the form more fields; at 1024 x 768 and above no heading, label or
// button text is cut in English, German or Russian (each text measured in the font it is
// drawn with, against the box it is drawn in); its Import and Export speak its language. Real
// windows under Xvfb, against the real gateway, with the language files the gateway ships.
#include "MainWindowTestSupport.h"

#include "../../exchange/CCsvCommands.h"
#include "../../exchange/CCsvImportFLTK.h"
#include "../../exchange/CExchangeTexts.h"
#include "../../exchange/CSVExportFLTK.h"
#include "../../form/CWidgetScroll.h"
#include "../../form/Cquorvendal_addressbookTabView.h"
#include "../../form/ScrollItem.h"
#include "../../mainwindow/CSearchBox.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/fl_draw.H>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

int Measured(const char* text, int font, int size)
{
    if (!text)
        return 0;
    int w = 0, h = 0;
    fl_font(font, size);
    fl_measure(text, w, h, 0);
    return w;
}

bool Overlap(const Fl_Widget& a, int ax, int aw, const Fl_Widget& b)
{
    return ax < b.x() + b.w() && b.x() < ax + aw && a.y() < b.y() + b.h() && b.y() < a.y() + a.h();
}

}  // namespace

// Enlarged to 1600 x 1000 the list shows more rows (the page follows it) and wider columns,
// the form more of its fields; the bottom rows stay at the bottom and the right edge.
TEST_F(MainWindowTest, TheWindowEnlargedShowsMoreListRows)
{
    Seed(40);
    auto window = MakeWindow();
    const int rowsBefore = static_cast<int>(window->PageRowsShown().size());
    const int listW = window->RecordList()->w(), listH = window->RecordList()->h();
    const int formH = window->RecordForm()->h();
    // How many columns the list shows whole.
    auto wholeColumns = [&window] {
        int shown = 0, right = 0;
        for (int c = 0; c < window->RecordList()->cols(); ++c) {
            right += window->RecordList()->col_width(c);
            if (right <= window->RecordList()->w() - Fl::scrollbar_size())
                ++shown;
        }
        return shown;
    };
    const int columnsBefore = wholeColumns();

    window->resize(window->x(), window->y(), 1600, 1000);
    Pump(10);
    EXPECT_GT(window->RecordList()->w(), listW + 600);
    EXPECT_GT(window->RecordList()->h(), listH + 150);
    EXPECT_GT(window->RecordForm()->h(), formH + 150);
    EXPECT_GT(static_cast<int>(window->PageRowsShown().size()), rowsBefore + 5);
    EXPECT_EQ(window->RecordList()->rows(), static_cast<int>(window->PageRowsShown().size()));
    EXPECT_EQ(static_cast<int>(window->PageRowsShown().size()),
              window->RecordList()->VisibleRowsAt(window->RecordList()->h()));
    EXPECT_GT(wholeColumns(), columnsBefore + 3);
    EXPECT_EQ(window->ExitButton()->x() + window->ExitButton()->w(), 1600 - 30);
    EXPECT_GT(window->ExitButton()->y(), 900);
    EXPECT_STREQ(window->RangeBox()->label(),
                 ("Records 1-" + std::to_string(window->PageRowsShown().size()) + " of 40").c_str());

    // Back to the smallest size, the rows that fit again.
    window->resize(window->x(), window->y(), 870, 650);
    Pump(10);
    EXPECT_EQ(static_cast<int>(window->PageRowsShown().size()), rowsBefore);
}

// No text is cut or runs into its neighbour, in the shipped languages, at 1024 x 768 and
// larger: the form's labels, the list's headings, the labels left of the find, sort and
// page controls, the texts in buttons, the choices' entries and the range.
TEST_F(MainWindowTest, NoLabelIsClippedInEnglishGermanOrRussian)
{
    UseShippedLanguageFiles();
    // A page deep in many records: the longest range the window shows.
    Seed(120);
    for (const char* language : {"eng", "deu", "rus"}) {
        WriteIniValue(m_pFolder->ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", language);
        auto window = MakeWindow();
        ASSERT_EQ(window->LanguageCode(), language);
        for (const auto& size : {std::make_pair(1024, 768), std::make_pair(1280, 1024)}) {
            window->resize(window->x(), window->y(), size.first, size.second);
            window->LastButton()->do_callback();
            Pump(5);
            const std::string where =
                std::string(language) + " " + std::to_string(size.first) + "x" + std::to_string(size.second);

            // The form's labels, in their boxes.
            CWidgetScroll* form = window->RecordForm();
            for (std::uint32_t i = 0; i < form->GetRowCount(); ++i) {
                const Fl_Box* box = form->Row(i)->LabelBox();
                EXPECT_LE(Measured(box->label(), box->labelfont(), box->labelsize()) + Fl::box_dw(box->box()), box->w())
                    << where << ": the label " << box->label();
            }
            // The list's headings, in their columns.
            Cquorvendal_addressbookTabView* list = window->RecordList();
            for (int c = 0; c < list->cols(); ++c)
                EXPECT_LE(list->HeadingWidthNeeded(c), list->col_width(c))
                    << where << ": the heading " << list->HeadingText(c);

            // Labels drawn left of their widgets: inside the window, over no other widget.
            Fl_Widget* const labelled[] = {window->SearchBox(),        window->RecordsChoice(),
                                           window->SortFieldChoice(),  window->SortTypeChoice(),
                                           window->FindFieldChoice(),  window->ComparisonChoice(),
                                           window->CompareValueInput()};
            for (Fl_Widget* widget : labelled) {
                const int textW = Measured(widget->label(), widget->labelfont(), widget->labelsize());
                const int textX = widget->x() - textW - 2;
                EXPECT_GE(textX, 0) << where << ": " << widget->label();
                for (int k = 0; k < window->children(); ++k) {
                    Fl_Widget* other = window->child(k);
                    if (other != widget && other->visible()) {
                        EXPECT_FALSE(Overlap(*widget, textX, textW, *other))
                            << where << ": the label " << widget->label() << " runs into a widget at "
                            << other->x() << "," << other->y();
                    }
                }
            }
            // Texts inside buttons and boxes, and the entries of the choices.
            const Fl_Widget* clipboard = window->ClipboardButton();
            EXPECT_LE(Measured(clipboard->label(), clipboard->labelfont(), clipboard->labelsize()) +
                          Fl::box_dw(clipboard->box()),
                      clipboard->w())
                << where << ": " << clipboard->label();
            const Fl_Box* range = window->RangeBox();
            EXPECT_LE(Measured(range->label(), range->labelfont(), range->labelsize()), range->w())
                << where << ": " << range->label();
            for (Fl_Choice* choice : {window->SortTypeChoice(), window->ComparisonChoice(), window->RecordsChoice(),
                                      window->SortFieldChoice(), window->FindFieldChoice()}) {
                for (int k = 0; k < choice->size() - 1; ++k) {
                    const char* item = choice->menu()[k].label();
                    // The box's frame and the arrow take about 30 pixels.
                    EXPECT_LE(Measured(item, choice->textfont(), choice->textsize()) + 30, choice->w())
                        << where << ": the entry " << (item ? item : "");
                }
            }
        }
    }
}

// The window opens where and as large as the user left it, with the page size chosen last
// session; a place kept from a screen that is not there any more is brought onto this one.
TEST_F(MainWindowTest, TheWindowOpensAsTheUserLeftIt)
{
    Seed(30);
    {
        auto window = MakeWindow();
        UsePageSize(*window, 20);
        window->resize(60, 40, 1100, 800);
        Pump(10);
        m_pGui->m_dialogs.AnswerNext(true);
        window->OnExit();
        ASSERT_FALSE(window->shown());
    }
    {
        auto window = MakeWindow();
        EXPECT_EQ(window->x(), 60);
        EXPECT_EQ(window->y(), 40);
        EXPECT_EQ(window->w(), 1100);
        EXPECT_EQ(window->h(), 800);
        EXPECT_EQ(window->PageSize(), 20);
        EXPECT_EQ(window->PageRowsShown().size(), 20u);
        EXPECT_STREQ(window->RecordsChoice()->text(), "20");
        // Moved and made smaller by the user, kept once they stop (without an exit).
        window->resize(100, 90, 900, 700);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (ReadIniValue(m_pFolder->ConfigPath(), "MAIN_WINDOW", "Width") != "900" &&
               std::chrono::steady_clock::now() < end)
            Fl::wait(0.05);
        EXPECT_EQ(ReadIniValue(m_pFolder->ConfigPath(), "MAIN_WINDOW", "X"), "100");
        EXPECT_EQ(ReadIniValue(m_pFolder->ConfigPath(), "MAIN_WINDOW", "Height"), "700");
        // "Fit" is kept as such, not as the rows it fitted.
        UsePageSize(*window, CListPane::kFitPageSize);
        EXPECT_EQ(ReadIniValue(m_pFolder->ConfigPath(), "MAIN_WINDOW", "PageSize"), "Fit");
    }
    // Kept on a screen to the far right that is gone, and smaller than the window can be.
    WriteIniValue(m_pFolder->ConfigPath(), "MAIN_WINDOW", "X", "5000");
    WriteIniValue(m_pFolder->ConfigPath(), "MAIN_WINDOW", "Width", "400");
    auto window = MakeWindow();
    int sx = 0, sy = 0, sw = 0, sh = 0;
    Fl::screen_work_area(sx, sy, sw, sh);
    EXPECT_EQ(window->w(), 870);
    // Against the right edge (the toolkit may keep a pixel off it).
    EXPECT_LE(window->x() + window->w(), sx + sw);
    EXPECT_GE(window->x() + window->w(), sx + sw - 2);
    EXPECT_EQ(window->y(), 90);
}

namespace {

// What the exchange dialogs showed, noted as a user would see them, then answered.
std::string g_strDialogTitles;

void NoteAndConfirmExchangeDialogs(void*)
{
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
        if (auto* chooser = dynamic_cast<CSVExportFLTK*>(window)) {
            g_strDialogTitles += std::string(chooser->label()) + "|" + chooser->AddAllButton()->label() + "\n";
            chooser->AddAllButton()->do_callback();
            chooser->ExitButton()->do_callback();
            return;
        }
        if (auto* dialog = dynamic_cast<CCsvImportFLTK*>(window)) {
            g_strDialogTitles += std::string(dialog->label()) + "|" + dialog->ImportButton()->label() + "\n";
            dialog->ImportButton()->do_callback();
            return;
        }
    }
    Fl::repeat_timeout(0.05, NoteAndConfirmExchangeDialogs);
}

}  // namespace

// In a German or Russian session the CSV and vCard commands ask, tell and title their
// dialogs in that language: the file chooser, the column chooser, the import dialog, the
// import's question and closing notice, the vCard version question and the folder question.
TEST_F(MainWindowTest, TheImportAndExportSpeakTheWindowsLanguage)
{
    UseShippedLanguageFiles();
    SeedOne(MakeRecord("Exported", "Lyon", m_nUserId));
    using T = CExchangeTexts;
    for (const char* language : {"deu", "rus"}) {
        WriteIniValue(m_pFolder->ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", language);
        auto window = MakeWindow();
        ASSERT_EQ(window->LanguageCode(), language);
        const CExchangeTexts texts(window->LanguageFile());
        ASSERT_NE(texts.Get(T::kImportTitle), CExchangeTexts::English().Get(T::kImportTitle)) << language;
        g_strDialogTitles.clear();
        auto& dialogs = m_pGui->m_dialogs;
        auto& files = m_pGui->m_fileChooser;

        const std::string csv = *m_pFolder / (std::string(language) + ".csv");
        {
            std::ofstream file(csv);
            file << "firstName,city\nSprache,Lyon\n";
        }
        files.PickNext(csv);
        dialogs.AnswerNext(false);  // into the address book
        Fl::add_timeout(0.05, NoteAndConfirmExchangeDialogs);
        window->ImportButton()->do_callback();
        Fl::remove_timeout(NoteAndConfirmExchangeDialogs);
        ASSERT_FALSE(files.m_vRequests.empty());
        EXPECT_EQ(files.m_vRequests.back().title, texts.Get(T::kChooserTitle)) << language;
        EXPECT_EQ(files.m_vRequests.back().filter, CCsvCommands::FileFilter(texts)) << language;
        ASSERT_FALSE(dialogs.m_vDefaultNoQuestions.empty());
        EXPECT_EQ(dialogs.m_vDefaultNoQuestions.back(),
                  texts.Get(T::kImportTableQuestion) + "\n" + texts.Get(T::kImportTableHint));
        ASSERT_FALSE(dialogs.m_vAlerts.empty());
        EXPECT_EQ(dialogs.m_vAlerts.back().rfind(texts.Get(T::kImportThanks) + "\n", 0), 0u)
            << dialogs.m_vAlerts.back();
        const std::string counts = FillPlaceholders(
            texts.Get(T::kResultCounts), {{"imported", "1"}, {"total", "1"}, {"items", texts.Get(T::kItemRow)}});
        EXPECT_NE(dialogs.m_vAlerts.back().find(counts), std::string::npos) << dialogs.m_vAlerts.back();

        files.PickNext(*m_pFolder / "out.csv");
        dialogs.AnswerNext(false);  // do not open the folder
        Fl::add_timeout(0.05, NoteAndConfirmExchangeDialogs);
        window->ExportButton()->do_callback();
        Fl::remove_timeout(NoteAndConfirmExchangeDialogs);
        const std::string& folderQuestion = dialogs.m_vQuestions.back();
        EXPECT_EQ(folderQuestion.rfind(texts.Get(T::kExportThanks), 0), 0u) << folderQuestion;
        EXPECT_NE(folderQuestion.find(texts.Get(T::kOpenFolderQuestion)), std::string::npos) << folderQuestion;

        files.PickNext(*m_pFolder / "out.vcf");
        dialogs.AnswerNext(true);   // vCard 4.0
        dialogs.AnswerNext(false);  // do not open the folder
        window->ExportButton()->do_callback();
        ASSERT_GE(dialogs.m_vQuestions.size(), 2u);
        EXPECT_EQ(dialogs.m_vQuestions[dialogs.m_vQuestions.size() - 2], texts.Get(T::kVersionQuestion)) << language;
        EXPECT_NE(dialogs.m_vQuestions.back().find(texts.Get(T::kOpenFolderQuestion)), std::string::npos)
            << dialogs.m_vQuestions.back();
        // The seeded contact and those the imports added.
        const std::string written =
            FillPlaceholders(texts.Get(T::kVCardWritten), {{"count", std::to_string(RecordsOfUser().size())},
                                                           {"path", *m_pFolder / "out.vcf"},
                                                           {"version", "4.0"}});
        EXPECT_EQ(dialogs.m_vQuestions.back().rfind(written, 0), 0u) << dialogs.m_vQuestions.back();

        EXPECT_EQ(g_strDialogTitles, texts.Get(T::kImportTitle) + "|" + texts.Get(T::kImportButton) + "\n" +
                                         texts.Get(T::kExportTitle) + "|" + texts.Get(T::kAddAll) + "\n")
            << language;
    }
}

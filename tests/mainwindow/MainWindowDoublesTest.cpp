// Find doubles and Merge, as the user meets them: the dialog lists the pairs that may be the
// same person, Merge keeps the contact chosen, fills its empty fields from the other, keeps
// the other's differing values in More details, takes its photo when it has none, deletes
// it, and Undo parts them again. Real windows under Xvfb, against the real gateway.
#include "MainWindowTestSupport.h"

#include "../../mainwindow/CDoublesDialog.h"
#include "../../records/CAutoCode_User.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Hold_Browser.H>

#include <functional>

namespace {

// Runs `step` once the doubles dialog is open, from the dialog's own event loop.
std::function<void(CDoublesDialog&)> g_fnStep;
Cquorvendal_addressbook_GUI* g_pWindow = nullptr;

void OnDialog(void*)
{
    if (g_pWindow && g_pWindow->DoublesDialog() && g_pWindow->DoublesDialog()->shown()) {
        g_fnStep(*g_pWindow->DoublesDialog());
        return;
    }
    Fl::repeat_timeout(0.05, OnDialog);
}

void RunWithDialog(Cquorvendal_addressbook_GUI& window, std::function<void(CDoublesDialog&)> step)
{
    g_pWindow = &window;
    g_fnStep = std::move(step);
    Fl::add_timeout(0.05, OnDialog);
    window.DoublesButton()->do_callback();
    Fl::remove_timeout(OnDialog);
    g_pWindow = nullptr;
}

}  // namespace

TEST_F(MainWindowTest, FindDoublesAndMergeTwoRecordsWithTheSameEmail)
{
    AddressRecord kept = MakeRecord("Hans", "Berlin", m_nUserId);
    kept.lastName = "M\xC3\xBCller";
    kept.email = "hans@example.org";
    SeedOne(kept);
    AddressRecord other = MakeRecord("Hans", "Hamburg", m_nUserId);
    other.lastName = "Mueller";
    other.email = "HANS@example.org";
    other.company = "Corvid Works";
    const std::string picture = MakeJpegFile(120, 90, "other.jpg");
    ASSERT_FALSE(picture.empty());
    other.user_image = ReadFile(picture);
    SeedOne(other);
    SeedOne(MakeRecord("Erika", "K\xC3\xB6ln", m_nUserId));
    auto window = MakeWindow();
    ASSERT_TRUE(window->DoublesButton()->visible());

    int pairsShown = -1;
    std::string summaryAfter;
    RunWithDialog(*window, [&](CDoublesDialog& dialog) {
        pairsShown = dialog.List()->size() - 1;  // the first line holds the headings
        ASSERT_TRUE(dialog.ChoosePair(0));
        const std::string line = dialog.List()->text(2);
        EXPECT_NE(line.find("the same e-mail address"), std::string::npos) << line;
        // The one that holds more (the company) is offered to keep; the user keeps the other.
        const bool muellerFirst = line.find("Mueller") < line.find("M\xC3\xBCller");
        EXPECT_EQ(dialog.KeepsFirst(), muellerFirst);
        dialog.KeepFirst(!muellerFirst);
        m_pGui->m_dialogs.AnswerNext(true);
        dialog.MergeButton()->do_callback();
        summaryAfter = dialog.Summary()->label();
        dialog.CloseButton()->do_callback();
    });
    EXPECT_EQ(pairsShown, 1);
    ASSERT_EQ(m_pGui->m_dialogs.m_vDefaultNoQuestions.size(), 1u);
    EXPECT_EQ(m_pGui->m_dialogs.m_vDefaultNoQuestions[0].rfind("Merge Hans Mueller into Hans M\xC3\xBCller?", 0), 0u)
        << m_pGui->m_dialogs.m_vDefaultNoQuestions[0];
    EXPECT_EQ(summaryAfter, "None of your 2 contacts seems to be another one's double.");

    AddressRecord gone;
    EXPECT_FALSE(FetchRecord(other.CLSID, gone)) << "the other one is deleted";
    AddressRecord merged;
    ASSERT_TRUE(FetchRecord(kept.CLSID, merged));
    EXPECT_EQ(merged.lastName, "M\xC3\xBCller");
    EXPECT_EQ(merged.city, "Berlin") << "the kept one's own value stays";
    EXPECT_EQ(merged.company, "Corvid Works") << "an empty field filled from the other";
    EXPECT_EQ(merged.user_image, other.user_image) << "the other's photo, the kept one had none";
    CAutoCode_User layer;
    CRecordDetails further;
    std::string error;
    ASSERT_TRUE(layer.FindDetails(merged.user_id, merged.CLSID, further, &error)) << error;
    std::string kept_values;
    for (const CRecordDetail& detail : further)
        kept_values += detail.m_strValue + "|";
    EXPECT_NE(kept_values.find("Hamburg"), std::string::npos) << kept_values;
    EXPECT_NE(kept_values.find("Mueller"), std::string::npos) << kept_values;
    EXPECT_EQ(window->CurrentKey(), kept.CLSID);
    EXPECT_EQ(window->RecordCount(), 2u);
    EXPECT_EQ(window->StatusText(), "Merged Hans Mueller into Hans M\xC3\xBCller. Undo (Ctrl+Z) parts them again.");

    // Undo parts them again, each as it was.
    PressKey(*window, 'z', "\x1a", FL_CTRL);
    AddressRecord back;
    ASSERT_TRUE(FetchRecord(other.CLSID, back));
    EXPECT_EQ(back.user_image, other.user_image);
    EXPECT_EQ(back.city, "Hamburg");
    ASSERT_TRUE(FetchRecord(kept.CLSID, back));
    EXPECT_EQ(back.company, "");
    EXPECT_TRUE(back.user_image.empty());
    ASSERT_TRUE(layer.FindDetails(back.user_id, back.CLSID, further, &error)) << error;
    EXPECT_TRUE(further.empty());
    EXPECT_EQ(window->RecordCount(), 3u);
}

// "No" to the merge question changes nothing; with no doubles the dialog says so.
TEST_F(MainWindowTest, NoToTheMergeQuestionKeepsBothRecords)
{
    AddressRecord a = MakeRecord("Ann", "Lyon", m_nUserId);
    a.mobile = "+33 6 12 34 56 78";
    SeedOne(a);
    AddressRecord b = MakeRecord("Annie", "Paris", m_nUserId);
    b.mobile = "06 12 34 56 78";
    SeedOne(b);
    auto window = MakeWindow();
    std::string reason;
    RunWithDialog(*window, [&](CDoublesDialog& dialog) {
        ASSERT_TRUE(dialog.ChoosePair(0));
        reason = dialog.List()->text(2);
        m_pGui->m_dialogs.PressReturnNext();
        dialog.MergeButton()->do_callback();
        EXPECT_EQ(dialog.List()->size(), 2) << "the pair is still there";
        dialog.CloseButton()->do_callback();
    });
    EXPECT_NE(reason.find("the same mobile number"), std::string::npos) << reason;
    EXPECT_EQ(RecordsOfUser().size(), 2u);
    EXPECT_TRUE(window->UndoHistory().IsEmpty());
}

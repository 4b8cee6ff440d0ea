// Undo: Ctrl+Z (or the Undo button) takes back the session's deletes and saves one after the
// other, the record coming back as it was: its key, columns, photo and further values.
// Real windows under Xvfb, against the real gateway.
#include "MainWindowTestSupport.h"

#include "../../records/CAutoCode_User.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

namespace {

const CRecordDetails kFurther = {{"TEL", "TYPE=home", "+46 8 444 55 66", "Holiday house"},
                                 {"NICKNAME", "", "Majsan"}};

}  // namespace

TEST_F(MainWindowTest, UndoAfterDeleteAndAfterSaveRestoresTheRecordAsItWas)
{
    AddressRecord hans = MakeRecord("Hans", "Berlin", m_nUserId);
    const std::string picture = MakeJpegFile(200, 100, "hans.jpg");
    ASSERT_FALSE(picture.empty());
    hans.user_image = ReadFile(picture);
    SeedOne(hans);
    CAutoCode_User layer;
    std::string error;
    ASSERT_TRUE(layer.WriteDetails(hans.user_id, hans.CLSID, kFurther, &error, 0)) << error;
    const std::vector<std::string> others = Seed(2);
    auto window = MakeWindow();
    EXPECT_FALSE(window->UndoButton()->active()) << "nothing to undo yet";
    PressKey(*window, 'z', "\x1a", FL_CTRL);
    EXPECT_EQ(window->StatusText(), "There is nothing to undo.");

    // Deleted, then back with Ctrl+Z: the same key, photo and further values, shown again.
    window->ShowRecord(hans.CLSID);
    m_pGui->m_dialogs.AnswerNext(true);
    window->DeleteButton()->do_callback();
    AddressRecord gone;
    ASSERT_FALSE(FetchRecord(hans.CLSID, gone));
    EXPECT_TRUE(window->UndoButton()->active());
    PressKey(*window, 'z', "\x1a", FL_CTRL);
    AddressRecord back;
    ASSERT_TRUE(FetchRecord(hans.CLSID, back));
    EXPECT_EQ(back.firstName, "Hans");
    EXPECT_EQ(back.city, "Berlin");
    EXPECT_EQ(back.birthday, hans.birthday);
    EXPECT_EQ(back.user_image, hans.user_image) << "the photo byte for byte";
    CRecordDetails further;
    ASSERT_TRUE(layer.FindDetails(hans.user_id, hans.CLSID, further, &error)) << error;
    EXPECT_EQ(further, kFurther);
    EXPECT_EQ(window->CurrentKey(), hans.CLSID);
    EXPECT_EQ(RowValue(*window, "firstname"), "Hans");
    EXPECT_EQ(window->RecordCount(), 3u);
    EXPECT_EQ(window->StatusText(), "Hans Tester is back.");
    EXPECT_FALSE(window->UndoButton()->active());

    // A saved edit, undone: the values before it, the further values untouched.
    window->EditButton()->do_callback();
    SetRow(*window, "city", "Hamburg");
    SetRow(*window, "firstname", "Johann");
    ASSERT_TRUE(window->OnDone());
    ASSERT_TRUE(FetchRecord(hans.CLSID, back));
    ASSERT_EQ(back.city, "Hamburg");
    window->UndoButton()->do_callback();
    ASSERT_TRUE(FetchRecord(hans.CLSID, back));
    EXPECT_EQ(back.city, "Berlin");
    EXPECT_EQ(back.firstName, "Hans");
    EXPECT_EQ(back.user_image, hans.user_image);
    ASSERT_TRUE(layer.FindDetails(hans.user_id, hans.CLSID, further, &error)) << error;
    EXPECT_EQ(further, kFurther);
    EXPECT_EQ(RowValue(*window, "city"), "Berlin");

    // Several steps back: a new record and two deletes, undone newest first.
    window->AddNewButton()->do_callback();
    SetRow(*window, "firstname", "Neu");
    ASSERT_TRUE(window->OnDone());
    const std::string added = window->CurrentKey();
    for (const std::string& key : others) {
        window->ShowRecord(key);
        m_pGui->m_dialogs.AnswerNext(true);
        window->DeleteButton()->do_callback();
    }
    ASSERT_EQ(RecordsOfUser().size(), 2u);
    ASSERT_EQ(window->UndoHistory().Size(), 3u);
    PressKey(*window, 'z', "\x1a", FL_CTRL);
    PressKey(*window, 'z', "\x1a", FL_CTRL);
    EXPECT_EQ(RecordsOfUser().size(), 4u) << "both deleted records are back";
    PressKey(*window, 'z', "\x1a", FL_CTRL);
    AddressRecord none;
    EXPECT_FALSE(FetchRecord(added, none)) << "the new record is taken out again";
    EXPECT_EQ(RecordsOfUser().size(), 3u);
    EXPECT_TRUE(window->CurrentKey().empty());
    EXPECT_EQ(window->StatusText(), "The new contact Neu is taken out again.");

    // While editing, Ctrl+Z is the field's own undo, not the window's.
    window->ShowRecord(hans.CLSID);
    m_pGui->m_dialogs.AnswerNext(true);
    window->DeleteButton()->do_callback();
    window->ShowRecord(others[0]);
    window->EditButton()->do_callback();
    PressKey(*window, 'z', "\x1a", FL_CTRL);
    EXPECT_EQ(window->Mode(), Cquorvendal_addressbook_GUI::kEditing);
    EXPECT_FALSE(FetchRecord(hans.CLSID, back)) << "the delete was not taken back meanwhile";
}

// An undo the server cannot carry out says why, and the step stays to be tried again.
TEST_F(MainWindowTest, AnUndoThatFailsCanBeTriedAgain)
{
    CGatewayProcess::Options options;
    options.m_strDataDir = *m_pFolder / "db";
    CGatewayProcess gateway(options);
    std::string error;
    ASSERT_TRUE(gateway.Start(error)) << error;
    m_pFolder->WriteClientConfig(gateway.BaseUrl(), "20");
    const std::vector<std::string> keys = Seed(1);
    auto window = MakeWindow();
    window->ShowRecord(keys[0]);
    m_pGui->m_dialogs.AnswerNext(true);
    window->DeleteButton()->do_callback();
    const int port = gateway.Port();
    gateway.Stop();

    window->UndoButton()->do_callback();
    ASSERT_EQ(m_pGui->m_dialogs.m_vAlerts.size(), 1u);
    EXPECT_EQ(m_pGui->m_dialogs.m_vAlerts[0].rfind("The last change could not be undone: ", 0), 0u)
        << m_pGui->m_dialogs.m_vAlerts[0];
    EXPECT_EQ(window->UndoHistory().Size(), 1u);

    // The same gateway again, on its port: the window's record layer reaches it.
    CGatewayProcess::Options again = options;
    again.m_vecExtraArgs = {"--port", std::to_string(port)};
    CGatewayProcess restarted(again);
    ASSERT_TRUE(restarted.Start(error)) << error;
    window->UndoButton()->do_callback();
    EXPECT_EQ(window->UndoHistory().Size(), 0u);
    EXPECT_EQ(m_pGui->m_dialogs.m_vAlerts.size(), 1u);
    AddressRecord back;
    EXPECT_TRUE(FetchRecord(keys[0], back));
}

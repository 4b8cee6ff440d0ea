// The main window's record flow without widgets: CRecordEditor over a view of plain rows,
// against the real gateway where records are stored, with scripted questions.
#include "../../form/CFltfDBUtil.h"
#include "../../foundation/CAppFolder.h"
#include "../../mainwindow/CFormRowCopy.h"
#include "../../mainwindow/CMainWindowTexts.h"
#include "../../mainwindow/CRecordEditor.h"
#include "../../mainwindow/CRecordNavigation.h"
#include "../../mainwindow/CUndoHistory.h"
#include "../../records/CAutoCode_User.h"

#include "CGatewayProcess.h"
#include "CScriptedGuiServices.h"
#include "CTestAppFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The form as rows of (column, value), remembering what each was last given, and what the
// editor asked of the rest of the window.
class CRowsView : public CRecordEditor::CView {
public:
    struct CRow {
        std::string m_strColumn;
        std::string m_strValue;
        std::string m_strGiven;
    };

    explicit CRowsView(const std::vector<std::string>& columns)
    {
        for (const std::string& column : columns)
            m_vRows.push_back({column, std::string(), std::string()});
    }

    std::uint32_t RowCount() const override { return static_cast<std::uint32_t>(m_vRows.size()); }
    std::string ColumnName(std::uint32_t row) const override { return m_vRows[row].m_strColumn; }
    std::string Value(std::uint32_t row) const override { return m_vRows[row].m_strValue; }
    void SetValue(std::uint32_t row, const std::string& value) override
    {
        m_vRows[row].m_strValue = m_vRows[row].m_strGiven = value;
    }
    void EmptyRows() override
    {
        for (CRow& row : m_vRows)
            row.m_strValue = row.m_strGiven = std::string();
    }
    bool HasChanges() const override
    {
        for (const CRow& row : m_vRows)
            if (row.m_strValue != row.m_strGiven)
                return true;
        return false;
    }
    int RowOfColumn(const std::string& column) const override
    {
        for (std::size_t i = 0; i < m_vRows.size(); ++i)
            if (m_vRows[i].m_strColumn == column)
                return static_cast<int>(i);
        return -1;
    }
    int FirstEditableRow(const std::vector<std::string>& skipped) const override
    {
        for (std::size_t i = 0; i < m_vRows.size(); ++i) {
            const std::string& column = m_vRows[i].m_strColumn;
            if (column != "clsid" && std::find(skipped.begin(), skipped.end(), column) == skipped.end())
                return static_cast<int>(i);
        }
        return -1;
    }
    void StartTyping(int row, bool fromTop) override
    {
        m_nCursor = row;
        m_bFromTop = fromTop;
    }
    bool ShowStoredPhoto(const std::string& jpeg) override
    {
        m_strPhoto = jpeg;
        return true;
    }
    void ClearPhoto() override { m_strPhoto.clear(); }
    void HoldPhoto(const std::string& jpeg) override { m_strPhoto = jpeg; }
    const std::string& PendingPhoto() const override { return m_strPhoto; }
    void ModeChanged(std::uint8_t mode) override { m_vModes.push_back(mode); }
    void Refresh() override { ++m_nRefreshes; }
    void HighlightCurrent() override {}
    void SetStatus(const std::string& text) override { m_strStatus = text; }
    void UndoChanged() override {}

    // Types `value` into the row of `column`.
    void Type(const std::string& column, const std::string& value) { m_vRows[RowOfColumn(column)].m_strValue = value; }
    std::string Shown(const std::string& column) const { return m_vRows[RowOfColumn(column)].m_strValue; }

    std::vector<CRow> m_vRows;
    std::string m_strPhoto;
    std::vector<std::uint8_t> m_vModes;
    int m_nRefreshes = 0;
    int m_nCursor = -2;
    bool m_bFromTop = false;
    std::string m_strStatus;
};

const std::vector<std::string> kColumns = {"clsid", "firstname", "lastname", "email", "notes",
                                           CFormRowCopy::kDetailsRow};
constexpr std::uint64_t kUser = 7450;

class RecordEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGatewayProcess& gateway = CGatewayProcess::Shared();
        ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
        m_app.WriteClientConfig(gateway.BaseUrl());
        // Its transport reads the settings just written.
        m_pLayer.reset(new CAutoCode_User());
        ColumnDescriptionList columns;
        ASSERT_TRUE(m_pLayer->GetColumnDescriptions(&columns));
        m_validation.LoadFieldAttributes(columns, m_app / "texts.ini");
        m_editor.SetRecordLayer(m_pLayer.get());
    }

    bool Stored(const std::string& key, AddressRecord& record)
    {
        RecordMap records;
        if (!m_pLayer->FindRecords("CLSID", key, "=", &records) || records.empty())
            return false;
        record = records.begin()->second;
        return m_pLayer->FindDetails(record.user_id, record.CLSID, record.moreDetails);
    }

    CTestAppFolder m_app;
    CScriptedGuiServices m_gui;
    std::unique_ptr<CAutoCode_User> m_pLayer;
    CFltfDBUtil m_validation;
    CMainWindowTexts m_texts;
    CRecordNavigation m_nav;
    CUndoHistory m_undo;
    CRowsView m_view{kColumns};
    CRecordEditor m_editor{m_view, m_texts, m_validation, m_nav, m_undo, "user_id", kUser};
};

// Add, edit, delete and undo carry the rows to the server and back: a new record gets a key
// and owner of its own whatever its rows said, an edit keeps the record's key, and the
// record a delete took comes back with its further values.
TEST_F(RecordEditorTest, RecordsGoToTheServerAndComeBackThroughTheRows)
{
    m_editor.OnAddNew();
    EXPECT_EQ(m_editor.Mode(), CRecordEditor::kAdding);
    EXPECT_EQ(m_view.m_nCursor, m_view.RowOfColumn("firstname"));
    EXPECT_TRUE(m_view.m_bFromTop);
    m_view.Type("clsid", "not-a-key");
    m_view.Type("firstname", "Anna");
    m_view.Type("lastname", "Weber");
    m_view.Type(CFormRowCopy::kDetailsRow, "Home phone: +49 30 1234567");
    ASSERT_TRUE(m_editor.OnDone()) << (m_gui.m_dialogs.m_vAlerts.empty() ? "" : m_gui.m_dialogs.m_vAlerts[0]);
    const std::string key = m_nav.CurrentKey();
    AddressRecord stored;
    ASSERT_TRUE(Stored(key, stored));
    EXPECT_EQ(key.size(), 36u);
    EXPECT_EQ(stored.user_id, CAppFolder::UserIdNumber(kUser));
    ASSERT_EQ(stored.moreDetails.size(), 1u);
    EXPECT_EQ(stored.moreDetails[0].m_strValue, "+49 30 1234567");
    EXPECT_EQ(m_view.m_vModes, (std::vector<std::uint8_t>{CRecordEditor::kAdding, CRecordEditor::kBrowsing}));
    EXPECT_EQ(m_view.m_nRefreshes, 1);
    EXPECT_EQ(m_view.m_strStatus, "Added Anna Weber.");
    EXPECT_EQ(m_view.Shown("clsid"), key) << "the form shows the record as stored";

    m_editor.OnEdit();
    EXPECT_EQ(m_view.m_nCursor, m_view.RowOfColumn("firstname")) << "the first row that can be changed";
    m_view.Type("clsid", "another-key");
    m_view.Type("email", "anna@example.org");
    ASSERT_TRUE(m_editor.OnDone());
    ASSERT_TRUE(Stored(key, stored));
    EXPECT_EQ(stored.email, "anna@example.org");
    EXPECT_EQ(m_nav.CurrentKey(), key);

    m_gui.m_dialogs.AnswerNext(true);
    m_editor.OnDelete();
    ASSERT_EQ(m_gui.m_dialogs.m_vDefaultNoQuestions.size(), 1u);
    EXPECT_EQ(m_gui.m_dialogs.m_vDefaultNoQuestions[0], "Delete the contact Anna Weber?");
    EXPECT_FALSE(Stored(key, stored));
    EXPECT_FALSE(m_nav.HasCurrentRecord());
    EXPECT_EQ(m_view.Shown("firstname"), "");

    m_editor.OnUndo();
    ASSERT_TRUE(Stored(key, stored));
    EXPECT_EQ(stored.email, "anna@example.org");
    EXPECT_EQ(stored.moreDetails.size(), 1u);
    EXPECT_EQ(m_view.Shown("firstname"), "Anna");
    EXPECT_EQ(m_view.m_strStatus, "Anna Weber is back.");
    EXPECT_TRUE(m_gui.m_dialogs.m_vAlerts.empty());
}

// A row that fails its check is said in an alert and sends nothing; the draft stays.
TEST_F(RecordEditorTest, ARowThatFailsItsCheckKeepsTheDraft)
{
    m_editor.OnAddNew();
    m_view.Type("lastname", "Weber");
    EXPECT_FALSE(m_editor.OnDone());
    ASSERT_EQ(m_gui.m_dialogs.m_vAlerts.size(), 1u);
    EXPECT_EQ(m_gui.m_dialogs.m_vAlerts[0], "Please   provide data for  firstname,");
    EXPECT_EQ(m_editor.Mode(), CRecordEditor::kAdding);
    EXPECT_EQ(m_view.Shown("lastname"), "Weber");
    EXPECT_EQ(m_view.m_nRefreshes, 0);
}

// A draft goes without a question when nothing would be lost; otherwise the question names
// the contact (a new one by what was typed for it), and only "Yes" lets it go.
TEST_F(RecordEditorTest, ADraftGoesOnlyWhenTheUserSaysSo)
{
    struct Row {
        const char* label;
        bool adding;
        const char* typed;  // into firstname, or null
        bool photo;
        int answer;         // -1: none expected, 0 No, 1 Yes
        const char* question;
        bool goes;
    } rows[] = {
        {"nothing typed", true, nullptr, false, -1, nullptr, true},
        {"a new contact's name typed, No", true, "Jana", false, 0, "Discard the changes to Jana?", false},
        {"a new contact's name typed, Yes", true, "Jana", false, 1, "Discard the changes to Jana?", true},
        {"only a photo given", true, nullptr, true, 0, "Discard the changes to the new contact?", false},
    };
    CScriptedModalDialogs& dialogs = m_gui.m_dialogs;
    for (const Row& row : rows) {
        dialogs.m_vQuestions.clear();
        dialogs.m_vDefaultNoQuestions.clear();
        CRowsView view(kColumns);
        CRecordNavigation nav;
        CRecordEditor editor(view, m_texts, m_validation, nav, m_undo, "user_id", kUser);
        editor.OnAddNew();
        if (row.typed)
            view.Type("firstname", row.typed);
        if (row.photo)
            editor.PhotoGiven();
        if (row.answer >= 0)
            dialogs.AnswerNext(row.answer == 1);
        editor.OnEscape();
        EXPECT_EQ(editor.Mode() == CRecordEditor::kBrowsing, row.goes) << row.label;
        if (row.question) {
            ASSERT_EQ(dialogs.m_vDefaultNoQuestions.size(), 1u) << row.label;
            EXPECT_EQ(dialogs.m_vDefaultNoQuestions[0], row.question) << row.label;
        } else {
            EXPECT_TRUE(dialogs.m_vQuestions.empty()) << row.label;
        }
    }
}

}  // namespace

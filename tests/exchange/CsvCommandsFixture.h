// The Export and Import commands driven through a real FLTK window (status field and Import
// button at the main window's places) against the real gateway and its database, with
// scripted modal boxes, file chooser and folder opener; the commands' own dialogs (column
// chooser, import dialog, table question) are answered from timers as a user would.
// Shared by the CSV command suites; each suite's binary starts one gateway.
#pragma once
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../exchange/CCsvCommands.h"
#include "../../exchange/CCsvImportFLTK.h"
#include "../../exchange/CCsvTableExistsFLTK.h"
#include "../../exchange/CSVExportFLTK.h"
#include "../../dbremote/CMySQLUtil.h"
#include "../../foundation/CConfigStore.h"
#include "../../foundation/CFailureText.h"
#include "../../platform/CPlatformGuid.h"
#include "../../records/CAutoCode_User.h"
#include "CGatewayProcess.h"
#include "CScriptedGuiServices.h"
#include "CTestAppFolder.h"

namespace csvtest {

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Runs `script` on every shown window of type T while it lives (the commands wait in their
// event loops); the script must hide the window.
template <class T>
class CWindowScript {
public:
    using Script = std::function<void(T&)>;
    explicit CWindowScript(Script script) : m_script(std::move(script)) { Fl::add_timeout(0.02, Tick, this); }
    ~CWindowScript() { Fl::remove_timeout(Tick, this); }
    CWindowScript(const CWindowScript&) = delete;
    CWindowScript& operator=(const CWindowScript&) = delete;
    int m_nRuns = 0;

private:
    static void Tick(void* data) {
        auto* self = static_cast<CWindowScript*>(data);
        Fl::repeat_timeout(0.02, Tick, data);
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
            auto* dialog = dynamic_cast<T*>(w);
            if (dialog && dialog->shown()) {
                ++self->m_nRuns;
                self->m_script(*dialog);
                return;
            }
        }
    }
    Script m_script;
};

// Runs `script` once, on the column chooser once it is shown.
class CChooserScript {
public:
    using Script = std::function<void(CSVExportFLTK&)>;
    explicit CChooserScript(Script script) : m_script(std::move(script)) { Fl::add_timeout(0.02, Tick, this); }
    ~CChooserScript() { Fl::remove_timeout(Tick, this); }
    bool m_bRan = false;

private:
    static void Tick(void* data) {
        auto* self = static_cast<CChooserScript*>(data);
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
            auto* dialog = dynamic_cast<CSVExportFLTK*>(w);
            if (dialog && dialog->shown() && !self->m_bRan) {
                self->m_bRan = true;
                self->m_script(*dialog);
                return;
            }
        }
        Fl::repeat_timeout(0.02, Tick, data);
    }
    Script m_script;
};

inline void PickLine(CSVExportFLTK& dialog, const std::string& text) {
    Fl_Browser* list = dialog.NotSelectedList();
    for (int i = 1; i <= list->size(); ++i) {
        if (text == list->text(i)) {
            list->value(i);
            dialog.AddButton()->do_callback();
            return;
        }
    }
    ADD_FAILURE() << "no line " << text;
}

// The status field that records every distinct text it draws, that is every text the user
// saw (the commands let the toolkit redraw between texts), and runs `m_onText` for each.
class CRecordingInput : public Fl_Input {
public:
    CRecordingInput(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {}
    void draw() override {
        const std::string text = value();
        if (m_vShown.empty() || m_vShown.back() != text) {
            m_vShown.push_back(text);
            if (m_onText) m_onText(text);
        }
        Fl_Input::draw();
    }
    std::vector<std::string> m_vShown;
    std::function<void(const std::string&)> m_onText;
};

// The main window's status field and Import button, at their places, wired to the commands.
class CTestWindow : public Fl_Window {
public:
    CTestWindow(const std::string& app, CCsvCommands& commands) : Fl_Window(870, 650, "csv test"), m_commands(commands) {
        m_pStatus = new CRecordingInput(10, 480, 240, 30);
        m_pStatus->value("None");
        Fl_JPEG_Image import((app + "//images//import.jpg").c_str());
        Fl_JPEG_Image cancel((app + "//images//cancel.jpg").c_str());
        m_pImportPicture.reset(import.copy(import.w(), import.h()));
        m_pCancelPicture.reset(cancel.copy(cancel.w(), cancel.h()));
        m_pImport = new Fl_Button(420, 588, import.w(), import.h());
        m_pImport->image(m_pImportPicture.get());
        m_pImport->callback(ImportCallback, this);
        m_pExport = new Fl_Button(500, 588, 60, 40, "Export");
        m_pExport->callback(ExportCallback, this);
        end();
        show();
    }
    CExchangeContext Context() const {
        CExchangeContext c;
        c.m_pRecordLayer = m_pRecords;
        c.m_pStatusField = m_pStatus;
        c.m_pImportButton = m_pImport;
        c.m_pImportPicture = m_pImportPicture.get();
        c.m_pCancelPicture = m_pCancelPicture.get();
        c.m_strLanguageFile = m_strLanguageFile.empty() ? CSVExportFLTK::LanguageFilePath() : m_strLanguageFile;
        c.m_nUserId = m_nUserId;
        c.m_fnRecordsChanged = [this] { ++m_nRecordsChanged; };
        return c;
    }
    static void ImportCallback(Fl_Widget*, void* data) {
        auto* self = static_cast<CTestWindow*>(data);
        self->m_commands.Import(self->Context());
    }
    static void ExportCallback(Fl_Widget*, void* data) {
        auto* self = static_cast<CTestWindow*>(data);
        self->m_commands.Export(self->Context());
    }

    CCsvCommands& m_commands;
    CAutoCode_User* m_pRecords = nullptr;
    std::uint64_t m_nUserId = 0;
    std::string m_strLanguageFile;  // empty: CSVExportFLTK::LanguageFilePath()
    mutable int m_nRecordsChanged = 0;  // calls of the context's m_fnRecordsChanged
    CRecordingInput* m_pStatus = nullptr;
    Fl_Button* m_pImport = nullptr;
    Fl_Button* m_pExport = nullptr;
    std::unique_ptr<Fl_Image> m_pImportPicture;
    std::unique_ptr<Fl_Image> m_pCancelPicture;
};

class CsvCommandsTest : public ::testing::Test {
public:
    static inline const std::string kThanksImport = "Thanks for exporting data records to database!";
    // The table question and its second line, which says what each answer does.
    static inline const std::string kTableQuestion =
        std::string("Do you want to create database table with xl sheet name?\n") + CCsvCommands::kImportTableHint;

    // Presses as the user does: the buttons' callbacks (timeouts press during nested loops).
    void PressImport() { m_pWindow->m_pImport->do_callback(); }
    void PressExport() { m_pWindow->m_pExport->do_callback(); }
    std::string Status() const { return m_pWindow->m_pStatus->value(); }
    bool ShowsCancelWhileRunning() const {
        return m_commands.IsImportRunning() && m_pWindow->m_pImport->image() == m_pWindow->m_pCancelPicture.get();
    }
    // The last notice, "" when there was none.
    std::string LastAlert() const {
        return m_gui.m_dialogs.m_vAlerts.empty() ? std::string() : m_gui.m_dialogs.m_vAlerts.back();
    }
    // The last notice read through, as if the box did not break its lines to fit the window.
    std::string LastAlertRead() const { return CFailureText::Flatten(LastAlert()); }

protected:
    void SetUp() override {
        CGatewayProcess& gateway = CGatewayProcess::Shared();
        ASSERT_TRUE(gateway.IsRunning()) << gateway.Error();
        m_app.WriteClientConfig(gateway.BaseUrl(), "300");
        WriteIniValue(m_app.ConfigPath(), "LANG_TEXT", "quorvendal_addressbook", "eng");
        std::filesystem::create_directories(m_app.Path() + "/quorvendal_addressbook/eng");
        std::filesystem::copy(std::string(CVX_SOURCE_DIR) + "/resources/images", m_app.Path() + "/images");
        m_pRecords = std::make_unique<CAutoCode_User>();
        m_pWindow = std::make_unique<CTestWindow>(m_app.Path(), m_commands);
        m_pWindow->m_pRecords = m_pRecords.get();
        static std::uint32_t s_nextUser = 7000;
        m_nOwner = ++s_nextUser;
        m_pWindow->m_nUserId = m_nOwner;
        // The import dialog is confirmed with the delimiter it offers, unless a test answers it.
        m_pImportDialog = std::make_unique<CWindowScript<CCsvImportFLTK>>([this](CCsvImportFLTK& dialog) {
            m_vOfferedDelimiters.push_back(dialog.Delimiter());
            dialog.ImportButton()->do_callback();
        });
        Fl::check();
    }

    void TearDown() override {
        m_pImportDialog.reset();
        m_pWindow.reset();
        Fl::check();
    }

    AddressRecord Contact(const std::string& first, const std::string& city, std::uint32_t owner) {
        AddressRecord r;
        r.CLSID = CPlatformGuid::NewGuidText();
        r.user_id = owner;
        r.firstName = first;
        r.city = city;
        r.email = first + "@example.org";
        r.birthday = "1990-07-14 08:30:00";
        std::string message;
        EXPECT_TRUE(m_pRecords->InsertRecord(r, &message)) << message;
        return r;
    }

    RecordMap RecordsOf(std::uint32_t owner) {
        RecordMap found;
        EXPECT_TRUE(m_pRecords->FindRecords("user_id", std::to_string(owner), "=", &found));
        return found;
    }

    std::int32_t CountRows(const std::string& table) {
        return m_pRecords->GetRowCount("SELECT COUNT(*) as total FROM " + CMySQLUtil::QuoteIdentifier(table));
    }

    // Waits (running the loop) until the table holds `rows` rows or 10 s have passed.
    std::int32_t WaitForRows(const std::string& table, std::int32_t rows) {
        std::int32_t n = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((n = CountRows(table)) != rows && std::chrono::steady_clock::now() < end) Fl::wait(0.05);
        return n;
    }

    CTestAppFolder m_app;
    CScriptedGuiServices m_gui;
    CCsvCommands m_commands;
    std::unique_ptr<CAutoCode_User> m_pRecords;
    std::unique_ptr<CTestWindow> m_pWindow;
    std::unique_ptr<CWindowScript<CCsvImportFLTK>> m_pImportDialog;
    std::vector<std::string> m_vOfferedDelimiters;  // what the import dialogs offered first
    std::uint32_t m_nOwner = 0;
};

}  // namespace csvtest

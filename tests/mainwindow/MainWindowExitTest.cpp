// Closing the program while an import runs, by the ways that do not pass the Exit button: the
// title bar (the window's callback, as the application sets it) and Escape while browsing.
// Each asks first whether to stop the import; "No" keeps the program and the import running;
// "Yes" stops the import after the row in flight, then the exit question comes. Real windows
// under Xvfb, against the real gateway.
#include "MainWindowTestSupport.h"

#include "../../exchange/CCsvCommands.h"
#include "../../exchange/CCsvImportFLTK.h"
#include "../../dbremote/CMySQLUtil.h"
#include "../../foundation/CAppFolder.h"
#include "../../platform/gui/CExitConfirmation.h"
#include "../../platform/gui/CGuiServices.h"
#include "../../platform/gui/CProcessControl.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace {

// The end of the process, as the program asks for it: noted, with what `m_fnProbe` finds at
// that moment; the test goes on.
class CExitProbe : public CProcessControl {
public:
    void ExitNow(int exitCode) override
    {
        m_vExitCodes.push_back(exitCode);
        if (m_fnProbe)
            m_fnProbe();
    }
    std::vector<int> m_vExitCodes;
    std::function<void()> m_fnProbe;
};

// Notes, for each question with No as its default, whether an import was running when it
// was asked.
class CQuestionProbe : public CScriptedModalDialogs {
public:
    explicit CQuestionProbe(const Cquorvendal_addressbook_GUI& window) : m_window(window) {}
    bool AskDefaultNo(const std::string& text) override
    {
        m_vAsked.emplace_back(text, m_window.IsImportRunning());
        return CScriptedModalDialogs::AskDefaultNo(text);
    }
    std::vector<std::pair<std::string, bool>> m_vAsked;

private:
    const Cquorvendal_addressbook_GUI& m_window;
};

// Runs `m_fnTick` every 10 ms from the event loop while it lives.
class CTicker {
public:
    explicit CTicker(std::function<void()> tick) : m_fnTick(std::move(tick)) { Fl::add_timeout(0.01, Run, this); }
    ~CTicker() { Fl::remove_timeout(Run, this); }
    CTicker(const CTicker&) = delete;
    CTicker& operator=(const CTicker&) = delete;

private:
    static void Run(void* data)
    {
        Fl::repeat_timeout(0.01, Run, data);
        static_cast<CTicker*>(data)->m_fnTick();
    }
    std::function<void()> m_fnTick;
};

}  // namespace

TEST_F(MainWindowTest, ClosingDuringAnImportAsksToStopItFirst)
{
    struct Row {
        const char* label;
        bool bulk;        // a bulk CSV upload into a table of its own; else a vCard import
        bool titleBar;    // closed from the title bar; else with Escape
        bool leave;       // the answer to the exit question once the import is stopped
    };
    const Row rows[] = {
        {"a vCard import, closed from the title bar, then staying", false, true, false},
        {"a bulk upload, closed with Escape, then leaving", true, false, true},
    };
    auto window = MakeWindow();
    ASSERT_TRUE(window->RecordLayer());
    window->callback(CExitConfirmation::WindowCallback);  // as the application sets it
    CExitProbe process;
    CQuestionProbe dialogs(*window);
    CGuiServices::InstallForTest(&dialogs, nullptr, nullptr, nullptr, &process);
    // The fixture's forms again when the test ends, however it ends.
    struct CRestore {
        CScriptedGuiServices* gui;
        ~CRestore() { CGuiServices::InstallForTest(&gui->m_dialogs, nullptr, nullptr, nullptr, &gui->m_process); }
    } restore{m_pGui.get()};
    CAutoCode_User layer;

    for (const Row& row : rows) {
        const std::string table = "Exit Guard " + std::to_string(m_nUserId);
        const std::string path = *m_pFolder / (row.bulk ? table + ".csv" : std::string("long.vcf"));
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            if (row.bulk) {
                out << "Name\n";
                for (int i = 1; i <= 6000; ++i)
                    out << "row" << i << "\n";
            } else {
                // Cards go out fifty to a statement: enough of them to be still running twice.
                for (int i = 0; i < 60000; ++i)
                    out << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Exit;E" << i << ";;;\r\nEND:VCARD\r\n";
            }
        }
        // What the import has written so far.
        auto written = [&]() -> std::int64_t {
            if (row.bulk)
                return layer.GetRowCount("SELECT COUNT(*) as total FROM " + CMySQLUtil::QuoteIdentifier(table));
            return static_cast<std::int64_t>(RecordsOfUser().size());
        };
        auto close = [&] {
            if (row.titleBar)
                window->do_callback();
            else
                PressKey(*window, FL_Escape, "\033");
        };
        const std::string progress = row.bulk ? "Uploading(" : "Importing card ";

        process.m_vExitCodes.clear();
        bool runningAtExit = true;
        std::int64_t writtenAtExit = -1;
        process.m_fnProbe = [&] {
            runningAtExit = window->IsImportRunning();
            writtenAtExit = written();
        };
        dialogs.m_vAsked.clear();
        int step = 0;
        auto lastStep = std::chrono::steady_clock::now();
        bool keptAfterNo = false;
        std::int64_t writtenAtStop = -1;
        CTicker ticker([&] {
            // The delimiter dialog of the CSV import is confirmed as offered.
            for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
                if (auto* dialog = dynamic_cast<CCsvImportFLTK*>(w); dialog && dialog->shown()) {
                    dialog->ImportButton()->do_callback();
                    return;
                }
            }
            // Closed once the progress shows, and again a little later.
            const std::string status = window->StatusField()->value();
            const auto now = std::chrono::steady_clock::now();
            const bool soon = step == 1 && now - lastStep < std::chrono::milliseconds(200);
            if (step > 1 || soon || status.rfind(progress, 0) != 0)
                return;
            // Counted before closing: the close runs event loops in which this ticks again.
            lastStep = now;
            if (step++ == 0) {
                dialogs.AnswerNext(false);  // do not stop it
                close();
                keptAfterNo = window->IsImportRunning() && window->shown() && process.m_vExitCodes.empty();
            } else {
                dialogs.AnswerNext(true);  // stop it
                dialogs.AnswerNext(row.leave);
                close();
                writtenAtStop = written();
            }
        });
        m_pGui->m_fileChooser.PickNext(path);
        if (row.bulk)
            dialogs.AnswerNext(true);  // into a table of its own
        window->ImportButton()->do_callback();  // returns once the import has ended
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        ASSERT_EQ(step, 2) << row.label << ": the import ended before it was closed twice";
        EXPECT_TRUE(keptAfterNo) << row.label;
        // Asked while it ran, twice; the exit question only once it had ended. A CSV file is
        // first asked about (before the import runs) whether it goes into a table of its own.
        std::vector<std::pair<std::string, bool>> expected = {{CCsvCommands::kStopQuestion, true},
                                                              {CCsvCommands::kStopQuestion, true},
                                                              {CExitConfirmation::kQuestion, false}};
        if (row.bulk)
            expected.insert(expected.begin(), {std::string(CCsvCommands::kImportTableQuestion) + "\n" +
                                                   CCsvCommands::kImportTableHint,
                                               false});
        EXPECT_EQ(dialogs.m_vAsked, expected) << row.label;
        EXPECT_FALSE(window->IsImportRunning()) << row.label;
        const std::int64_t total = row.bulk ? 6000 : 60000;
        EXPECT_GT(writtenAtStop, 0) << row.label;
        EXPECT_LT(writtenAtStop, total) << row.label;
        EXPECT_EQ(written(), writtenAtStop) << row.label << ": nothing is written after the stop";
        if (row.leave) {
            EXPECT_EQ(process.m_vExitCodes, std::vector<int>{0}) << row.label;
            EXPECT_FALSE(runningAtExit) << row.label;
            EXPECT_EQ(writtenAtExit, writtenAtStop) << row.label;
        } else {
            EXPECT_TRUE(process.m_vExitCodes.empty()) << row.label;
            EXPECT_TRUE(window->shown()) << row.label;
            EXPECT_EQ(std::string(window->StatusField()->value()).rfind("Import stopped: ", 0), 0u) << row.label;
        }
        process.m_fnProbe = nullptr;
    }
}

// The toolkit's wait pump with real windows under the private X server and a real HTTP
// server: while an exchange or a download waits on the GUI thread, windows redraw and
// timers run, user input is dropped, a second command started meanwhile sends nothing,
// and a modal box opened during the wait still takes its input.
#include "../../platform/CWaitPump.h"
#include "../../platform/gui/CFltkWaitPump.h"
#include "../../transport/CCurl_Util.h"
#include "../transport/CTestHttpServer.h"

#include "CTestAppFolder.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::int32_t kWait = 50;  // 5 s for the caller

// A box that counts how often it is drawn.
class CDrawCounter : public Fl_Box {
public:
    CDrawCounter(int x, int y, int w, int h) : Fl_Box(FL_FLAT_BOX, x, y, w, h, nullptr) {}
    void draw() override
    {
        ++m_nDraws;
        Fl_Box::draw();
    }
    int m_nDraws = 0;
};

// A pump that also counts the waits it was asked to begin.
class CCountingPump : public CFltkWaitPump {
public:
    void Begin() override
    {
        ++m_nBegun;
        CFltkWaitPump::Begin();
    }
    int m_nBegun = 0;
};

// Runs `step` once from the event loop after `seconds`.
void After(double seconds, std::function<void()> step)
{
    auto* owned = new std::function<void()>(std::move(step));
    Fl::add_timeout(seconds, [](void* data) {
        auto* fn = static_cast<std::function<void()>*>(data);
        (*fn)();
        delete fn;
    }, owned);
}

// A click of the left button in the middle of `widget`, delivered the way the toolkit
// delivers the X server's events.
void Click(Fl_Widget* widget)
{
    Fl_Window* window = widget->window();
    Fl::e_x = widget->x() + widget->w() / 2;
    Fl::e_y = widget->y() + widget->h() / 2;
    Fl::e_x_root = window->x_root() + Fl::e_x;
    Fl::e_y_root = window->y_root() + Fl::e_y;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    Fl::handle(FL_PUSH, window);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, window);
}

// A key with its text sent to the window that has the focus. The toolkit may change the
// event text in place (it tries the other letter case for shortcuts), so it gets a copy.
void Type(Fl_Window* window, const char* text)
{
    static char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%s", text);
    Fl::e_keysym = static_cast<unsigned char>(text[0]);
    Fl::e_text = buffer;
    Fl::e_length = static_cast<int>(std::strlen(buffer));
    Fl::e_state = 0;
    Fl::handle(FL_KEYDOWN, window);
}

class WaitPumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.Server().Post("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req.body);
            m_server.Hold(std::chrono::milliseconds(700));
            res.set_content("{\"AUTOCODE\":\"" + req.body + "\"}", "application/json");
        });
        m_server.Server().Post("/fast", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req.body);
            res.set_content("{\"AUTOCODE\":\"" + req.body + "\"}", "application/json");
        });
        m_server.Server().Get("/slowfile", [this](const httplib::Request&, httplib::Response& res) {
            m_server.Hold(std::chrono::milliseconds(700));
            res.set_content("file", "text/plain");
        });
        m_server.Start();
        m_app.WriteClientConfig(m_server.BaseUrl());
        m_curl = std::make_unique<CCurl_Util>();

        m_window = new Fl_Window(300, 200, "wait");
        m_counter = new CDrawCounter(10, 10, 80, 30);
        m_send = new Fl_Button(10, 60, 100, 30, "Send");
        m_send->callback([](Fl_Widget*, void* self) { static_cast<WaitPumpTest*>(self)->Send(); }, this);
        m_input = new Fl_Input(10, 120, 200, 30);
        m_window->end();
        m_window->show();
        Fl::focus(m_input);
        for (int i = 0; i < 20 && !m_window->visible(); ++i)
            Fl::wait(0.05);
        CWaitPump::Install(&m_pump);
    }
    void TearDown() override
    {
        CWaitPump::Install(nullptr);
        delete m_window;
        Fl::check();
    }

    void Record(const std::string& body)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back(body);
    }
    std::vector<std::string> Seen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    // The button's command: one exchange.
    void Send()
    {
        std::string out;
        m_sendResults.push_back(m_curl->HttpPutGet(kWait, false, out, m_server.Url("/fast"), "second") ? out
                                                                                                          : "failed: " + out);
    }

    CTestAppFolder m_app;
    CTestHttpServer m_server;
    std::unique_ptr<CCurl_Util> m_curl;
    CCountingPump m_pump;
    Fl_Window* m_window = nullptr;
    CDrawCounter* m_counter = nullptr;
    Fl_Button* m_send = nullptr;
    Fl_Input* m_input = nullptr;
    std::mutex m_mutex;
    std::vector<std::string> m_seen;
    std::vector<std::string> m_sendResults;
};

}  // namespace

TEST_F(WaitPumpTest, WindowsRedrawAndTimersRunWhileAnExchangeOrADownloadWaits)
{
    struct Row {
        const char* label;
        std::function<bool()> wait;
    };
    const std::vector<Row> rows = {
        {"exchange",
         [this] {
             std::string out;
             return m_curl->HttpPutGet(kWait, false, out, m_server.Url("/slow"), "first") &&
                    out == "{\"AUTOCODE\":\"first\"}";
         }},
        {"download",
         [this] {
             std::string status;
             return m_curl->HttpFileDownLoad(status, m_server.BaseUrl() + "/slowfile", m_app / "file.txt");
         }},
    };
    struct Ticker {
        int ticks = 0;
        bool waitingSeen = false;
        CCountingPump* pump;
        CDrawCounter* counter;
        static void Tick(void* data)
        {
            auto* self = static_cast<Ticker*>(data);
            ++self->ticks;
            self->waitingSeen = self->waitingSeen || self->pump->IsWaiting();
            self->counter->redraw();
            Fl::repeat_timeout(0.05, &Ticker::Tick, data);
        }
    };
    for (const Row& row : rows) {
        Ticker ticker{0, false, &m_pump, m_counter};
        Fl::add_timeout(0.05, &Ticker::Tick, &ticker);
        const int drawsBefore = m_counter->m_nDraws;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(row.wait()) << row.label;
        Fl::remove_timeout(&Ticker::Tick, &ticker);
        EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.65) << row.label;
        // About 14 ticks in 0.7 s; a blocked thread would have run none.
        EXPECT_GE(ticker.ticks, 5) << row.label;
        EXPECT_GE(m_counter->m_nDraws - drawsBefore, 5) << row.label;
        EXPECT_TRUE(ticker.waitingSeen) << row.label;
        EXPECT_FALSE(m_pump.IsWaiting()) << row.label;
    }
}

TEST_F(WaitPumpTest, NoSecondCommandStartsWhileOneWaitsAndInputComesBackAfterwards)
{
    std::string downloadStatus;
    bool downloaded = true;
    After(0.15, [&] {
        // From a timer: the button pressed again, a download, a click and a key.
        m_send->do_callback();
        downloaded = m_curl->HttpFileDownLoad(downloadStatus, m_server.BaseUrl() + "/slowfile", m_app / "f.txt");
        Click(m_send);
        Type(m_window, "x");
    });
    std::string out;
    EXPECT_TRUE(m_curl->HttpPutGet(kWait, false, out, m_server.Url("/slow"), "first"));
    EXPECT_EQ(out, "{\"AUTOCODE\":\"first\"}");
    // The pressed button ran and was refused; the click and the key never reached a widget.
    EXPECT_EQ(m_sendResults, std::vector<std::string>{std::string("failed: ") + CCurl_Util::kBusyText});
    EXPECT_FALSE(downloaded);
    EXPECT_EQ(downloadStatus, CCurl_Util::kBusyText);
    EXPECT_STREQ(m_input->value(), "");
    EXPECT_EQ(Seen(), std::vector<std::string>{"first"});

    // Once the wait is over, the same click and key work.
    m_sendResults.clear();
    Click(m_send);
    EXPECT_EQ(m_sendResults, std::vector<std::string>{"{\"AUTOCODE\":\"second\"}"});
    Fl::focus(m_input);
    Type(m_window, "x");
    EXPECT_STREQ(m_input->value(), "x");
    EXPECT_EQ(Seen(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(WaitPumpTest, AModalBoxOpenedDuringTheWaitTakesItsInput)
{
    bool clicked = false;
    After(0.15, [&] {
        Fl_Window box(200, 100, "notice");
        Fl_Button close(50, 30, 100, 30, "Close");
        close.callback([](Fl_Widget* w, void* flag) {
            *static_cast<bool*>(flag) = true;
            w->window()->hide();
        }, &clicked);
        box.end();
        box.set_modal();
        box.show();
        Click(&close);
        // A box that stayed open would run its own loop until the test's timeout.
        EXPECT_FALSE(box.shown());
    });
    std::string out;
    EXPECT_TRUE(m_curl->HttpPutGet(kWait, false, out, m_server.Url("/slow"), "first"));
    EXPECT_TRUE(clicked);
}

TEST_F(WaitPumpTest, OtherThreadsWaitWithoutThePump)
{
    std::string out;
    bool answered = false;
    std::thread other([&] { answered = m_curl->HttpPutGet(kWait, false, out, m_server.Url("/slow"), "other"); });
    other.join();
    EXPECT_TRUE(answered) << out;
    EXPECT_EQ(m_pump.m_nBegun, 0);
    // On the GUI thread the same slow exchange begins one pumped wait.
    EXPECT_TRUE(m_curl->HttpPutGet(kWait, false, out, m_server.Url("/slow"), "mine"));
    EXPECT_EQ(m_pump.m_nBegun, 1);
}

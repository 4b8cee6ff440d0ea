// A scripted stand-in for the gateway, for the cases the real one cannot produce
// (malformed or missing answers, slow answers, a page that fails). An HTTP server on
// 127.0.0.1 and a free port records every posted command (kind and statement, entities
// resolved, and the body's bytes as they arrived) and answers with what the test's handler returns. Stopped and joined by the
// destructor. The handler runs on the server's threads.
#pragma once

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CFakeGateway {
public:
    struct Command {
        std::string m_strKind;
        std::string m_strSql;
        std::string m_strBody;  // the request body as it arrived, before any decoding
    };
    struct Answer {
        int m_nStatus = 200;
        std::string m_strBody;
        std::string m_strType = "application/json";
    };
    using Handler = std::function<Answer(const Command&)>;

    explicit CFakeGateway(Handler handler) : m_handler(std::move(handler)) {
        m_server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Command command{Element(request.body, "m_strFindType"), Element(request.body, "m_strFindSqlQuery"),
                            request.body};
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_commands.push_back(command);
            }
            Answer answer = m_handler(command);
            response.status = answer.m_nStatus;
            response.set_content(answer.m_strBody, answer.m_strType.c_str());
        });
        m_nPort = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~CFakeGateway() {
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    CFakeGateway(const CFakeGateway&) = delete;
    CFakeGateway& operator=(const CFakeGateway&) = delete;

    int Port() const { return m_nPort; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }
    std::vector<Command> Commands() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }
    // The statements of one kind, in arrival order.
    std::vector<std::string> Statements(const std::string& kind) {
        std::vector<std::string> out;
        for (const Command& c : Commands()) {
            if (c.m_strKind == kind) out.push_back(c.m_strSql);
        }
        return out;
    }

    static Answer Json(const std::string& body) { return Answer{200, body, "application/json"}; }

private:
    // The text of <name>...</name> with the five entities resolved.
    static std::string Element(const std::string& body, const std::string& name) {
        const std::string open = "<" + name + ">";
        auto begin = body.find(open);
        if (begin == std::string::npos) return std::string();
        begin += open.size();
        auto end = body.find("</" + name + ">", begin);
        if (end == std::string::npos) return std::string();
        std::string raw = body.substr(begin, end - begin);
        std::string out;
        static const std::pair<const char*, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (std::size_t i = 0; i < raw.size();) {
            bool matched = false;
            for (const auto& e : kEntities) {
                std::string entity = e.first;
                if (raw.compare(i, entity.size(), entity) == 0) {
                    out += e.second;
                    i += entity.size();
                    matched = true;
                    break;
                }
            }
            if (!matched) out += raw[i++];
        }
        return out;
    }

    Handler m_handler;
    httplib::Server m_server;
    int m_nPort = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Command> m_commands;
};

// An HTTP server inside a test: cpp-httplib on 127.0.0.1 and a free port, served from a
// thread of its own. Register handlers through Server() before Start(); the destructor
// releases held handlers, stops the server and joins its thread. Handlers that must stay
// busy (a slow server) call Hold(), which returns when the test releases them or the
// server shuts down, so teardown never waits for a sleeping handler.
#pragma once

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

class CTestHttpServer {
public:
    CTestHttpServer() : m_server(std::make_unique<httplib::Server>()) {}
    // An HTTPS server with this certificate and key (PEM files).
    CTestHttpServer(const std::string& certFile, const std::string& keyFile)
        : m_server(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str()))
    {
        m_strScheme = "https://";
    }
    ~CTestHttpServer() { Stop(); }
    CTestHttpServer(const CTestHttpServer&) = delete;
    CTestHttpServer& operator=(const CTestHttpServer&) = delete;

    httplib::Server& Server() { return *m_server; }

    void Start()
    {
        m_nPort = m_server->bind_to_any_port("127.0.0.1");
        if (m_nPort <= 0)
            throw std::runtime_error("cannot bind a test server on 127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_server->is_running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void Stop()
    {
        Release();
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }

    int Port() const { return m_nPort; }
    std::string BaseUrl() const { return m_strScheme + "127.0.0.1:" + std::to_string(m_nPort); }
    std::string Url(const std::string& path) const { return BaseUrl() + path; }

    // Blocks the calling handler until Release() or `limit`; true when released.
    bool Hold(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, limit, [this] { return m_bReleased; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bReleased = true;
        m_cv.notify_all();
    }

    // A port on 127.0.0.1 that nothing listens on (bound once, then closed).
    static int UnusedPort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            if (fd >= 0)
                ::close(fd);
            throw std::runtime_error("cannot find an unused port");
        }
        ::close(fd);
        return ntohs(addr.sin_port);
    }

    // Threads of this process right now.
    static int ThreadCount()
    {
        int n = 0;
        if (DIR* dir = ::opendir("/proc/self/task")) {
            while (dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.')
                    ++n;
            ::closedir(dir);
        }
        return n;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::string m_strScheme = "http://";
    std::thread m_thread;
    int m_nPort = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bReleased = false;
};

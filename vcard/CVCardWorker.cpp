#include "CVCardWorker.h"

#include <system_error>

CVCardWorker::~CVCardWorker() {
    RequestStop();
    Join();
}

bool CVCardWorker::Start(std::function<void()> body) {
    if (m_bRunning.load()) return false;
    Join();
    m_status.Clear();
    m_bStopRequested = false;
    m_bRunning = true;
    try {
        m_thread = std::thread([this, body = std::move(body)] {
            body();
            m_bRunning = false;
        });
    } catch (const std::system_error&) {
        m_bRunning = false;
        return false;
    }
    return true;
}

bool CVCardWorker::NextStatus(std::string& out) {
    // The flag is read before the queue: a body that ended has queued all it will.
    const bool running = m_bRunning.load();
    if (m_status.Count() > 0) {
        out = m_status.Take();
        return true;
    }
    if (!running) return false;
    out.clear();
    return true;
}

void CVCardWorker::Join() {
    if (m_thread.joinable()) m_thread.join();
}

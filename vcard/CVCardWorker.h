// The worker thread of a long vCard import or export: it runs one body, which reports
// progress texts through a locked queue and looks at the stop request before each card.
// The GUI thread polls NextStatus while the body runs and may ask it to stop; the stop takes
// effect before the next card, so the card in flight completes.
// Threads: Start, RequestStop, NextStatus and Join from the owner's thread; Post and
// StopRequested from the body. Ownership: the owner must call Join (its destructor does it
// for an owner that forgets) before anything the body uses goes away.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "../transport/CCurl_Util.h"

class CVCardWorker {
public:
    CVCardWorker() = default;
    ~CVCardWorker();
    CVCardWorker(const CVCardWorker&) = delete;
    CVCardWorker& operator=(const CVCardWorker&) = delete;

    // Starts `body` on a new thread. False when a body still runs or the thread could not
    // be started. Texts an earlier run left are dropped.
    bool Start(std::function<void()> body);
    // Asks the body to stop before its next card.
    void RequestStop() { m_bStopRequested = true; }
    bool StopRequested() const { return m_bStopRequested.load(); }
    // True from Start until the body has returned.
    bool IsRunning() const { return m_bRunning.load(); }
    // Queues a progress text (from the body).
    void Post(const std::string& text) { m_status.Push(text); }
    // True while the body runs or texts are left: `out` then gets the oldest text, or is
    // emptied when none is queued yet. False once the body has ended and every text was
    // handed out (`out` unchanged).
    bool NextStatus(std::string& out);
    // Waits for the body to end.
    void Join();

private:
    std::thread m_thread;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStopRequested{false};
    LockedQueue<std::string> m_status;
};

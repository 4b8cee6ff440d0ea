// A manual-reset event: once Set it stays signalled, waking every waiter, until Reset.
// Thread-safe.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CManualResetEvent {
public:
    explicit CManualResetEvent(bool initiallySignalled = false) : m_signalled(initiallySignalled) {}
    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until signalled. True when signalled, false when `milliseconds` passed first.
    bool Wait(std::int64_t milliseconds);
    void WaitForever();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled;
};

#include "CManualResetEvent.h"

#include <chrono>

namespace {
constexpr std::int64_t kLongestTimedWait = 100LL * 365 * 24 * 3600 * 1000;
}

void CManualResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    m_cv.notify_all();
}

void CManualResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}

bool CManualResetEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_signalled;
}

bool CManualResetEvent::Wait(std::int64_t milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (milliseconds <= 0)
        return m_signalled;
    // Waits beyond a few years would overflow the clock arithmetic; treat them as forever.
    if (milliseconds > kLongestTimedWait) {
        m_cv.wait(lock, [this] { return m_signalled; });
        return true;
    }
    // steady_clock: a wall-clock change must not stretch or cut the wait.
    return m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_signalled; });
}

void CManualResetEvent::WaitForever()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_signalled; });
}

#include "CWorkerPool.h"

CWorkerPool::CWorkerPool(int nThreads) : m_nThreads(nThreads < 1 ? 1 : nThreads) {}

CWorkerPool::~CWorkerPool() { Stop(); }

void CWorkerPool::Start() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bStarted) return;
  m_bStarted = true;
  m_bStopping = false;
  for (int i = 0; i < m_nThreads; ++i) {
    ++m_nAlive;
    m_vecThreads.emplace_back([this] {
      Work();
      std::lock_guard<std::mutex> lockEnded(m_mutex);
      --m_nAlive;
      m_cvEnded.notify_all();
    });
  }
}

void CWorkerPool::Stop() { StopWithin(std::chrono::steady_clock::time_point::max()); }

bool CWorkerPool::StopWithin(std::chrono::steady_clock::time_point tpDeadline) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_bStopping) {
      m_bStopping = true;
      for (CSleeper* pSleeper : m_vecSleepers) {
        pSleeper->m_bWoken = true;
        pSleeper->m_cv.notify_one();
      }
      m_vecSleepers.clear();
    }
    const auto fnEnded = [this] { return m_nAlive == 0; };
    if (tpDeadline == std::chrono::steady_clock::time_point::max()) m_cvEnded.wait(lock, fnEnded);
    else if (!m_cvEnded.wait_until(lock, tpDeadline, fnEnded)) return false;
  }
  for (std::thread& thread : m_vecThreads) thread.join();
  m_vecThreads.clear();
  std::deque<std::function<void()>> dropped;
  std::lock_guard<std::mutex> lock(m_mutex);
  dropped.swap(m_queue);
  return true;
}

void CWorkerPool::Submit(std::function<void()> fnJob) {
  CSleeper* pSleeper = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bStopping && m_vecThreads.empty()) return;
    if (m_vecSleepers.empty()) {
      m_queue.push_back(std::move(fnJob));
      return;
    }
    pSleeper = m_vecSleepers.back();
    m_vecSleepers.pop_back();
    pSleeper->m_fnJob = std::move(fnJob);
    pSleeper->m_bWoken = true;
  }
  // Woken after the lock is given up, so that the thread does not wake into a held lock.
  // The sleeper lives as long as its thread; a late wake-up is only a spurious one.
  pSleeper->m_cv.notify_one();
}

std::size_t CWorkerPool::Waiting() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_queue.size();
}

bool CWorkerPool::TakeQueued(std::function<void()>& fnJob) {
  if (m_queue.empty()) return false;
  fnJob = std::move(m_queue.front());
  m_queue.pop_front();
  return true;
}

void CWorkerPool::Work() {
  CSleeper sleeper;
  for (;;) {
    std::function<void()> fnJob;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (!TakeQueued(fnJob)) {
        if (m_bStopping) return;  // and every job given before is done
        sleeper.m_bWoken = false;
        m_vecSleepers.push_back(&sleeper);
        sleeper.m_cv.wait(lock, [&sleeper] { return sleeper.m_bWoken; });
        fnJob = std::move(sleeper.m_fnJob);
        sleeper.m_fnJob = nullptr;
        if (!fnJob) continue;  // woken by Stop: drain the queue, then end
      }
    }
    fnJob();
  }
}

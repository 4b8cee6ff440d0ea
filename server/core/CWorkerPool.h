// A fixed number of threads taking jobs from one queue in the order they were given, so
// requests of different connections get their turns first come, first served. The gateway
// runs here what would block an I/O thread: a command that needs a blocking database call
// (with the session lent to it), a file read, the health check. A thread that opens a
// database connection of its own (CDbEngine::ThreadConnection) keeps it for its whole life
// and closes it when it ends.
// A job goes to the thread that became idle last: its caches and connection are warm, and
// under light load the same few threads do all the work.
// Submit is safe from any thread; Start and Stop are called by the owner's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CWorkerPool {
public:
  explicit CWorkerPool(int nThreads);
  ~CWorkerPool();
  CWorkerPool(const CWorkerPool&) = delete;
  CWorkerPool& operator=(const CWorkerPool&) = delete;

  // Starts the threads (once).
  void Start();

  // Lets the threads finish every job already given, then joins them. Jobs submitted later
  // are dropped (destroyed without running).
  void Stop();
  // The same, waiting for the threads only until tpDeadline. True when all of them ended;
  // false when some are still in a job (a call to a stalled database, say): they are left
  // running, and the process must then end without destroying the pool.
  bool StopWithin(std::chrono::steady_clock::time_point tpDeadline);

  // Queues a job; never blocks on the jobs in flight.
  void Submit(std::function<void()> fnJob);

  // Jobs waiting for a thread (for figures and tests).
  std::size_t Waiting() const;

private:
  // One sleeping thread: Submit hands it its job directly.
  struct CSleeper {
    std::condition_variable m_cv;
    std::function<void()> m_fnJob;
    bool m_bWoken = false;
  };

  void Work();
  bool TakeQueued(std::function<void()>& fnJob);

  const int m_nThreads;
  mutable std::mutex m_mutex;
  std::deque<std::function<void()>> m_queue;
  std::vector<CSleeper*> m_vecSleepers;  // the last one fell asleep last
  bool m_bStopping = false;
  bool m_bStarted = false;
  int m_nAlive = 0;                    // threads that have not ended
  std::condition_variable m_cvEnded;   // a thread ended
  std::vector<std::thread> m_vecThreads;
};

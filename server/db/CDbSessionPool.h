// The gateway's database sessions (--threads of them, spread over the I/O loops) and the
// requests that wait for one. A request takes a free session of its own loop, else a free
// one of another loop (its statement then runs on that loop), else it waits, first come,
// first served, for the next session that comes free on any loop; so at most that many
// statements run at once and every waiting request gets its turn.
// Run and Release are called on loop threads; the jobs run on the session's loop. Created
// before the loops start and destroyed after they have stopped.
#pragma once

#include "CDbSession.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CIoLoop;
struct CDbSettings;

class CDbSessionPool {
public:
  // Runs on the loop of the session it is given, which it must Release when done with it.
  using FnJob = std::function<void(CDbSession&)>;

  CDbSessionPool(const CDbSettings& settings, const std::vector<CIoLoop*>& vecLoops, int nSessions);
  ~CDbSessionPool();
  CDbSessionPool(const CDbSessionPool&) = delete;
  CDbSessionPool& operator=(const CDbSessionPool&) = delete;

  // Gives fnJob a session: at once on this loop when it has a free one, else on the loop of
  // another free one, else once one comes free. On loop's thread.
  void Run(CIoLoop& loop, FnJob fnJob);

  // The job is done with the session: the longest waiting job gets it, else it is free. On
  // the session's loop thread.
  void Release(CDbSession& session);

  // Sessions (for figures and tests): those free, and the jobs waiting for one.
  std::size_t Free() const;
  std::size_t Waiting() const;

private:
  struct CLoopSessions {
    CIoLoop* m_pLoop = nullptr;
    std::vector<std::unique_ptr<CDbSession>> m_vecSessions;
    std::vector<CDbSession*> m_vecFree;  // the last one came free last (its caches are warm)
  };

  CLoopSessions& SessionsOf(CIoLoop& loop);

  std::vector<CLoopSessions> m_vecLoops;
  mutable std::mutex m_mutex;  // the free lists and the waiting jobs
  std::deque<FnJob> m_queue;
  std::size_t m_nFree = 0;
};

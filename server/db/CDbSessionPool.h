// The gateway's database sessions (--threads of them, spread over the I/O loops) and the
// requests that wait for one. A request takes a free session of its own loop, else a free
// one of another loop (its statement then runs on that loop), else it waits, first come,
// first served, for the next session that comes free on any loop; so at most that many
// statements run at once and every waiting request gets its turn. One client address runs
// at most nPeerSessions statements at once (--peer-sessions): its further requests wait
// while those of other clients are served, so a client cannot take every session.
// Run and Release are called on loop threads; the jobs run on the session's loop. Created
// before the loops start and destroyed after they have stopped.
#pragma once

#include "../core/CPeerTable.h"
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

  // nPeerSessions: statements one client address may run at once; 0: no bound.
  CDbSessionPool(const CDbSettings& settings, const std::vector<CIoLoop*>& vecLoops, int nSessions,
                 int nPeerSessions = 0);
  ~CDbSessionPool();
  CDbSessionPool(const CDbSessionPool&) = delete;
  CDbSessionPool& operator=(const CDbSessionPool&) = delete;

  // Gives fnJob a session: at once on this loop when it has a free one, else on the loop of
  // another free one, else once one comes free (and pPeer, the job's client, may null, runs
  // fewer than its bound). On loop's thread.
  void Run(CIoLoop& loop, std::shared_ptr<CPeerTable::CPeer> pPeer, FnJob fnJob);
  void Run(CIoLoop& loop, FnJob fnJob) { Run(loop, nullptr, std::move(fnJob)); }

  // The job is done with the session: the longest waiting job whose client is within its
  // bound gets it, else it is free. On the session's loop thread.
  void Release(CDbSession& session);

  // Sessions (for figures and tests): those free, and the jobs waiting for one.
  std::size_t Free() const;
  std::size_t Waiting() const;

private:
  struct CLoopSessions {
    CIoLoop* m_pLoop = nullptr;
    std::vector<std::unique_ptr<CDbSession>> m_vecSessions;
    std::vector<CDbSession*> m_vecFree;  // the last one came free last (its caches are warm)
    std::vector<std::shared_ptr<CPeerTable::CPeer>> m_vecHolders;  // by session, while one runs a job
  };
  struct CWaiting {
    FnJob m_fnJob;
    std::shared_ptr<CPeerTable::CPeer> m_pPeer;
  };

  CLoopSessions& SessionsOf(CIoLoop& loop);
  // The holder slot of a session. Under m_mutex.
  std::shared_ptr<CPeerTable::CPeer>& HolderOf(CDbSession& session);
  bool PeerFull(const std::shared_ptr<CPeerTable::CPeer>& pPeer) const;

  std::vector<CLoopSessions> m_vecLoops;
  const int m_nPeerSessions;
  mutable std::mutex m_mutex;  // the free lists, the holders, the waiting jobs, the peers' session counts
  std::deque<CWaiting> m_queue;
  std::size_t m_nFree = 0;
};

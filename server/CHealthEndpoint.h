// GET /healthz for load balancers: 200 {"status":"ok"} when a statement can run on the
// database now (on a Galera node: when the node is ready), else a 503 page. The check runs
// on a thread of its own with a connection of its own, so it never waits behind commands;
// requests that come while a check is under way take its result, so a stalled database
// server costs one check at a time, however often the balancer asks.
// Shared by all connections; the engine and the thread must outlive it.
#pragma once

#include "http/CHttpExchange.h"
#include "http/CHttpHandler.h"
#include "http/CHttpJob.h"

#include <mutex>
#include <vector>

class CDbEngine;
class CWorkerPool;

class CHealthEndpoint : public CHttpHandler {
public:
  // thread: a pool of one thread, started and stopped by the owner.
  CHealthEndpoint(CDbEngine& engine, CWorkerPool& thread);

  bool Handle(const CHttpJob& job) const override;
  // The answer to a check: 200 {"status":"ok"} when bServes, else the 503 page.
  static void Answer(CHttpExchange& exchange, bool bServes);

private:
  void Check() const;  // on the check's thread

  CDbEngine& m_engine;
  CWorkerPool& m_thread;
  mutable std::mutex m_mutex;
  mutable std::vector<CHttpJob> m_vecWaiting;
  mutable bool m_bChecking = false;
};

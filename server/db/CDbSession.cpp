#include "CDbSession.h"

#include "../core/CIoLoop.h"

#include <exception>

#include <utility>

CDbSession::CDbSession(CIoLoop& loop, const CDbSettings& settings)
    : m_loop(loop), m_descriptor(loop.Context()), m_connection(settings) {
  m_connection.SetCloseHook([this] { Release(); });
}

CDbSession::~CDbSession() {
  m_connection.Close();
  Release();
}

void CDbSession::Release() {
  // Let go of the socket without closing it: the connection closes it.
  if (m_descriptor.is_open()) {
    boost::system::error_code ec;
    m_descriptor.cancel(ec);
    m_descriptor.release();
  }
}

void CDbSession::Wait(CDbConnection::EWait eWait, std::function<void(bool)> fnReady) {
  const int nSocket = m_connection.Socket();
  boost::system::error_code ec;
  if (!m_descriptor.is_open() && nSocket >= 0) m_descriptor.assign(nSocket, ec);
  if (ec || nSocket < 0 || m_descriptor.native_handle() != nSocket) {
    Release();
    fnReady(true);
    return;
  }
  const CDbSettings& settings = m_connection.Settings();
  const int nLimitSec = eWait == CDbConnection::EWait::Write ? settings.m_nWriteTimeoutSec : settings.m_nReadTimeoutSec;
  m_waitLimit = nLimitSec > 0 ? Clock::duration(std::chrono::seconds(nLimitSec)) : Clock::duration::max();
  m_tpWaitSince = Clock::now();
  m_bWaiting = true;
  m_bAbandon = false;
  m_fnReady = std::move(fnReady);
  const auto eType = eWait == CDbConnection::EWait::Write ? boost::asio::posix::descriptor_base::wait_write
                                                          : boost::asio::posix::descriptor_base::wait_read;
  m_descriptor.async_wait(eType, [this](const boost::system::error_code& ecWait) {
    m_bWaiting = false;
    std::function<void(bool)> fnReady = std::move(m_fnReady);
    m_fnReady = nullptr;
    fnReady(m_bAbandon || ecWait);
  });
}

void CDbSession::Lend() {
  Release();
  m_bLent = true;
}

void CDbSession::Return() { m_bLent = false; }

void CDbSession::CheckDeadline(Clock::time_point tpNow) {
  if (!m_bWaiting || m_bAbandon || m_bLent) return;
  if (m_waitLimit == Clock::duration::max() || tpNow - m_tpWaitSince <= m_waitLimit) return;
  m_bAbandon = true;
  boost::system::error_code ec;
  m_descriptor.cancel(ec);
}

void CDbSession::Run(CDbAsyncStatement& statement, FnDone fnDone) {
  CDbConnection::EWait eWait = CDbConnection::EWait::Done;
  try {
    eWait = statement.Start();
  } catch (const std::exception& e) {
    m_connection.Close();
    fnDone(e.what());
    return;
  }
  Step(statement, eWait, std::move(fnDone));
}

void CDbSession::Step(CDbAsyncStatement& statement, CDbConnection::EWait eWait, FnDone fnDone) {
  if (eWait == CDbConnection::EWait::Done) {
    fnDone(nullptr);
    return;
  }
  CDbAsyncStatement* pStatement = &statement;
  Wait(eWait, [this, pStatement, fnDone = std::move(fnDone)](bool bAbandoned) mutable {
    CDbConnection::EWait eNext = CDbConnection::EWait::Done;
    try {
      if (bAbandoned) pStatement->Abandon();
      else eNext = pStatement->Continue();
    } catch (const std::exception& e) {
      // What the statement left on the connection is dropped with it.
      m_connection.Close();
      fnDone(e.what());
      return;
    }
    Step(*pStatement, eNext, std::move(fnDone));
  });
}

#include "CIoLoop.h"

#include <boost/asio/post.hpp>

#include <chrono>

namespace {
constexpr std::chrono::milliseconds kTick(250);
}

CIoLoop::CIoLoop() : m_context(1), m_timer(m_context) {}

CIoLoop::~CIoLoop() { Quit(); }

void CIoLoop::Start() {
  m_work.emplace(m_context.get_executor());
  m_timer.expires_after(kTick);
  m_timer.async_wait([this](const boost::system::error_code& ec) {
    if (!ec) Tick();
  });
  m_thread = std::thread([this] { m_context.run(); });
}

void CIoLoop::Quit() {
  if (!m_thread.joinable()) return;
  m_work.reset();
  m_context.stop();
  m_thread.join();
  m_connections.clear();
  std::vector<std::function<void()>> vecDropped;
  std::lock_guard<std::mutex> lock(m_mtxHanded);
  vecDropped.swap(m_vecHanded);
}

CIoLoop::ConnectionList::iterator CIoLoop::Add(std::shared_ptr<CConnection> pConnection) {
  return m_connections.insert(m_connections.end(), std::move(pConnection));
}

void CIoLoop::Remove(ConnectionList::iterator it) { m_connections.erase(it); }

void CIoLoop::ForEach(const std::function<void(CConnection&)>& fn) {
  for (auto it = m_connections.begin(); it != m_connections.end();) {
    // fn may close the connection, which removes it from the list: hold it meanwhile.
    std::shared_ptr<CConnection> pConnection = *it;
    ++it;
    fn(*pConnection);
  }
}

void CIoLoop::AddTickTask(std::function<void(std::chrono::steady_clock::time_point)> fnTask) {
  m_vecTickTasks.push_back(std::move(fnTask));
}

void CIoLoop::Hand(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(m_mtxHanded);
  m_vecHanded.push_back(std::move(fn));
  m_bHanded.store(true);
}

void CIoLoop::WakeForHanded() {
  boost::asio::post(m_context, [this] { TakeHanded(); });
}

void CIoLoop::TakeHanded() {
  if (!m_bHanded.load()) return;
  std::vector<std::function<void()>> vecRun;
  {
    std::lock_guard<std::mutex> lock(m_mtxHanded);
    vecRun.swap(m_vecHanded);
    m_bHanded.store(false);
  }
  for (auto& fn : vecRun) fn();
}

void CIoLoop::Tick() {
  TakeHanded();
  const auto tpNow = std::chrono::steady_clock::now();
  ForEach([tpNow](CConnection& connection) { connection.CheckDeadline(tpNow); });
  for (const auto& fnTask : m_vecTickTasks) fnTask(tpNow);
  m_timer.expires_after(kTick);
  m_timer.async_wait([this](const boost::system::error_code& ec) {
    if (!ec) Tick();
  });
}

// One thread serving connections: an Asio I/O context of its own, the list of connections it
// serves, and a tick four times a second that ends the connections whose time is up and does
// the other periodic work given to it (the deadlines of database sessions). Every
// connection lives on one loop for its whole life, so its handlers never run at once and
// need no lock. Start, Quit and AddTickTask are called by the server's thread; Add, Remove,
// ForEach and TakeHanded only on the loop's own thread; Hand on any thread.
// Hand is the quiet way back from a worker: the work waits until the loop turns anyway (the
// connection's next read, or the tick) instead of waking the loop for it.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>
#include <list>
#include <memory>
#include <optional>
#include <thread>

class CIoLoop {
public:
  // What the loop serves: a client connection, told of the tick and of the server's stop.
  class CConnection {
  public:
    virtual ~CConnection() = default;
    // Ends the connection when its current phase has run out of time.
    virtual void CheckDeadline(std::chrono::steady_clock::time_point tpNow) = 0;
    // Graceful stop: idle now, busy after the answer under way.
    virtual void BeginStop() = 0;
    // The end of a stop that took too long: closes now, cancelling the work in flight.
    virtual void ForceClose() = 0;
  };
  using ConnectionList = std::list<std::shared_ptr<CConnection>>;

  CIoLoop();
  ~CIoLoop();
  CIoLoop(const CIoLoop&) = delete;
  CIoLoop& operator=(const CIoLoop&) = delete;

  boost::asio::io_context& Context() { return m_context; }

  // Runs the context on a new thread until Quit.
  void Start();
  // Ends the context's run (handlers not yet run are dropped) and joins the thread.
  void Quit();

  // Keeps the connection alive and in the deadline checks until Remove.
  ConnectionList::iterator Add(std::shared_ptr<CConnection> pConnection);
  void Remove(ConnectionList::iterator it);
  std::size_t Count() const { return m_connections.size(); }

  // Calls fn for every connection; fn may remove the one it is given.
  void ForEach(const std::function<void(CConnection&)>& fn);

  // Adds work to every tick (after the connections' deadlines), e.g. the deadlines of the
  // database sessions the loop serves. Before Start.
  void AddTickTask(std::function<void(std::chrono::steady_clock::time_point)> fnTask);

  // Leaves fn for the loop to run at its next turn, without waking it. Any thread.
  void Hand(std::function<void()> fn);
  // Wakes the loop to run what was handed. Any thread.
  void WakeForHanded();
  // Runs what was handed, in order. On the loop's thread.
  void TakeHanded();

private:
  void Tick();

  boost::asio::io_context m_context;
  std::mutex m_mtxHanded;
  std::vector<std::function<void()>> m_vecHanded;
  std::vector<std::function<void(std::chrono::steady_clock::time_point)>> m_vecTickTasks;
  std::atomic<bool> m_bHanded{false};
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;
  boost::asio::steady_timer m_timer;
  ConnectionList m_connections;
  std::thread m_thread;
};

// The link between the HTTP side and the command side of one request: the HTTP side calls
// Cancel when the request's client has gone away; the command side registers what stops
// its work (a statement kill) with OnCancel. Each request has its own object, owned by the
// HTTP side and alive until the command returns. Thread-safe: Cancel may come from any
// thread while the command runs on its worker.
#pragma once

#include <functional>
#include <mutex>

class CRequestCancel {
public:
  // Marks the request cancelled and runs the registered action once (on the calling thread).
  void Cancel() {
    std::function<void()> fnAction;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_bCancelled) return;
      m_bCancelled = true;
      fnAction = m_fnAction;
    }
    if (fnAction) fnAction();
  }

  bool IsCancelled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bCancelled;
  }

  // Registers the action that stops the work in flight (an empty function removes it).
  // When the request is already cancelled the action runs at once on the calling thread.
  void OnCancel(std::function<void()> fnAction) {
    bool bRunNow = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_fnAction = fnAction;
      bRunNow = m_bCancelled && m_fnAction;
    }
    if (bRunNow) fnAction();
  }

private:
  mutable std::mutex m_mutex;
  bool m_bCancelled = false;
  std::function<void()> m_fnAction;
};

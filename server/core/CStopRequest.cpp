#include "CStopRequest.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

std::atomic<bool> g_bRequested{false};
std::mutex g_mutex;
std::condition_variable g_cv;

}  // namespace

void CStopRequest::Request() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_bRequested = true;
  }
  g_cv.notify_all();
}

bool CStopRequest::IsRequested() { return g_bRequested.load(); }

bool CStopRequest::SleepFor(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> lock(g_mutex);
  return g_cv.wait_for(lock, duration, [] { return g_bRequested.load(); });
}

void CStopRequest::Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_bRequested = false;
}

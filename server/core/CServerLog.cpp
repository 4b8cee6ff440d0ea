#include "CServerLog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Collected lines beyond this size wake the writer before its tick.
constexpr std::size_t kWakeWriterBytes = 64u * 1024u;

std::atomic<int> g_nLevel{static_cast<int>(CServerLog::ELevel::Info)};
FILE* g_pConsole = nullptr;

// g_mtxWrite guards the state of the writer and the collected lines; g_mtxOut the console
// stream, so that the writer writes without holding up the threads that log.
std::mutex g_mtxWrite;
std::mutex g_mtxOut;
std::condition_variable g_cvWriter;
std::thread g_writer;
bool g_bCollecting = false;
bool g_bWriterStop = false;
std::string g_strPending;
std::size_t g_nMaxPending = 0;
unsigned long long g_nDropped = 0;
std::chrono::milliseconds g_flushInterval(250);

FILE* Out() { return g_pConsole ? g_pConsole : stderr; }

const char* LevelName(CServerLog::ELevel eLevel) {
  switch (eLevel) {
    case CServerLog::ELevel::Debug: return "DEBUG";
    case CServerLog::ELevel::Info: return "INFO";
    case CServerLog::ELevel::Warning: return "WARNING";
    case CServerLog::ELevel::Error: return "ERROR";
  }
  return "INFO";
}

// Appends "2025-01-08T10:33:03.123Z LEVEL text\n"; the seconds part is formatted once a second.
void FormatLine(std::string& strOut, CServerLog::ELevel eLevel, const std::string& strText) {
  thread_local std::time_t tLast = -1;
  thread_local char szSeconds[32];
  thread_local std::size_t nSeconds = 0;
  const auto tpNow = std::chrono::system_clock::now();
  const std::time_t tNow = std::chrono::system_clock::to_time_t(tpNow);
  const int nMillis = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(tpNow.time_since_epoch()).count() % 1000);
  if (tNow != tLast) {
    std::tm tmNow{};
    gmtime_r(&tNow, &tmNow);
    nSeconds = std::strftime(szSeconds, sizeof szSeconds, "%Y-%m-%dT%H:%M:%S", &tmNow);
    tLast = tNow;
  }
  const char szMillis[] = {'.', static_cast<char>('0' + nMillis / 100), static_cast<char>('0' + nMillis / 10 % 10),
                           static_cast<char>('0' + nMillis % 10), 'Z', ' '};
  strOut.append(szSeconds, nSeconds);
  strOut.append(szMillis, sizeof szMillis);
  strOut.append(LevelName(eLevel));
  strOut += ' ';
  strOut.append(strText);
  strOut += '\n';
}

// Takes the collected lines (and a note of dropped ones); g_mtxWrite must be held.
std::string TakePending() {
  std::string strText;
  strText.swap(g_strPending);
  if (g_nDropped > 0) {
    FormatLine(strText, CServerLog::ELevel::Warning,
               std::to_string(g_nDropped) + " log lines were dropped: the console did not take them in time");
    g_nDropped = 0;
  }
  return strText;
}

void WriterLoop() {
  std::unique_lock<std::mutex> lock(g_mtxWrite);
  for (;;) {
    g_cvWriter.wait_for(lock, g_flushInterval, [] { return g_bWriterStop || g_strPending.size() >= kWakeWriterBytes; });
    std::string strText = TakePending();
    const bool bStop = g_bWriterStop;
    // Keep the lock order writer -> console: take the console before letting others log, so
    // that a Console() call cannot overtake these lines.
    std::unique_lock<std::mutex> out(g_mtxOut);
    lock.unlock();
    if (!strText.empty()) {
      std::fwrite(strText.data(), 1, strText.size(), Out());
      std::fflush(Out());
    }
    out.unlock();
    if (bStop) return;
    lock.lock();
  }
}

}  // namespace

bool CServerLog::SetLevel(const std::string& strLevel) {
  ELevel eLevel;
  if (strLevel == "debug") eLevel = ELevel::Debug;
  else if (strLevel == "info") eLevel = ELevel::Info;
  else if (strLevel == "warning") eLevel = ELevel::Warning;
  else if (strLevel == "error") eLevel = ELevel::Error;
  else return false;
  g_nLevel = static_cast<int>(eLevel);
  return true;
}

void CServerLog::KeepConsole() {
  std::lock_guard<std::mutex> lock(g_mtxOut);
  if (g_pConsole) return;
  const int nFd = ::dup(STDERR_FILENO);
  if (nFd < 0) return;
  g_pConsole = ::fdopen(nFd, "w");
}

void CServerLog::Console(const std::string& strText) {
  std::unique_lock<std::mutex> lock(g_mtxWrite);
  std::string strOut = TakePending();
  strOut += strText;
  strOut += '\n';
  std::lock_guard<std::mutex> out(g_mtxOut);
  lock.unlock();
  std::fwrite(strOut.data(), 1, strOut.size(), Out());
  std::fflush(Out());
}

bool CServerLog::IsEnabled(ELevel eLevel) { return static_cast<int>(eLevel) >= g_nLevel.load(std::memory_order_relaxed); }

void CServerLog::Write(ELevel eLevel, const std::string& strText) {
  if (!IsEnabled(eLevel)) return;
  thread_local std::string t_strLine;
  t_strLine.clear();
  FormatLine(t_strLine, eLevel, strText);
  std::unique_lock<std::mutex> lock(g_mtxWrite);
  if (!g_bCollecting) {
    std::lock_guard<std::mutex> out(g_mtxOut);
    lock.unlock();
    std::fwrite(t_strLine.data(), 1, t_strLine.size(), Out());
    std::fflush(Out());
    return;
  }
  if (g_strPending.size() + t_strLine.size() > g_nMaxPending) {
    ++g_nDropped;
    return;
  }
  const bool bWake = g_strPending.size() < kWakeWriterBytes && g_strPending.size() + t_strLine.size() >= kWakeWriterBytes;
  g_strPending += t_strLine;
  lock.unlock();
  if (bWake) g_cvWriter.notify_one();
}

void CServerLog::StartWriter(int nFlushMillis, std::size_t nMaxPending) {
  std::lock_guard<std::mutex> lock(g_mtxWrite);
  if (g_bCollecting) return;
  g_flushInterval = std::chrono::milliseconds(nFlushMillis < 1 ? 1 : nFlushMillis);
  g_nMaxPending = nMaxPending;
  g_bWriterStop = false;
  g_bCollecting = true;
  g_writer = std::thread(WriterLoop);
}

void CServerLog::StopWriter() {
  std::thread writer;
  {
    std::unique_lock<std::mutex> lock(g_mtxWrite);
    if (!g_bCollecting) return;
    g_bCollecting = false;
    g_bWriterStop = true;
    writer.swap(g_writer);
    // The last collected lines go out before any line written directly from now on.
    const std::string strText = TakePending();
    std::lock_guard<std::mutex> out(g_mtxOut);
    lock.unlock();
    if (!strText.empty()) {
      std::fwrite(strText.data(), 1, strText.size(), Out());
      std::fflush(Out());
    }
  }
  g_cvWriter.notify_one();
  writer.join();
}

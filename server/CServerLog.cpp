#include "CServerLog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace {
std::atomic<int> g_nLevel{static_cast<int>(CServerLog::ELevel::Info)};
std::mutex g_mtxWrite;
FILE* g_pConsole = nullptr;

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
  std::lock_guard<std::mutex> lock(g_mtxWrite);
  if (g_pConsole) return;
  const int nFd = ::dup(STDERR_FILENO);
  if (nFd < 0) return;
  g_pConsole = ::fdopen(nFd, "w");
}

void CServerLog::Console(const std::string& strText) {
  std::lock_guard<std::mutex> lock(g_mtxWrite);
  std::fprintf(Out(), "%s\n", strText.c_str());
  std::fflush(Out());
}

bool CServerLog::IsEnabled(ELevel eLevel) { return static_cast<int>(eLevel) >= g_nLevel.load(); }

void CServerLog::Write(ELevel eLevel, const std::string& strText) {
  if (!IsEnabled(eLevel)) return;
  const auto tpNow = std::chrono::system_clock::now();
  const std::time_t tNow = std::chrono::system_clock::to_time_t(tpNow);
  const long nMillis = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(tpNow.time_since_epoch()).count() % 1000);
  std::tm tmNow{};
  gmtime_r(&tNow, &tmNow);
  char szStamp[32];
  std::strftime(szStamp, sizeof szStamp, "%Y-%m-%dT%H:%M:%S", &tmNow);
  std::lock_guard<std::mutex> lock(g_mtxWrite);
  std::fprintf(Out(), "%s.%03ldZ %s %s\n", szStamp, nMillis, LevelName(eLevel), strText.c_str());
  std::fflush(Out());
}

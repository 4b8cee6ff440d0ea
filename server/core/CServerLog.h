// Log lines of the gateway, written to standard error.
// Every line carries a UTC time stamp and a level; lines below the chosen level are dropped.
// Thread-safe. Lines are written at once by the calling thread, except between StartWriter
// and StopWriter (while the gateway serves): then they are collected in memory and a writer
// thread of the log writes them a few times a second, so that no request ever waits for
// the console. Lines never interleave and keep their order.
// Callers must never pass statement values, passwords or hashes at levels above Debug.
#pragma once

#include <cstddef>
#include <string>

class CServerLog {
public:
  enum class ELevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

  // Parses "debug", "info", "warning" or "error"; returns false and leaves the level
  // unchanged for any other text.
  static bool SetLevel(const std::string& strLevel);
  static bool IsEnabled(ELevel eLevel);

  // Keeps a private copy of the standard error stream for all later output, so that lines
  // still reach the console when descriptor 2 is pointed elsewhere later (the database
  // server's process writes its own log). Call once, before the database starts.
  static void KeepConsole();

  // Writes one plain line (no time stamp or level) to the console, whatever the level;
  // lines collected before it are written first.
  static void Console(const std::string& strText);

  // Writes one line (a trailing line feed is added) when the level is enabled.
  static void Write(ELevel eLevel, const std::string& strText);
  static void Debug(const std::string& strText) { Write(ELevel::Debug, strText); }
  static void Info(const std::string& strText) { Write(ELevel::Info, strText); }
  static void Warning(const std::string& strText) { Write(ELevel::Warning, strText); }
  static void Error(const std::string& strText) { Write(ELevel::Error, strText); }

  // From now on lines are collected and written by the log's own thread: every
  // nFlushMillis, and at once when much has gathered. Should the console not take lines
  // for long, those beyond nMaxPending bytes are dropped and their number is logged
  // afterwards, rather than stopping requests. No effect when the writer already runs.
  static void StartWriter(int nFlushMillis = 250, std::size_t nMaxPending = 16u * 1024u * 1024u);

  // Writes every collected line, ends the writer thread and returns to direct writes.
  static void StopWriter();
};

// Log lines of the gateway, written to standard error.
// Every line carries a UTC time stamp and a level; lines below the chosen level are dropped.
// Thread-safe: one mutex serialises the writes so that lines from workers never interleave.
// Callers must never pass statement values, passwords or hashes at levels above Debug.
#pragma once

#include <string>

class CServerLog {
public:
  enum class ELevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

  // Parses "debug", "info", "warning" or "error"; returns false and leaves the level
  // unchanged for any other text.
  static bool SetLevel(const std::string& strLevel);
  static bool IsEnabled(ELevel eLevel);

  // Keeps a private copy of the standard error stream for all later output, so that lines
  // still reach the console after the embedded database redirects stderr to its own log.
  // Call once, before the database starts.
  static void KeepConsole();

  // Writes one plain line (no time stamp or level) to the console, whatever the level.
  static void Console(const std::string& strText);

  // Writes one line (a trailing line feed is added) when the level is enabled.
  static void Write(ELevel eLevel, const std::string& strText);
  static void Debug(const std::string& strText) { Write(ELevel::Debug, strText); }
  static void Info(const std::string& strText) { Write(ELevel::Info, strText); }
  static void Warning(const std::string& strText) { Write(ELevel::Warning, strText); }
  static void Error(const std::string& strText) { Write(ELevel::Error, strText); }
};

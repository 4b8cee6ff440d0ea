// The process's request to stop (SIGINT or SIGTERM), for the waits of the start-up that can
// last long (a database server that recovers its files or sets up its folder): they end
// early once a stop is requested, so that the gateway ends within moments in every state.
// Process-wide; every member is safe from any thread.
#pragma once

#include <chrono>

class CStopRequest {
public:
  // Marks the stop as requested and wakes every SleepFor.
  static void Request();
  static bool IsRequested();

  // Sleeps for duration, or less when a stop is (or was already) requested. True: requested.
  static bool SleepFor(std::chrono::milliseconds duration);

  // Forgets an earlier request (for tests that start several gateways in one process).
  static void Clear();
};

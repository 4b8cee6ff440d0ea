// Slows down the guessing of passwords: counts the failed logins of each peer address over
// a sliding window and, once a peer has failed the allowed number of times within it,
// refuses that peer's further tries (before any password is checked) until its oldest
// failure leaves the window. Successful logins do not clear the count, so a known account
// cannot be used to make room for guesses at another. Bounded: at most kMaxPeers addresses
// are tracked; beyond them the oldest ones are forgotten.
// Thread-safe (one lock; every operation is short).
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

class CLoginThrottle {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxPeers = 100000;

  // nFailures tries may fail within window; 0 turns the throttle off.
  CLoginThrottle(int nFailures, std::chrono::seconds window);

  // True when the peer may try now; otherwise false with the seconds until it may (at least 1).
  bool MayTry(const std::string& strPeer, int& nRetryAfterSec, Clock::time_point tpNow = Clock::now());
  // Counts a failed try of the peer.
  void Failed(const std::string& strPeer, Clock::time_point tpNow = Clock::now());

private:
  struct CPeer {
    std::deque<Clock::time_point> m_dqFailures;
    Clock::time_point m_tpLast;
  };
  void Prune(CPeer& peer, Clock::time_point tpNow) const;
  void Shrink(Clock::time_point tpNow);

  const int m_nFailures;
  const std::chrono::seconds m_window;
  std::mutex m_mutex;
  std::unordered_map<std::string, CPeer> m_mapPeers;
};

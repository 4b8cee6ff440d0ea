// The clients of the gateway by their address, and what each holds at a time, for the
// bounds of one client (peer-connections, peer-sessions, peer-bodies): its open connections,
// its statements running on database sessions and its request bodies held. An entry lives
// while something of its client does (each connection keeps its own), and is removed with
// the last of them. Find is safe from any thread; the counters are atomic, except
// m_nSessions, which only the session pool touches, under its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class CPeerTable {
public:
  struct CPeer {
    explicit CPeer(std::string strAddress) : m_strAddress(std::move(strAddress)) {}
    const std::string m_strAddress;
    std::atomic<int> m_nConnections{0};
    std::atomic<std::uint64_t> m_nBodyBytes{0};
    int m_nSessions = 0;
  };

  CPeerTable();
  CPeerTable(const CPeerTable&) = delete;
  CPeerTable& operator=(const CPeerTable&) = delete;

  // The entry of the address, made when there is none.
  std::shared_ptr<CPeer> Find(const std::string& strAddress);

  // Addresses with an entry (for tests and figures).
  std::size_t Size() const;

private:
  struct CEntries {
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, std::weak_ptr<CPeer>> m_map;
  };
  // Shared with the entries, which remove themselves from it, so it outlives the table.
  std::shared_ptr<CEntries> m_pEntries;
};

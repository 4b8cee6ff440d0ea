// The bytes of request bodies that the gateway holds at once, over all its connections, and
// the share of one request. Each body is bounded by --max-body; this bounds their sum
// (--max-bodies), so that many clients sending large bodies together cannot take the
// machine's memory, and the sum of one client address (--peer-bodies), so that one client
// cannot take the budget from the others: a body that would pass either is refused with 503
// as its first bytes come. Bodies up to kFreeBytes are not counted (a command without a
// photo), so the everyday request never touches the shared counters.
// CBodyBudget is thread-safe and outlives every share; a CShare belongs to one request and
// is used by one thread at a time.
#pragma once

#include "../core/CPeerTable.h"

#include <atomic>
#include <cstdint>

class CBodyBudget {
public:
  static constexpr std::uint64_t kFreeBytes = 64u * 1024u;

  // nPeerLimit: what one client address may hold; 0: no bound of its own.
  explicit CBodyBudget(std::uint64_t nLimit, std::uint64_t nPeerLimit = 0) : m_nLimit(nLimit), m_nPeerLimit(nPeerLimit) {}
  CBodyBudget(const CBodyBudget&) = delete;
  CBodyBudget& operator=(const CBodyBudget&) = delete;

  // Bytes held by all shares now (for tests and figures).
  std::uint64_t Held() const { return m_nHeld.load(); }

  class CShare {
  public:
    CShare() = default;
    ~CShare() { Release(); }
    CShare(const CShare&) = delete;
    CShare& operator=(const CShare&) = delete;

    // The client whose bodies this share counts in (kept across Release); none: no bound
    // of one client applies. The peer must outlive the share's use.
    void SetPeer(CPeerTable::CPeer* pPeer) { m_pPeer = pPeer; }

    // Makes the share cover a body of nTotal bytes (no change when it does already or when
    // nTotal is at most kFreeBytes). False, and the share as it was, when the budget, or the
    // client's part of it, has no room for the rest.
    bool Cover(CBodyBudget& budget, std::uint64_t nTotal);
    // Gives back what the share holds; its request is answered.
    void Release();
    std::uint64_t Bytes() const { return m_nBytes; }

  private:
    CBodyBudget* m_pBudget = nullptr;
    CPeerTable::CPeer* m_pPeer = nullptr;
    bool m_bPeerCounted = false;  // m_nBytes is counted in the peer's bodies too
    std::uint64_t m_nBytes = 0;
  };

private:
  bool Take(std::uint64_t nBytes);
  void Give(std::uint64_t nBytes) { m_nHeld.fetch_sub(nBytes); }

  // Adds nBytes to counter when it stays within nLimit.
  static bool TakeFrom(std::atomic<std::uint64_t>& counter, std::uint64_t nLimit, std::uint64_t nBytes);

  const std::uint64_t m_nLimit;
  const std::uint64_t m_nPeerLimit;
  std::atomic<std::uint64_t> m_nHeld{0};
};

// The bytes of request bodies that the gateway holds at once, over all its connections, and
// the share of one request. Each body is bounded by --max-body; this bounds their sum
// (--max-bodies), so that many clients sending large bodies together cannot take the
// machine's memory: a body that would pass it is refused with 503 as its first bytes come.
// Bodies up to kFreeBytes are not counted (a command without a photo), so the everyday
// request never touches the shared counter.
// CBodyBudget is thread-safe and outlives every share; a CShare belongs to one request and
// is used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>

class CBodyBudget {
public:
  static constexpr std::uint64_t kFreeBytes = 64u * 1024u;

  explicit CBodyBudget(std::uint64_t nLimit) : m_nLimit(nLimit) {}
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

    // Makes the share cover a body of nTotal bytes (no change when it does already or when
    // nTotal is at most kFreeBytes). False, and the share as it was, when the budget has no
    // room for the rest.
    bool Cover(CBodyBudget& budget, std::uint64_t nTotal);
    // Gives back what the share holds; its request is answered.
    void Release();
    std::uint64_t Bytes() const { return m_nBytes; }

  private:
    CBodyBudget* m_pBudget = nullptr;
    std::uint64_t m_nBytes = 0;
  };

private:
  bool Take(std::uint64_t nBytes);
  void Give(std::uint64_t nBytes) { m_nHeld.fetch_sub(nBytes); }

  const std::uint64_t m_nLimit;
  std::atomic<std::uint64_t> m_nHeld{0};
};

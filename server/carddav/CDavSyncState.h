// A book's state as its sync tokens and CTag carry it: the counter of each database node the
// book's versions came from (one node, 0, on a single server). A token names every change up
// to these counters; the changes after it are the versions beyond them, node by node.
//   token: "urn:x-corvinadex:sync:" then "NODE.COUNTER" for each node, joined by "_",
//          e.g. "urn:x-corvinadex:sync:0.1742"; a card's ETag is "NODE.VERSION" in quotes.
// Value type; pure functions; safe on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CDavSyncState {
public:
  static constexpr std::size_t kMaxNodes = 64;

  // node -> counter; a node that is not named counts as 0.
  std::map<std::uint32_t, std::uint64_t> m_mapNodes;

  // Reads a token; false for one of no book state of this form (another server's, an
  // earlier form of this server's, a damaged one).
  static bool Parse(const std::string& strToken, CDavSyncState& state);
  std::string Token() const;
  // The token without its prefix (the CTag).
  std::string Tag() const;
  static std::string ETag(std::uint32_t nNode, std::uint64_t nVersion);

  std::uint64_t Of(std::uint32_t nNode) const;
  void Set(std::uint32_t nNode, std::uint64_t nValue);

  // True when no node of this state is beyond upTo's (a token the book has reached).
  bool Reached(const CDavSyncState& upTo) const;
  // True when some node of pruned is beyond this state: changes after it may have gone.
  bool OlderThan(const CDavSyncState& pruned) const;

  // The condition "version in (this, upTo]" on a node and a version column, for a statement:
  // "(n = 0 AND v > 5 AND v <= 9) OR ..." for each node of upTo; "0" when upTo names none.
  std::string RangeSql(const CDavSyncState& upTo, const char* pszNodeColumn, const char* pszVersionColumn) const;

  // The state after a report of the changes in (this, upTo] that was cut after the change
  // (nNode, nVersion), the changes going in the order of node, then version: every node
  // before it is at upTo's counter, nNode at nVersion, the later ones where they were.
  CDavSyncState CutAt(const CDavSyncState& upTo, std::uint32_t nNode, std::uint64_t nVersion) const;
};

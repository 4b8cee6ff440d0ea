// A book's state as its sync tokens and CTag carry it: the map from each card's resource
// name to its ETag. Nothing orders the changes of a book, so a sync compares states: the
// state a client was told (stored under its token, CDavCardStore) against the book's state
// now gives the cards changed or added since, and the names gone. The token and the CTag
// are a digest of the state, so a book that did not change keeps its token.
//   token: "urn:x-corvinadex:state:" then the digest as 32 hex digits; CTag: the digest;
//   a card's ETag: its tag as 16 hex digits in quotes.
// A card's tag is taken from what marks each change of its rows (CDavCardTag).
// Value types; pure functions; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A card's tag from the change markers the database keeps in its rows (the record's, and
// each of its More details values'), its CLSID and the UID the client gave it: any change
// of one of them, a value added or removed, gives another tag. The values may be added in
// any order.
class CDavCardTag {
public:
  CDavCardTag() = default;
  void Record(const std::string& strClsid, const std::string& strMarker);
  void Uid(const std::string& strUid) { m_strUid = strUid; }
  void Detail(const std::string& strDetailNo, const std::string& strMarker);
  std::uint64_t Value() const;

  static std::string ETag(std::uint64_t nTag);

private:
  std::string m_strRecord;
  std::string m_strUid;
  std::uint64_t m_nDetails = 0;  // the values' hashes added up, so their order does not count
};

class CDavBookState {
public:
  using Digest = std::array<unsigned char, 16>;
  // Bounds of a state read back from its stored form: no book of the service comes near.
  static constexpr std::size_t kMaxCards = 10000000;
  static constexpr std::size_t kMaxName = 4096;

  struct CEntry {
    std::string m_strName;  // the card's resource name, decoded
    std::uint64_t m_nTag = 0;
  };
  // One difference between two states: a card new or changed (its tag), or gone.
  struct CChange {
    std::string m_strName;
    std::uint64_t m_nTag = 0;
    bool m_bGone = false;
  };

  CDavBookState() = default;
  // The state of these cards (in any order; of two entries with one name the first counts).
  explicit CDavBookState(std::vector<CEntry> vecEntries);

  const std::vector<CEntry>& Entries() const { return m_vecEntries; }
  std::size_t Size() const { return m_vecEntries.size(); }

  Digest Hash() const;
  static std::string Token(const Digest& digest);
  static std::string Tag(const Digest& digest);
  // Reads a token; false for one of no state of this form (another server's, an earlier
  // form of this server's, a damaged one).
  static bool ParseToken(const std::string& strToken, Digest& digest);
  static std::string Hex(const Digest& digest);

  // The compact form the state is stored in, and back; Decode is false for bytes that are
  // not such a form.
  std::string Encode() const;
  static bool Decode(const std::string& strBytes, CDavBookState& state);

  // What changed from before to this state, by name.
  std::vector<CChange> ChangesSince(const CDavBookState& before) const;
  // before with these changes made (in any order; of two changes of one name the later
  // counts): the state a client knows after a report of them.
  static CDavBookState Applied(const CDavBookState& before, std::vector<CChange> vecChanges);

private:
  std::vector<CEntry> m_vecEntries;  // sorted by name, names unique
};

/*
 * Turns a book's cards into a sorted list of names and tags, and derives digests, stored bytes and
 * differences from it. CDavCardTag mixes the markers of one card's rows into a 64-bit tag; the
 * tags go with the names into CDavBookState. Hash digests that list, and Token and Tag write the
 * digest as text. Encode and Decode carry the list to and from storage, while ChangesSince and
 * Applied walk two lists side by side. These walks and the digest rely on entries sorted by name
 * with no name twice, which the constructor, Decode and Applied each establish.
 */
#include "CDavBookState.h"

#include "vcard/CVCardText.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace {

const char kTokenPrefix[] = "urn:x-corvinadex:state:";
const char kMagic[] = "CVB1";  // the stored form's first bytes (without the terminator)
const char kHexDigits[] = "0123456789abcdef";

// A fixed key: the tags are no secret, only the same for the same rows on every gateway.
const unsigned char kTagKey[crypto_shorthash_KEYBYTES] = {'c', 'o', 'r', 'v', 'i', 'n', 'a', 'd',
                                                          'e', 'x', '-', 'c', 'a', 'r', 'd', '1'};

// The eight hash bytes are read lowest first, so the number is the same whatever the machine's
// byte order: bytes 34 12 and six zeros give 0x1234.
std::uint64_t ShortHash(const std::string& strText) {
  unsigned char out[crypto_shorthash_BYTES];
  crypto_shorthash(out, reinterpret_cast<const unsigned char*>(strText.data()), strText.size(), kTagKey);
  std::uint64_t nValue = 0;
  for (int i = 7; i >= 0; --i) nValue = (nValue << 8) | out[i];
  return nValue;
}

// Upper-case digits give -1 as well. IsGuidName and ParseToken depend on this to accept just the
// spelling this code writes itself.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A name the desktop program gives its records' cards: a GUID as it writes them (lower case)
// and ".vcf", stored as its 16 bytes.
bool IsGuidName(const std::string& strName) {
  // 36 characters of GUID and 4 of ".vcf". A name with upper-case digits fails and is stored as
  // text, since its 16 bytes would come back in lower case as another name.
  if (strName.size() != 40 || strName.compare(36, 4, ".vcf") != 0) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const bool bDash = i == 8 || i == 13 || i == 18 || i == 23;
    if (bDash ? strName[i] != '-' : HexValue(strName[i]) < 0) return false;
  }
  return true;
}

// Seven bits a byte, lowest group first, the top bit set while more follow: 300 becomes AC 02, and
// numbers below 128 take one byte.
void PutVarint(std::string& strOut, std::uint64_t nValue) {
  while (nValue >= 0x80) {
    strOut += static_cast<char>((nValue & 0x7F) | 0x80);
    nValue >>= 7;
  }
  strOut += static_cast<char>(nValue);
}

bool GetVarint(const std::string& strIn, std::size_t& nPos, std::uint64_t& nValue) {
  nValue = 0;
  // Ten bytes at most, as shifts run from 0 to 63. Input that ends early, or still has its top bit
  // set in the tenth byte, is refused.
  for (int nShift = 0; nShift < 64; nShift += 7) {
    if (nPos >= strIn.size()) return false;
    const auto nByte = static_cast<unsigned char>(strIn[nPos++]);
    nValue |= static_cast<std::uint64_t>(nByte & 0x7F) << nShift;
    if (!(nByte & 0x80)) return true;
  }
  return false;
}

bool ByName(const CDavBookState::CEntry& a, const CDavBookState::CEntry& b) { return a.m_strName < b.m_strName; }

}  // namespace

void CDavCardTag::Record(const std::string& strClsid, const std::string& strMarker) {
  // The database compares CLSIDs without regard to case.
  m_strRecord = CVCardText::Lower(strClsid);
  // The NUL keeps CLSID and marker apart, so that moving characters from one to the other changes
  // the hashed text.
  m_strRecord += '\0';
  m_strRecord += strMarker;
}

void CDavCardTag::Detail(const std::string& strDetailNo, const std::string& strMarker) {
  // The sum wraps at 64 bits, which is harmless here. Adding also lets two equal hashes both
  // count, where an exclusive or would cancel them.
  m_nDetails += ShortHash("d" + strDetailNo + '\0' + strMarker);
}

// Computed afresh from what was gathered, so Record, Uid and Detail may be called in any order
// before it. A card with no UID has the same tag as one with an empty UID.
std::uint64_t CDavCardTag::Value() const { return ShortHash(m_strRecord + '\0' + m_strUid) + m_nDetails; }

std::string CDavCardTag::ETag(std::uint64_t nTag) {
  std::string strTag = "\"";
  // Highest four bits first and with leading zeros, so the length is fixed: 0x2a gives fourteen
  // zeros and then "2a", inside the quotes.
  for (int nShift = 60; nShift >= 0; nShift -= 4) strTag += kHexDigits[(nTag >> nShift) & 0xF];
  return strTag + "\"";
}

CDavBookState::CDavBookState(std::vector<CEntry> vecEntries) : m_vecEntries(std::move(vecEntries)) {
  // The sort must be stable: std::unique keeps the first of equal neighbours, which is then the
  // one that came first in the caller's list.
  std::stable_sort(m_vecEntries.begin(), m_vecEntries.end(), ByName);
  m_vecEntries.erase(std::unique(m_vecEntries.begin(), m_vecEntries.end(),
                                 [](const CEntry& a, const CEntry& b) { return a.m_strName == b.m_strName; }),
                     m_vecEntries.end());
}

CDavBookState::Digest CDavBookState::Hash() const {
  crypto_generichash_state hash;
  crypto_generichash_init(&hash, nullptr, 0, sizeof(Digest));
  // Hashed ahead of the entries, so an empty book has a digest too. Changing this text or the
  // layout below changes the token and CTag of books whose cards stayed the same.
  static const char kHead[] = "corvinadex book state 1\n";
  crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(kHead), sizeof kHead - 1);
  for (const CEntry& entry : m_vecEntries) {
    unsigned char tag[9];
    tag[0] = 0;  // ends the name, which holds no NUL
    // Lowest byte first on any machine. With the NUL after the name and a fixed eight bytes of
    // tag, two different lists cannot feed the same bytes to the hash.
    for (int i = 0; i < 8; ++i) tag[i + 1] = static_cast<unsigned char>(entry.m_nTag >> (8 * i));
    crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(entry.m_strName.data()),
                              entry.m_strName.size());
    crypto_generichash_update(&hash, tag, sizeof tag);
  }
  Digest digest{};
  crypto_generichash_final(&hash, digest.data(), digest.size());
  return digest;
}

std::string CDavBookState::Hex(const Digest& digest) {
  std::string strHex;
  for (unsigned char c : digest) {
    strHex += kHexDigits[c >> 4];
    strHex += kHexDigits[c & 0xF];
  }
  return strHex;
}

std::string CDavBookState::Token(const Digest& digest) { return kTokenPrefix + Hex(digest); }

std::string CDavBookState::Tag(const Digest& digest) { return Hex(digest); }

bool CDavBookState::ParseToken(const std::string& strToken, Digest& digest) {
  const std::size_t nPrefix = sizeof kTokenPrefix - 1;
  // The length is checked first, so the digit reads below stay inside the string. On a false
  // return from a bad digit, digest may already be partly overwritten.
  if (strToken.size() != nPrefix + 2 * digest.size() || strToken.compare(0, nPrefix, kTokenPrefix) != 0) return false;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int nHigh = HexValue(strToken[nPrefix + 2 * i]);
    const int nLow = HexValue(strToken[nPrefix + 2 * i + 1]);
    if (nHigh < 0 || nLow < 0) return false;
    digest[i] = static_cast<unsigned char>(nHigh * 16 + nLow);
  }
  return true;
}

std::string CDavBookState::Encode() const {
  std::string strOut(kMagic, sizeof kMagic - 1);
  // A GUID entry takes 25 bytes: one for the kind, 16 for the name and 8 for the tag. Longer text
  // names just make the string grow.
  strOut.reserve(8 + m_vecEntries.size() * 26);
  PutVarint(strOut, m_vecEntries.size());
  for (const CEntry& entry : m_vecEntries) {
    if (IsGuidName(entry.m_strName)) {
      strOut += '\0';
      std::string strDigits;
      for (std::size_t i = 0; i < 36; ++i)
        if (entry.m_strName[i] != '-') strDigits += entry.m_strName[i];
      for (std::size_t i = 0; i < 32; i += 2)
        strOut += static_cast<char>(HexValue(strDigits[i]) * 16 + HexValue(strDigits[i + 1]));
    } else {
      strOut += '\1';
      PutVarint(strOut, entry.m_strName.size());
      strOut += entry.m_strName;
    }
    for (int i = 0; i < 8; ++i) strOut += static_cast<char>(entry.m_nTag >> (8 * i));
  }
  return strOut;
}

bool CDavBookState::Decode(const std::string& strBytes, CDavBookState& state) {
  // Emptied first and filled at the very end, so a false return leaves an empty state and not half
  // of one.
  state = CDavBookState();
  const std::size_t nMagic = sizeof kMagic - 1;
  if (strBytes.compare(0, nMagic, kMagic, nMagic) != 0) return false;
  std::size_t nPos = nMagic;
  std::uint64_t nCount = 0;
  if (!GetVarint(strBytes, nPos, nCount) || nCount > kMaxCards) return false;
  std::vector<CEntry> vecEntries;
  // The count comes from the bytes themselves. An entry needs more than 9 bytes, so a false count
  // cannot reserve room for more entries than the input could hold.
  vecEntries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(nCount, strBytes.size() / 9)));
  for (std::uint64_t n = 0; n < nCount; ++n) {
    if (nPos >= strBytes.size()) return false;
    CEntry entry;
    const char cKind = strBytes[nPos++];
    if (cKind == '\0') {
      if (strBytes.size() - nPos < 16) return false;
      for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) entry.m_strName += '-';
        const auto c = static_cast<unsigned char>(strBytes[nPos++]);
        entry.m_strName += kHexDigits[c >> 4];
        entry.m_strName += kHexDigits[c & 0xF];
      }
      entry.m_strName += ".vcf";
    } else if (cKind == '\1') {
      std::uint64_t nLength = 0;
      // nPos is never past the end here, so the subtraction cannot wrap. The length is bounded
      // before it is narrowed to size_t.
      if (!GetVarint(strBytes, nPos, nLength) || nLength == 0 || nLength > kMaxName ||
          strBytes.size() - nPos < nLength)
        return false;
      entry.m_strName.assign(strBytes, nPos, static_cast<std::size_t>(nLength));
      nPos += static_cast<std::size_t>(nLength);
      // Hash ends a name with a NUL, so a name that holds one would make the digest ambiguous.
      if (entry.m_strName.find('\0') != std::string::npos) return false;
    } else {
      return false;
    }
    if (strBytes.size() - nPos < 8) return false;
    for (int i = 0; i < 8; ++i)
      entry.m_nTag |= static_cast<std::uint64_t>(static_cast<unsigned char>(strBytes[nPos++])) << (8 * i);
    // Stored sorted and once per name: anything else is not this form.
    if (!vecEntries.empty() && !(vecEntries.back().m_strName < entry.m_strName)) return false;
    vecEntries.push_back(std::move(entry));
  }
  if (nPos != strBytes.size()) return false;
  state.m_vecEntries = std::move(vecEntries);
  return true;
}

// Before {a:1, b:2, c:3} and now {a:1, b:5, d:4} give b with tag 5, c gone and d with tag 4; a is
// left out as its tag is equal.
std::vector<CDavBookState::CChange> CDavBookState::ChangesSince(const CDavBookState& before) const {
  std::vector<CChange> vecChanges;
  auto itNow = m_vecEntries.begin();
  auto itBefore = before.m_vecEntries.begin();
  while (itNow != m_vecEntries.end() || itBefore != before.m_vecEntries.end()) {
    if (itBefore == before.m_vecEntries.end() ||
        (itNow != m_vecEntries.end() && itNow->m_strName < itBefore->m_strName)) {
      vecChanges.push_back({itNow->m_strName, itNow->m_nTag, false});
      ++itNow;
    } else if (itNow == m_vecEntries.end() || itBefore->m_strName < itNow->m_strName) {
      vecChanges.push_back({itBefore->m_strName, 0, true});
      ++itBefore;
    } else {
      if (itNow->m_nTag != itBefore->m_nTag) vecChanges.push_back({itNow->m_strName, itNow->m_nTag, false});
      ++itNow;
      ++itBefore;
    }
  }
  return vecChanges;
}

CDavBookState CDavBookState::Applied(const CDavBookState& before, std::vector<CChange> vecChanges) {
  // By name; of two changes of one name the later counts.
  std::stable_sort(vecChanges.begin(), vecChanges.end(),
                   [](const CChange& a, const CChange& b) { return a.m_strName < b.m_strName; });
  CDavBookState after;
  after.m_vecEntries.reserve(before.m_vecEntries.size() + vecChanges.size());
  auto itBefore = before.m_vecEntries.begin();
  for (std::size_t i = 0; i < vecChanges.size(); ++i) {
    const CChange& change = vecChanges[i];
    // Equal names are neighbours after the stable sort, so skipping all but the last of them makes
    // the later change count.
    if (i + 1 < vecChanges.size() && vecChanges[i + 1].m_strName == change.m_strName) continue;
    while (itBefore != before.m_vecEntries.end() && itBefore->m_strName < change.m_strName)
      after.m_vecEntries.push_back(*itBefore++);
    // The old entry is passed over whether the card changed or went; a changed one is added again
    // below with its new tag. A name reported gone that before does not have does nothing.
    if (itBefore != before.m_vecEntries.end() && itBefore->m_strName == change.m_strName) ++itBefore;
    if (!change.m_bGone) after.m_vecEntries.push_back({change.m_strName, change.m_nTag});
  }
  after.m_vecEntries.insert(after.m_vecEntries.end(), itBefore, before.m_vecEntries.end());
  return after;
}

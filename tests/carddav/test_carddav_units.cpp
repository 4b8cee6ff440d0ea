// The parts of the CardDAV service that need no gateway: reading request bodies whatever
// prefixes a client chose, the multistatus text, Basic credentials, path segments, the book
// states behind sync tokens (their differences, digests and stored form, the card tags and
// which stored states go), the Unicode case mapping of text comparisons, and the slow-down
// of failed logins over its sliding window.
#include "server/carddav/CCardDavService.h"
#include "server/carddav/CDavAccounts.h"
#include "server/carddav/CDavCasemap.h"
#include "server/carddav/CDavBookState.h"
#include "server/carddav/CDavCardStore.h"
#include "server/carddav/CDavXml.h"
#include "server/carddav/CLoginThrottle.h"
#include "foundation/CCodecs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(DavXml, PropfindReadsNamesByNamespaceWhateverThePrefix) {
  struct Row {
    const char* m_pszLabel;
    const char* m_pszBody;
  } const rows[] = {
      {"D and C prefixes",
       "<D:propfind xmlns:D='DAV:' xmlns:C='urn:ietf:params:xml:ns:carddav'><D:prop><D:getetag/>"
       "<C:addressbook-home-set/></D:prop></D:propfind>"},
      {"default namespace, other prefix for CardDAV",
       "<propfind xmlns='DAV:' xmlns:card='urn:ietf:params:xml:ns:carddav'><prop><getetag/>"
       "<card:addressbook-home-set/></prop></propfind>"},
      {"namespace declared on the element itself",
       "<x:propfind xmlns:x='DAV:'><x:prop><x:getetag/><y:addressbook-home-set "
       "xmlns:y='urn:ietf:params:xml:ns:carddav'/></x:prop></x:propfind>"},
  };
  for (const Row& row : rows) {
    CDavRequest request;
    std::string strReason;
    ASSERT_TRUE(CDavXml::ReadPropfind(row.m_pszBody, request, strReason)) << row.m_pszLabel << ": " << strReason;
    EXPECT_EQ(request.m_eKind, CDavRequest::EKind::PropfindProps) << row.m_pszLabel;
    ASSERT_EQ(request.m_vecProps.size(), 2u) << row.m_pszLabel;
    EXPECT_TRUE(request.m_vecProps[0].Is(davns::kDav, "getetag")) << row.m_pszLabel;
    EXPECT_TRUE(request.m_vecProps[1].Is(davns::kCardDav, "addressbook-home-set")) << row.m_pszLabel;
  }
}

TEST(DavXml, BodiesThatDoNotReadAreRefused) {
  struct Row {
    const char* m_pszLabel;
    bool m_bReport;
    const char* m_pszBody;
  } const rows[] = {
      {"not XML", false, "propfind please"},
      {"unclosed element", false, "<D:propfind xmlns:D='DAV:'><D:prop>"},
      {"PROPFIND with another root", false, "<D:multistatus xmlns:D='DAV:'/>"},
      {"propfind in no namespace", false, "<propfind><prop><getetag/></prop></propfind>"},
      {"REPORT without a body", true, ""},
      {"prop-filter without a name", true,
       "<C:addressbook-query xmlns:C='urn:ietf:params:xml:ns:carddav'><C:filter><C:prop-filter/></C:filter>"
       "</C:addressbook-query>"},
  };
  for (const Row& row : rows) {
    CDavRequest request;
    std::string strReason;
    const bool bRead = row.m_bReport ? CDavXml::ReadReport(row.m_pszBody, request, strReason)
                                     : CDavXml::ReadPropfind(row.m_pszBody, request, strReason);
    EXPECT_FALSE(bRead) << row.m_pszLabel;
    EXPECT_FALSE(strReason.empty()) << row.m_pszLabel;
  }
  CDavRequest request;
  std::string strReason;
  ASSERT_TRUE(CDavXml::ReadPropfind(" \r\n", request, strReason)) << "an empty PROPFIND asks for allprop";
  EXPECT_EQ(request.m_eKind, CDavRequest::EKind::PropfindAll);
}

TEST(DavXml, ReportsReadTheirParts) {
  CDavRequest request;
  std::string strReason;
  ASSERT_TRUE(CDavXml::ReadReport(
      "<C:addressbook-multiget xmlns:D='DAV:' xmlns:C='urn:ietf:params:xml:ns:carddav'><D:prop><D:getetag/>"
      "<C:address-data version='4.0'/></D:prop><D:href> /dav/books/a/contacts/x%40y.vcf </D:href>"
      "<D:href>/dav/books/a/contacts/2.vcf</D:href></C:addressbook-multiget>",
      request, strReason));
  EXPECT_EQ(request.m_eKind, CDavRequest::EKind::Multiget);
  EXPECT_TRUE(request.m_bAddressData);
  EXPECT_EQ(request.m_strAddressVersion, "4.0");
  EXPECT_EQ(request.m_vecHrefs, (std::vector<std::string>{"/dav/books/a/contacts/x%40y.vcf", "/dav/books/a/contacts/2.vcf"}));

  ASSERT_TRUE(CDavXml::ReadReport("<sync-collection xmlns='DAV:'><sync-token>urn:x-corvinadex:sync:7</sync-token>"
                                  "<sync-level>1</sync-level><prop><getetag/></prop></sync-collection>",
                                  request, strReason));
  EXPECT_EQ(request.m_eKind, CDavRequest::EKind::SyncCollection);
  EXPECT_EQ(request.m_strSyncToken, "urn:x-corvinadex:sync:7");
  EXPECT_FALSE(request.m_bAddressData);

  ASSERT_TRUE(CDavXml::ReadReport(
      "<C:addressbook-query xmlns:D='DAV:' xmlns:C='urn:ietf:params:xml:ns:carddav'><D:prop><D:getetag/></D:prop>"
      "<C:filter test='allof'><C:prop-filter name='email'><C:text-match match-type='ends-with' "
      "negate-condition='yes'>@example.org</C:text-match></C:prop-filter><C:prop-filter name='NICKNAME'>"
      "<C:is-not-defined/></C:prop-filter></C:filter><C:limit><C:nresults>10</C:nresults></C:limit>"
      "</C:addressbook-query>",
      request, strReason));
  EXPECT_EQ(request.m_eKind, CDavRequest::EKind::Query);
  EXPECT_TRUE(request.m_bFilterAllOf);
  EXPECT_EQ(request.m_nLimit, 10u);
  ASSERT_EQ(request.m_vecFilters.size(), 2u);
  EXPECT_EQ(request.m_vecFilters[0].m_strProperty, "EMAIL");
  ASSERT_EQ(request.m_vecFilters[0].m_vecMatches.size(), 1u);
  EXPECT_EQ(request.m_vecFilters[0].m_vecMatches[0].m_strMatchType, "ends-with");
  EXPECT_TRUE(request.m_vecFilters[0].m_vecMatches[0].m_bNegate);
  EXPECT_TRUE(request.m_vecFilters[1].m_bIsNotDefined);

  ASSERT_TRUE(CDavXml::ReadReport("<D:expand-property xmlns:D='DAV:'/>", request, strReason));
  EXPECT_EQ(request.m_eKind, CDavRequest::EKind::None) << "an unknown report reads as none";
}

TEST(DavXml, MultistatusEscapesValuesAndDeclaresForeignNamespaces) {
  CDavMultistatus out;
  out.BeginResponse("/dav/books/a/contacts/a&b.vcf");
  std::string strInner;
  CDavXml::AppendEscaped(strInner, "\"1\" <&>");
  out.Found(davns::kDav, "getetag", strInner);
  out.Missing(CDavName{"http://example.org/ns/", "colour"});
  out.EndResponse();
  const std::string strXml = out.Take();
  EXPECT_NE(strXml.find("<D:href>/dav/books/a/contacts/a&amp;b.vcf</D:href>"), std::string::npos) << strXml;
  EXPECT_NE(strXml.find("<D:getetag>&quot;1&quot; &lt;&amp;&gt;</D:getetag>"), std::string::npos) << strXml;
  EXPECT_NE(strXml.find("<X:colour xmlns:X=\"http://example.org/ns/\"/></D:prop><D:status>HTTP/1.1 404 Not Found"),
            std::string::npos)
      << strXml;
  // What is written reads back as the XML it claims to be.
  CDavRequest request;
  std::string strReason;
  EXPECT_FALSE(CDavXml::ReadPropfind(strXml, request, strReason)) << "a multistatus is no propfind";
  EXPECT_NE(strReason.find("propfind"), std::string::npos) << "well-formed, refused for its root: " << strReason;
}

TEST(DavAccounts, BasicCredentialsAreReadOrRefused) {
  const std::string strGood = "Basic " + CCodecs::Base64Encode("alice:pa:ss w\xC3\xB6rd");
  struct Row {
    const char* m_pszLabel;
    std::string m_strField;
    bool m_bRead;
    const char* m_pszUser;
    const char* m_pszPassword;
  } const rows[] = {
      {"plain", strGood, true, "alice", "pa:ss w\xC3\xB6rd"},
      {"scheme in lower case, blanks around", "basic  " + CCodecs::Base64Encode("bob:x") + " ", true, "bob", "x"},
      {"empty password", "Basic " + CCodecs::Base64Encode("bob:"), true, "bob", ""},
      {"attack: no colon", "Basic " + CCodecs::Base64Encode("alice"), false, "", ""},
      {"attack: empty user", "Basic " + CCodecs::Base64Encode(":secret"), false, "", ""},
      {"attack: NUL in the user name", "Basic " + CCodecs::Base64Encode(std::string("al\0ice:x", 8)), false, "", ""},
      {"attack: not Base64", "Basic alice:secret", false, "", ""},
      {"another scheme", "Bearer abc", false, "", ""},
  };
  for (const Row& row : rows) {
    std::string strUser;
    std::string strPassword;
    EXPECT_EQ(CDavAccounts::ParseBasic(row.m_strField, strUser, strPassword), row.m_bRead) << row.m_pszLabel;
    if (!row.m_bRead) continue;
    EXPECT_EQ(strUser, row.m_pszUser) << row.m_pszLabel;
    EXPECT_EQ(strPassword, row.m_pszPassword) << row.m_pszLabel;
  }
}

TEST(CardDavService, SegmentsAreEncodedForHrefs) {
  EXPECT_EQ(CCardDavService::EncodeSegment("J\xC3\xBCrgen M/x%y?.vcf"), "J%C3%BCrgen%20M%2Fx%25y%3F.vcf");
  EXPECT_EQ(CCardDavService::EncodeSegment("a@b.c~d_e-f"), "a@b.c~d_e-f");
}

CDavBookState State(std::vector<CDavBookState::CEntry> vecEntries) { return CDavBookState(std::move(vecEntries)); }

const char kGuidA[] = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0.vcf";
const char kGuidB[] = "9a000000-0000-4000-8000-000000000002.vcf";

TEST(DavBookState, ChangesBetweenStatesAndWhatAClientKnowsAfterAPartOfThem) {
  const CDavBookState before = State({{kGuidA, 1}, {"kept.vcf", 2}, {"gone.vcf", 3}, {"edited.vcf", 4}});
  const CDavBookState now = State({{"new.vcf", 9}, {"edited.vcf", 5}, {"kept.vcf", 2}, {kGuidA, 1}});
  const std::vector<CDavBookState::CChange> vecChanges = now.ChangesSince(before);
  ASSERT_EQ(vecChanges.size(), 3u);
  EXPECT_EQ(vecChanges[0].m_strName, "edited.vcf");
  EXPECT_EQ(vecChanges[0].m_nTag, 5u);
  EXPECT_EQ(vecChanges[1].m_strName, "gone.vcf");
  EXPECT_TRUE(vecChanges[1].m_bGone);
  EXPECT_EQ(vecChanges[2].m_strName, "new.vcf");
  EXPECT_EQ(CDavBookState::Applied(before, vecChanges).Hash(), now.Hash()) << "all changes told: the state now";
  // Told the first two only, the client is still owed the third, and nothing else.
  const CDavBookState part = CDavBookState::Applied(before, {vecChanges[0], vecChanges[1]});
  const auto vecRest = now.ChangesSince(part);
  ASSERT_EQ(vecRest.size(), 1u);
  EXPECT_EQ(vecRest[0].m_strName, "new.vcf");
  EXPECT_TRUE(now.ChangesSince(now).empty());
  EXPECT_EQ(now.ChangesSince(CDavBookState()).size(), 4u) << "from nothing: every card";

  // The digest is the state's, whatever order the cards were read in.
  EXPECT_EQ(State({{"b", 1}, {"a", 2}}).Hash(), State({{"a", 2}, {"b", 1}}).Hash());
  EXPECT_NE(State({{"a", 2}, {"b", 1}}).Hash(), State({{"a", 2}, {"b", 3}}).Hash());
  EXPECT_NE(State({{"ab", 1}}).Hash(), State({{"a", 1}, {"b", 1}}).Hash());
  EXPECT_NE(CDavBookState().Hash(), State({{"a", 0}}).Hash());
}

TEST(DavBookState, TokensAndTheStoredFormReadBackOrAreRefused) {
  const CDavBookState state = State({{kGuidA, 0x0123456789abcdefull},
                                     {kGuidB, 7},
                                     {"0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0.vcf", 8},  // not the desktop's form
                                     {"phone-card \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD.vcf", 9},
                                     {std::string(300, 'x'), 10}});
  CDavBookState::Digest digest{};
  ASSERT_TRUE(CDavBookState::ParseToken(CDavBookState::Token(state.Hash()), digest));
  EXPECT_EQ(digest, state.Hash());
  EXPECT_EQ(CDavBookState::Tag(digest).size(), 32u);
  const std::string strToken = CDavBookState::Token(digest);
  for (const std::string& strBad :
       {std::string(), std::string("urn:x-corvinadex:sync:0.1742") /* the earlier form */,
        std::string("urn:x-corvinadex:sync:4") /* the first form */, strToken.substr(0, strToken.size() - 1),
        strToken + "0", strToken.substr(0, strToken.size() - 1) + "g", std::string("http://other.example/sync/3")})
    EXPECT_FALSE(CDavBookState::ParseToken(strBad, digest)) << strBad;

  const std::string strStored = state.Encode();
  EXPECT_EQ(State({{kGuidA, 1}, {kGuidB, 2}}).Encode().size(), 5u + 2 * 25)
      << "a card the desktop made in 25 bytes: its name's 16, its tag's 8";
  CDavBookState read;
  ASSERT_TRUE(CDavBookState::Decode(strStored, read));
  ASSERT_EQ(read.Size(), state.Size());
  for (std::size_t i = 0; i < read.Size(); ++i) {
    EXPECT_EQ(read.Entries()[i].m_strName, state.Entries()[i].m_strName);
    EXPECT_EQ(read.Entries()[i].m_nTag, state.Entries()[i].m_nTag);
  }
  ASSERT_TRUE(CDavBookState::Decode(CDavBookState().Encode(), read));
  EXPECT_EQ(read.Size(), 0u);
  std::string strUnsorted = State({{"a", 1}}).Encode() + State({{"b", 2}}).Encode().substr(5);
  strUnsorted[4] = 2;
  ASSERT_TRUE(CDavBookState::Decode(strUnsorted, read)) << "two entries in order read";
  std::string strSwapped = State({{"b", 1}}).Encode() + State({{"a", 2}}).Encode().substr(5);
  strSwapped[4] = 2;
  struct Row {
    const char* m_pszLabel;
    std::string m_strBytes;
  } const rows[] = {
      {"empty", ""},
      {"another form", "XYZ1" + strStored.substr(4)},
      {"cut short", strStored.substr(0, strStored.size() - 3)},
      {"bytes after the last entry", strStored + "x"},
      {"entries out of order", strSwapped},
      {"a count beyond its entries", std::string("CVB1\x7f", 5)},
      {"an unknown kind of name", std::string("CVB1\x01\x05", 6) + std::string(8, '\0')},
  };
  for (const Row& row : rows) EXPECT_FALSE(CDavBookState::Decode(row.m_strBytes, read)) << row.m_pszLabel;
}

TEST(DavCardTag, EveryChangeOfACardsRowsGivesAnotherTag) {
  auto fnTag = [](const char* pszClsid, const char* pszMarker, const char* pszUid,
                  std::vector<std::pair<const char*, const char*>> vecDetails) {
    CDavCardTag tag;
    tag.Record(pszClsid, pszMarker);
    tag.Uid(pszUid);
    for (const auto& detail : vecDetails) tag.Detail(detail.first, detail.second);
    return tag.Value();
  };
  const char kT1[] = "2027-01-04 12:17:54.600593";
  const char kT2[] = "2027-01-04 12:17:54.625639";
  const std::uint64_t nBase = fnTag("c1", kT1, "", {{"1", kT1}, {"2", kT1}});
  EXPECT_EQ(nBase, fnTag("C1", kT1, "", {{"2", kT1}, {"1", kT1}})) << "values in another order, the key in capitals";
  struct Row {
    const char* m_pszLabel;
    std::uint64_t m_nTag;
  } const rows[] = {
      {"the record written", fnTag("c1", kT2, "", {{"1", kT1}, {"2", kT1}})},
      {"a value written", fnTag("c1", kT1, "", {{"1", kT1}, {"2", kT2}})},
      {"a value removed", fnTag("c1", kT1, "", {{"1", kT1}})},
      {"a value added", fnTag("c1", kT1, "", {{"1", kT1}, {"2", kT1}, {"3", kT1}})},
      {"another UID", fnTag("c1", kT1, "phone-1", {{"1", kT1}, {"2", kT1}})},
      {"another record written at the same moment", fnTag("c2", kT1, "", {{"1", kT1}, {"2", kT1}})},
  };
  for (const Row& row : rows) EXPECT_NE(row.m_nTag, nBase) << row.m_pszLabel;
  EXPECT_EQ(CDavCardTag::ETag(0x00ab), "\"00000000000000ab\"");
}

TEST(DavCardStore, TheStatesKeptAreTheNewestAndNoneBeyondTheirDays) {
  auto fnDigest = [](unsigned char c) {
    CDavBookState::Digest digest{};
    digest[0] = c;
    return digest;
  };
  auto fnStored = [&](unsigned char c, const char* pszMade, bool bOld) {
    CDavStatesSink::CStored stored;
    stored.m_digest = fnDigest(c);
    stored.m_strMade = pszMade;
    stored.m_bOld = bOld;
    return stored;
  };
  const std::vector<CDavStatesSink::CStored> vecStored = {
      fnStored(1, "2027-01-01 10:00:00.000000", true), fnStored(2, "2027-03-01 10:00:00.000000", false),
      fnStored(3, "2027-03-02 10:00:00.000000", false), fnStored(4, "2027-03-03 10:00:00.000000", false)};
  EXPECT_FALSE(CDavCardStore::MustStore(vecStored, fnDigest(4))) << "the newest already";
  EXPECT_TRUE(CDavCardStore::MustStore(vecStored, fnDigest(2))) << "told again after others: the newest once more";
  EXPECT_TRUE(CDavCardStore::MustStore(vecStored, fnDigest(9)));
  EXPECT_TRUE(CDavCardStore::MustStore({}, fnDigest(9)));
  auto fnFirsts = [](const std::vector<CDavBookState::Digest>& vecDigests) {
    std::vector<int> vecOut;
    for (const auto& digest : vecDigests) vecOut.push_back(digest[0]);
    std::sort(vecOut.begin(), vecOut.end());
    return vecOut;
  };
  EXPECT_EQ(fnFirsts(CDavCardStore::Outdated(vecStored, fnDigest(9), 20)), std::vector<int>({1})) << "past its days";
  EXPECT_EQ(fnFirsts(CDavCardStore::Outdated(vecStored, fnDigest(9), 3)), std::vector<int>({1, 2}))
      << "the new one and the two newest stay";
  EXPECT_EQ(fnFirsts(CDavCardStore::Outdated(vecStored, fnDigest(2), 3)), std::vector<int>({1}))
      << "one told again is not counted twice";
  EXPECT_EQ(fnFirsts(CDavCardStore::Outdated(vecStored, fnDigest(9), 1)), std::vector<int>({1, 2, 3, 4}));
}

TEST(LoginThrottle, FailuresWithinTheWindowStopThePeerUntilTheOldestLeaves) {
  using namespace std::chrono;
  CLoginThrottle throttle(3, seconds(60));
  const auto tp0 = CLoginThrottle::Clock::time_point() + hours(1);
  int nRetry = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(throttle.MayTry("10.0.0.1", nRetry, tp0 + seconds(i))) << "try " << i;
    throttle.Failed("10.0.0.1", tp0 + seconds(i));
  }
  EXPECT_FALSE(throttle.MayTry("10.0.0.1", nRetry, tp0 + seconds(10)));
  EXPECT_EQ(nRetry, 50) << "the first failure leaves the window at 60 s";
  EXPECT_TRUE(throttle.MayTry("10.0.0.2", nRetry, tp0 + seconds(10))) << "another peer is not slowed";
  EXPECT_TRUE(throttle.MayTry("10.0.0.1", nRetry, tp0 + seconds(60))) << "one failure has left the window";
  throttle.Failed("10.0.0.1", tp0 + seconds(60));
  EXPECT_FALSE(throttle.MayTry("10.0.0.1", nRetry, tp0 + seconds(60)));
  EXPECT_EQ(nRetry, 1) << "the failure at 1 s leaves next";

  CLoginThrottle off(0, seconds(60));
  for (int i = 0; i < 100; ++i) off.Failed("10.0.0.1", tp0);
  EXPECT_TRUE(off.MayTry("10.0.0.1", nRetry, tp0)) << "0 turns the limit off";
}

TEST(LoginThrottle, ManyPeersStayBounded) {
  using namespace std::chrono;
  CLoginThrottle throttle(2, seconds(60));
  const auto tp0 = CLoginThrottle::Clock::time_point() + hours(1);
  throttle.Failed("victim", tp0 + seconds(50));
  throttle.Failed("victim", tp0 + seconds(50));
  // A flood of addresses from long ago makes room by forgetting the least recent ones.
  for (std::size_t i = 0; i < CLoginThrottle::kMaxPeers + 10; ++i) throttle.Failed("p" + std::to_string(i), tp0);
  int nRetry = 0;
  EXPECT_FALSE(throttle.MayTry("victim", nRetry, tp0 + seconds(55))) << "the most recent peer is still slowed";
}

}  // namespace

namespace {

TEST(DavCasemap, TextsCompareWithoutRegardToCaseInAnyScript) {
  using EMatch = CDavCasemap::EMatch;
  struct Row {
    const char* m_pszLabel;
    const char* m_pszValue;
    const char* m_pszNeedle;
    EMatch m_eMatch;
    bool m_bMatches;
  } const rows[] = {
      {"umlaut", "Müller", "müller", EMatch::Equals, true},
      {"umlaut in capitals", "Müller", "MÜLLER", EMatch::Equals, true},
      {"Cyrillic", "Петров", "ПЕТРОВ", EMatch::Equals, true},
      {"Cyrillic start", "Петрова", "петр", EMatch::StartsWith, true},
      {"Greek end", "Παπαδόπουλος", "ΠΟΥΛΟΣ", EMatch::EndsWith, true},
      {"composed and decomposed accents", "José", "JOSE\xCC\x81", EMatch::Equals, true},
      {"the accent still counts", "José", "jose", EMatch::Equals, false},
      {"digraph in its three cases", "\xC7\x86", "\xC7\x84", EMatch::Equals, true},
      {"ligature and its letters", "\xEF\xAC\x81sh", "FISH", EMatch::Equals, true},
      {"contains across scripts", "Anna Петрова-Smith", "ПЕТРОВА-S", EMatch::Contains, true},
      {"no match", "Müller", "Möller", EMatch::Contains, false},
      {"bytes that are not UTF-8 compare as they are", "a\xFF", "A\xFF", EMatch::Equals, true},
      {"empty needle", "anything", "", EMatch::Contains, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(CDavCasemap::Matches(row.m_pszValue, row.m_pszNeedle, row.m_eMatch), row.m_bMatches) << row.m_pszLabel;
}

}  // namespace

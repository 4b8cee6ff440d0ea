// The parts of the CardDAV service that need no gateway: reading request bodies whatever
// prefixes a client chose, the multistatus text, Basic credentials, path segments and sync
// tokens, the Unicode case mapping of text comparisons, and the slow-down of failed logins
// over its sliding window.
#include "server/carddav/CCardDavService.h"
#include "server/carddav/CDavAccounts.h"
#include "server/carddav/CDavCasemap.h"
#include "server/carddav/CDavSyncState.h"
#include "server/carddav/CDavXml.h"
#include "server/carddav/CLoginThrottle.h"
#include "foundation/CCodecs.h"

#include <gtest/gtest.h>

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

TEST(CardDavService, SegmentsAndSyncTokens) {
  EXPECT_EQ(CCardDavService::EncodeSegment("J\xC3\xBCrgen M/x%y?.vcf"), "J%C3%BCrgen%20M%2Fx%25y%3F.vcf");
  EXPECT_EQ(CCardDavService::EncodeSegment("a@b.c~d_e-f"), "a@b.c~d_e-f");
  CDavSyncState state;
  state.Set(0, 42);
  state.Set(3141592653u, 7);
  CDavSyncState read;
  ASSERT_TRUE(CDavSyncState::Parse(state.Token(), read)) << state.Token();
  EXPECT_EQ(read.m_mapNodes, state.m_mapNodes);
  for (const char* pszBad :
       {"", "urn:x-corvinadex:sync:", "urn:x-corvinadex:sync:42" /* the earlier form: a sync from the start */,
        "urn:x-corvinadex:sync:0.-1", "urn:x-corvinadex:sync:0.1x", "urn:x-corvinadex:sync:0.1_0.2" /* a node twice */,
        "urn:x-corvinadex:sync:4294967296.1", "http://other.example/sync/3",
        "urn:x-corvinadex:sync:0.99999999999999999999"})
    EXPECT_FALSE(CDavSyncState::Parse(pszBad, read)) << pszBad;
}

TEST(DavSyncState, TokensComparedNodeByNodeAndCutWhereAReportStopped) {
  CDavSyncState book;  // the book now: node 1 at 9, node 5 at 4
  book.Set(1, 9);
  book.Set(5, 4);
  CDavSyncState since;
  since.Set(1, 3);
  EXPECT_TRUE(since.Reached(book));
  CDavSyncState future = since;
  future.Set(5, 5);
  EXPECT_FALSE(future.Reached(book)) << "a token from the future";
  CDavSyncState pruned;
  pruned.Set(5, 2);
  EXPECT_TRUE(since.OlderThan(pruned)) << "node 5's tombstones up to 2 are gone, the token has none of them";
  EXPECT_FALSE(book.OlderThan(pruned));

  EXPECT_EQ(since.RangeSql(book, "n", "v"), "((n = 1 AND v > 3 AND v <= 9) OR (n = 5 AND v > 0 AND v <= 4))");
  EXPECT_EQ(book.RangeSql(book, "n", "v"), "0") << "nothing after the book's own state";
  // Cut inside node 5's changes: node 1's are all reported.
  EXPECT_EQ(since.CutAt(book, 5, 2).Token(), "urn:x-corvinadex:sync:1.9_5.2");
  // Cut inside node 1's: node 5 stays where it was.
  EXPECT_EQ(since.CutAt(book, 1, 6).Token(), "urn:x-corvinadex:sync:1.6");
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

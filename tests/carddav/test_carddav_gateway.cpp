// The CardDAV service of a real gateway over HTTP: discovery, logins and their slow-down,
// one account never reaching another's cards, the conditions of PUT and DELETE, broken
// cards, and every way a record changes (the desktop program's own statements, an import,
// a device's writes) showing once in ETags and sync reports.
#include "CCardDavTestSupport.h"
#include "../support/CTestAppFolder.h"
#include "records/CRecordDetailsSql.h"
#include "vcard/CVCardImport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <set>

namespace {

// Drives a running gateway from two sides and checks that they agree: SQL commands sent the way
// the desktop program sends them, through m_pCommands, and DAV requests sent the way a device
// does, through clients made by As(). A typical test makes accounts of its own, changes records
// from one side and then reads ETags, sync reports or table rows from the other. Sync tests carry
// the token from each answer into the next request, so their steps depend on order. The fixture's
// tests use the gateway that CardDavGateway() hands out, while the last two start their own
// because they need other command line arguments.
CGatewayProcess& Gateway() { return CardDavGateway(); }

// Each test gets a fresh command client, but the gateway and its database outlast the test. Checks
// therefore have to be narrowed to the test's own accounts, by user_id, by CLSID or by the path of
// the book.
class CardDavGateway : public ::testing::Test {
protected:
  // A fatal failure here keeps GoogleTest from running the test body, so the bodies can use
  // m_pCommands without checking it for null.
  void SetUp() override {
    ASSERT_TRUE(Gateway().IsRunning());
    m_pCommands = std::make_unique<CGatewayTestClient>(Gateway().Port());
  }
  std::string BookOf(const CTestAccount& account) { return "/dav/books/" + account.m_strName + "/contacts/"; }
  // Builds a new client on each call, so a test can keep one for many requests or use a temporary
  // for a single request. Threads that write at the same time each make their own.
  CDavTestClient As(const CTestAccount& account) {
    return CDavTestClient(Gateway().Port(), account.m_strName, account.m_strPassword);
  }
  std::unique_ptr<CGatewayTestClient> m_pCommands;
};

// Other tests depend on these values: the first name Jürgen is looked up in the table after a PUT,
// the address at example.org is what the query test searches for and replaces, and the lack of a
// NICKNAME gives one filter its zero matches. The lines end in CRLF as vCard requires, and the \\n
// in NOTE reaches the gateway as a backslash and an n, the escaped form of a line break.
const char kCard[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%UID%\r\nFN:Jürgen Ölmann\r\nN:Ölmann;Jürgen;;;\r\n"
    "TEL;TYPE=CELL:+49 151 1234567\r\nEMAIL;TYPE=HOME:j@example.org\r\nNOTE:first line\\nsecond line\r\n"
    "BDAY:1985-04-15\r\nEND:VCARD\r\n";

// Swaps the five characters of the %UID% mark for the given UID, so Card("q1") holds the line
// UID:q1. Only the first mark is replaced, and kCard has just one.
std::string Card(const std::string& strUid) {
  std::string strCard = kCard;
  strCard.replace(strCard.find("%UID%"), 5, strUid);
  return strCard;
}

// Walks the way a client does that knows only the host: well-known address, service root,
// principal, home set, book. The home path used for the listing is the one the principal's answer
// gave, so a wrong href breaks the chain here as it would in a client.
TEST_F(CardDavGateway, DiscoveryFromTheBaseUrlFindsTheOneBook) {
  const CTestAccount account = MakeAccount(*m_pCommands, "disc");
  CDavTestClient dav = As(account);
  CDavTestClient anonymous(Gateway().Port());
  // Sent without credentials on purpose: the redirect and OPTIONS have to answer before a client
  // has logged in.
  const CDavAnswer wellKnown = anonymous.Send("GET", "/.well-known/carddav");
  EXPECT_EQ(wellKnown.m_nStatus, 301);
  EXPECT_EQ(wellKnown.Header("Location"), "/dav/");
  const CDavAnswer options = anonymous.Send("OPTIONS", "/dav/");
  EXPECT_EQ(options.m_nStatus, 200);
  EXPECT_NE(options.Header("DAV").find("addressbook"), std::string::npos) << options.Header("DAV");

  const std::string strPrincipal = "/dav/principals/" + account.m_strName + "/";
  // A client may start at either path. Each answer is looked up under the very path that was
  // asked, so the href in the multistatus must repeat it; a missing href yields an empty entry and
  // fails the comparison.
  for (const char* pszStart : {"/", "/dav/"}) {
    const CDavAnswer root = dav.Propfind(pszStart, "0", "<D:current-user-principal/>");
    ASSERT_EQ(root.m_nStatus, 207) << pszStart << root.m_strBody;
    EXPECT_EQ(ReadMultistatus(root.m_strBody)[pszStart].m_mapProps["current-user-principal"], strPrincipal) << pszStart;
  }
  const CDavAnswer principal = dav.Propfind(strPrincipal, "0", "<C:addressbook-home-set/><D:resourcetype/>");
  ASSERT_EQ(principal.m_nStatus, 207);
  const std::string strHome = ReadMultistatus(principal.m_strBody)[strPrincipal].m_mapProps["addressbook-home-set"];
  EXPECT_EQ(strHome, "/dav/books/" + account.m_strName + "/");
  // Depth 1 lists the home itself and its children, so the two entries expected below are the home
  // and the single book.
  const CDavAnswer home = dav.Propfind(strHome, "1", "<D:resourcetype/><D:current-user-principal/>");
  ASSERT_EQ(home.m_nStatus, 207);
  auto mapHome = ReadMultistatus(home.m_strBody);
  ASSERT_EQ(mapHome.size(), 2u) << home.m_strBody;
  EXPECT_EQ(mapHome[BookOf(account)].m_mapProps["resourcetype"], "collection+addressbook");
  EXPECT_EQ(mapHome[BookOf(account)].m_mapProps["current-user-principal"], strPrincipal);
  // The book says what clients ask of it; unknown properties are reported missing.
  const CDavAnswer book = dav.Propfind(BookOf(account), "0",
                                       "<CS:getctag/><D:sync-token/><C:supported-address-data/><D:displayname/>"
                                       "<X:colour xmlns:X=\"urn:example\"/>");
  ASSERT_EQ(book.m_nStatus, 207);
  EXPECT_NE(book.m_strBody.find("version=\"4.0\""), std::string::npos);
  // The text pins down three things at once: the unknown property comes back with its own prefix
  // and namespace, it closes its group of properties, and that group has status 404 while the
  // request as a whole is still 207.
  EXPECT_NE(book.m_strBody.find("<X:colour xmlns:X=\"urn:example\"/></D:prop><D:status>HTTP/1.1 404"), std::string::npos)
      << book.m_strBody;
}

TEST_F(CardDavGateway, MissingOrWrongCredentialsGet401WithABasicChallenge) {
  const CTestAccount account = MakeAccount(*m_pCommands, "auth");
  struct Row {
    const char* m_pszLabel;
    std::string m_strUser;
    std::string m_strPassword;
    bool m_bAuth;
  } const rows[] = {
      {"no credentials", "", "", false},
      {"wrong password", account.m_strName, "not it", true},
      {"password in another case", account.m_strName, "S3CRET PASS", true},
      {"no such account", "nobody-" + account.m_strName, account.m_strPassword, true},
      {"attack: SQL in the user name", "x' OR '1'='1", account.m_strPassword, true},
  };
  std::set<std::string> setRefusals;  // what a client with credentials is told
  for (const Row& row : rows) {
    // The row without credentials uses the constructor that takes only a port, which is a
    // different case from sending an empty name and password.
    CDavTestClient dav = row.m_bAuth ? CDavTestClient(Gateway().Port(), row.m_strUser, row.m_strPassword)
                                     : CDavTestClient(Gateway().Port());
    const CDavAnswer answer = dav.Propfind(BookOf(account), "0", "<D:getetag/>");
    EXPECT_EQ(answer.m_nStatus, 401) << row.m_pszLabel;
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // header begins with the Basic scheme.
    EXPECT_EQ(answer.Header("WWW-Authenticate").rfind("Basic realm=", 0), 0u) << row.m_pszLabel;
    // Joins the challenge and the body so that a difference in either one adds a second entry to
    // the set. The row without credentials is left out, since its refusal may read differently.
    if (row.m_bAuth) setRefusals.insert(answer.Header("WWW-Authenticate") + "\n" + answer.m_strBody);
  }
  // An unknown user name is refused exactly as a wrong password (and, in the service, after
  // the same password check), so names cannot be told apart.
  EXPECT_EQ(setRefusals.size(), 1u);
  // The same request with the right password succeeds, which shows that the refusals above came
  // from the credentials and not from the path or the property.
  EXPECT_EQ(As(account).Propfind(BookOf(account), "0", "<D:getetag/>").m_nStatus, 207);
}

// The order matters: the first login is what turns the stored plain password into a hash, so the
// column is read only after it, and the second login then has to pass against the hash.
TEST_F(CardDavGateway, APlainPasswordOfAnOlderClientIsAcceptedOnceAndStoredAsItsHash) {
  const CTestAccount account = MakeAccount(*m_pCommands, "plain", false);
  EXPECT_EQ(As(account).Propfind(BookOf(account), "0", "<D:displayname/>").m_nStatus, 207);
  const std::string strStored = QueryRow(*m_pCommands, "SELECT password FROM quorvendal_users WHERE user_id = " +
                                                           std::to_string(account.m_nUserId))["password"];
  EXPECT_TRUE(CPasswordHash::IsHash(strStored));
  // Checking the form alone would also accept a hash of something else; this proves that the
  // stored hash belongs to the account's password.
  EXPECT_TRUE(CPasswordHash::Verify(account.m_strPassword, strStored));
  EXPECT_EQ(As(account).Propfind(BookOf(account), "0", "<D:displayname/>").m_nStatus, 207) << "and then by its hash";
}

TEST_F(CardDavGateway, AnAccountNeverReachesAnothersCards) {
  const CTestAccount alice = MakeAccount(*m_pCommands, "alice");
  const CTestAccount bob = MakeAccount(*m_pCommands, "bob");
  // Adding the user id to a twelve-digit number fills the last group of the id: user 42 gives
  // 100000000042. The group keeps its twelve digits without any padding.
  const std::string strBobCard = "0b0b0b0b-0000-4000-8000-" + std::to_string(100000000000 + bob.m_nUserId);
  InsertRecord(*m_pCommands, MakeRecord(bob, strBobCard, "Bob's friend"));
  CDavTestClient dav = As(alice);
  struct Row {
    const char* m_pszLabel;
    std::string m_strMethod;
    std::string m_strPath;
  } const rows[] = {
      {"the other's book", "PROPFIND", BookOf(bob)},
      {"the other's principal", "PROPFIND", "/dav/principals/" + bob.m_strName + "/"},
      {"the other's card by its path", "GET", BookOf(bob) + strBobCard + ".vcf"},
      {"the other's card in one's own book", "GET", BookOf(alice) + strBobCard + ".vcf"},
      {"overwrite the other's card in one's own book", "DELETE", BookOf(alice) + strBobCard + ".vcf"},
      {"attack: dot segments to the other's book", "PROPFIND", BookOf(alice) + "../../" + bob.m_strName + "/contacts/"},
  };
  // Each row has to end in 404, the answer a name that does not exist gets, so the status does not
  // reveal that the other account has something there. In the last row the path would resolve to
  // /dav/books/, the other's name and /contacts/, which must give no more than asking for that
  // book directly.
  for (const Row& row : rows) {
    const CDavAnswer answer = dav.Send(row.m_strMethod, row.m_strPath, std::string(), {{"Depth", "1"}});
    EXPECT_EQ(answer.m_nStatus, 404) << row.m_pszLabel << ": " << answer.m_strBody;
  }
  // A PUT to the other's name makes a card of one's own; the other's record is untouched.
  const CDavAnswer put = dav.Send("PUT", BookOf(alice) + strBobCard + ".vcf", Card(strBobCard));
  // The status 201 means that a card was created; a 204 would mean that the gateway had taken the
  // other account's record for the one to update.
  EXPECT_EQ(put.m_nStatus, 201);
  // Had the PUT reached this record, its first name would now be Jürgen, the one in Card().
  EXPECT_EQ(QueryRow(*m_pCommands, "SELECT firstName, user_id FROM quorvendal_addressbook WHERE CLSID = '" + strBobCard +
                                       "'")["firstName"],
            "Bob's friend");
  // The request goes to the account's own book but names an href in the other's. The report as a
  // whole succeeds with 207 and the refusal sits on the single href as 404. The account's own book
  // holds a card of the same file name by now, which must not be served in its place.
  const CDavAnswer multiget =
      dav.Send("REPORT", BookOf(alice),
               "<C:addressbook-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:prop><D:getetag/>"
               "<C:address-data/></D:prop><D:href>" + BookOf(bob) + strBobCard + ".vcf</D:href></C:addressbook-multiget>");
  ASSERT_EQ(multiget.m_nStatus, 207);
  EXPECT_EQ(multiget.m_strBody.find("Bob's friend"), std::string::npos) << multiget.m_strBody;
  EXPECT_EQ(ReadMultistatus(multiget.m_strBody)[BookOf(bob) + strBobCard + ".vcf"].m_nStatus, 404);
}

// One card goes through its whole life, each step relying on the state the one before left:
// created, refused as a second create, updated with its tag, refused with the old tag, deleted
// with the new one, and then gone.
TEST_F(CardDavGateway, PutAndDeleteHonourTheirConditions) {
  const CTestAccount account = MakeAccount(*m_pCommands, "cond");
  CDavTestClient dav = As(account);
  const std::string strCard = BookOf(account) + "phone-card-1.vcf";
  // If-None-Match with a star means store only if nothing has this name yet. The first request
  // meets that and creates the card; the identical second one does not and gets 412.
  EXPECT_EQ(dav.Send("PUT", strCard, Card("phone-card-1"), {{"If-None-Match", "*"}}).m_nStatus, 201);
  EXPECT_EQ(dav.Send("PUT", strCard, Card("phone-card-1"), {{"If-None-Match", "*"}}).m_nStatus, 412)
      << "a second create of the same name";
  // If-Match needs an existing card, so a name that was never stored fails the condition instead
  // of being created.
  EXPECT_EQ(dav.Send("PUT", BookOf(account) + "never.vcf", Card("never"), {{"If-Match", "\"1\""}}).m_nStatus, 412)
      << "an update of a card that is not there";
  const CDavAnswer get = dav.Send("GET", strCard);
  ASSERT_EQ(get.m_nStatus, 200);
  const std::string strETag = get.Header("ETag");
  ASSERT_FALSE(strETag.empty());
  EXPECT_NE(get.m_strBody.find("UID:phone-card-1\r\n"), std::string::npos) << "the client's own UID stays";
  // The body is the same text that is already stored, yet the write has to give the card a new
  // tag: the same If-Match is refused straight afterwards, and the tag read back below differs.
  EXPECT_EQ(dav.Send("PUT", strCard, Card("phone-card-1"), {{"If-Match", strETag}}).m_nStatus, 204);
  // The first device's tag is stale now.
  EXPECT_EQ(dav.Send("PUT", strCard, Card("phone-card-1"), {{"If-Match", strETag}}).m_nStatus, 412);
  EXPECT_EQ(dav.Send("DELETE", strCard, std::string(), {{"If-Match", strETag}}).m_nStatus, 412);
  // The tag is fetched again because the one in strETag is stale; the conditional DELETE succeeds
  // only with the current one.
  const std::string strNewTag = dav.Send("GET", strCard).Header("ETag");
  EXPECT_NE(strNewTag, strETag);
  EXPECT_EQ(dav.Send("DELETE", strCard, std::string(), {{"If-Match", strNewTag}}).m_nStatus, 204);
  EXPECT_EQ(dav.Send("GET", strCard).m_nStatus, 404);
  // Without a condition there is nothing to fail with 412, so deleting a card that is already gone
  // is a plain 404.
  EXPECT_EQ(dav.Send("DELETE", strCard).m_nStatus, 404);

  // One card per UID in a book: a second name for a card the book has is refused.
  const std::string strGuid = "c0c0c0c0-0000-4000-8000-" + std::to_string(100000000000 + account.m_nUserId);
  ASSERT_EQ(dav.Send("PUT", BookOf(account) + "first-name.vcf", Card(strGuid)).m_nStatus, 201);
  // Neither the path nor a condition stands in the way here; only the UID, already stored under
  // first-name.vcf, leads to the 409. The body names the CardDAV precondition no-uid-conflict,
  // which lets a client tell this from other conflicts.
  const CDavAnswer conflict = dav.Send("PUT", BookOf(account) + "second-name.vcf", Card(strGuid));
  EXPECT_EQ(conflict.m_nStatus, 409);
  EXPECT_NE(conflict.m_strBody.find("no-uid-conflict"), std::string::npos) << conflict.m_strBody;
}

TEST_F(CardDavGateway, ABrokenCardIsRefusedAndStoresNothing) {
  const CTestAccount account = MakeAccount(*m_pCommands, "broken");
  CDavTestClient dav = As(account);
  // Rows are meant to be wrong in one respect each. The two joined cards are each complete, and
  // the card sent as JSON is a good one, so its 415 can come only from the content type.
  struct Row {
    const char* m_pszLabel;
    std::string m_strBody;
    std::string m_strType;
    int m_nStatus;
  } const rows[] = {
      {"no END:VCARD", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Half\r\n", "text/vcard", 400},
      {"not a vCard at all", "hello", "text/vcard", 400},
      {"two cards in one resource", Card("a") + Card("b"), "text/vcard", 400},
      {"no name to store", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x\r\nEND:VCARD\r\n", "text/vcard", 400},
      {"an unknown version", "BEGIN:VCARD\r\nVERSION:9.9\r\nFN:X\r\nEND:VCARD\r\n", "text/vcard", 400},
      {"another content type", Card("c"), "application/json", 415},
  };
  for (const Row& row : rows) {
    const CDavAnswer answer = dav.Send("PUT", BookOf(account) + "bad.vcf", row.m_strBody, {{"Content-Type", row.m_strType}});
    EXPECT_EQ(answer.m_nStatus, row.m_nStatus) << row.m_pszLabel << ": " << answer.m_strBody;
  }
  // One count after all the rows is enough, since a card stored by any of them would make it more
  // than zero. Counting by owner also finds a record kept under some name other than bad.vcf.
  EXPECT_EQ(QueryRow(*m_pCommands, "SELECT COUNT(*) AS n FROM quorvendal_addressbook WHERE user_id = " +
                                       std::to_string(account.m_nUserId))["n"],
            "0");
  // The elements are left open, so the body breaks off before it is well-formed XML.
  EXPECT_EQ(dav.Send("PROPFIND", BookOf(account), "<D:propfind xmlns:D=\"DAV:\"><D:prop>").m_nStatus, 400)
      << "a PROPFIND body that is not XML";
}

// Three records take three roles: one stays as it is, one is edited, one is deleted. The second
// sync must report the last two and leave out the first.
TEST_F(CardDavGateway, TheDesktopProgramsChangesShowInETagsAndSyncReports) {
  const CTestAccount account = MakeAccount(*m_pCommands, "desk");
  CDavTestClient dav = As(account);
  const std::string strBase = "d0d0d0d0-0000-4000-8000-" + std::to_string(100000000000 + account.m_nUserId);
  // The id has 36 characters; the first 35 are kept and a digit of its own is added, so the three
  // ids differ only in their last place.
  AddressRecord kept = MakeRecord(account, strBase.substr(0, 35) + "1", "Kept");
  AddressRecord changed = MakeRecord(account, strBase.substr(0, 35) + "2", "Changed");
  AddressRecord gone = MakeRecord(account, strBase.substr(0, 35) + "3", "Gone");
  for (const AddressRecord* pRecord : {&kept, &changed, &gone}) InsertRecord(*m_pCommands, *pRecord);

  std::string strToken;
  // An empty token asks for a first sync, which reports the whole book and gives the token that
  // later syncs start from.
  const CDavAnswer first = dav.SyncCollection(BookOf(account), "");
  ASSERT_EQ(first.m_nStatus, 207) << first.m_strBody;
  auto mapFirst = ReadMultistatus(first.m_strBody, &strToken);
  EXPECT_EQ(mapFirst.size(), 3u);
  ASSERT_FALSE(strToken.empty());
  const std::string strChangedHref = BookOf(account) + changed.CLSID + ".vcf";
  const std::string strOldTag = mapFirst[strChangedHref].m_mapProps["getetag"];

  changed.Notes = "changed on the desktop";
  UpdateRecord(*m_pCommands, changed);
  DeleteRecord(*m_pCommands, gone.CLSID);
  std::string strNext;
  const CDavAnswer second = dav.SyncCollection(BookOf(account), strToken);
  ASSERT_EQ(second.m_nStatus, 207);
  auto mapSecond = ReadMultistatus(second.m_strBody, &strNext);
  // Two of three records are expected: a third entry would mean that the untouched one is reported
  // as well, which would make devices fetch it again for nothing.
  ASSERT_EQ(mapSecond.size(), 2u) << second.m_strBody;
  EXPECT_EQ(mapSecond[strChangedHref].m_nStatus, 200);
  EXPECT_NE(mapSecond[strChangedHref].m_mapProps["getetag"], strOldTag);
  EXPECT_EQ(mapSecond[BookOf(account) + gone.CLSID + ".vcf"].m_nStatus, 404) << "the deletion is reported";
  EXPECT_NE(strNext, strToken);
  EXPECT_EQ(ReadMultistatus(dav.SyncCollection(BookOf(account), strNext).m_strBody).size(), 0u) << "nothing since";

  // The card carries the change; the columns a card never holds stay after a device's PUT.
  changed.comp_web_Login_ID = "jdoe";
  changed.comp_web_LogPwd = "site password";
  UpdateRecord(*m_pCommands, changed);
  // The Accept header asks for version 4.0, so the text checked below is a converted card and not
  // the 3.0 form that the tests upload.
  const CDavAnswer get = dav.Send("GET", strChangedHref, std::string(), {{"Accept", "text/vcard; version=4.0"}});
  ASSERT_EQ(get.m_nStatus, 200);
  EXPECT_NE(get.m_strBody.find("VERSION:4.0"), std::string::npos);
  EXPECT_NE(get.m_strBody.find("NOTE:changed on the desktop"), std::string::npos) << get.m_strBody;
  EXPECT_EQ(get.m_strBody.find("site password"), std::string::npos);
  // The tag was read with the 4.0 form while the card sent here is 3.0. It has to be accepted all
  // the same, because it stands for the state of the card and not for one way of writing it.
  EXPECT_EQ(dav.Send("PUT", strChangedHref, Card(changed.CLSID), {{"If-Match", get.Header("ETag")}}).m_nStatus, 204);
  const auto row = QueryRow(*m_pCommands, "SELECT firstName, comp_web_LogPwd FROM quorvendal_addressbook WHERE CLSID = '" +
                                              changed.CLSID + "'");
  // The new first name proves that the PUT was carried out, so the password column kept its value
  // through a real update and not because nothing was written.
  EXPECT_EQ(row.at("firstName"), "Jürgen");
  EXPECT_EQ(row.at("comp_web_LogPwd"), "site password");

  // A change of the record's More details alone is a change of its card.
  const std::string strBeforeDetails = dav.Send("GET", strChangedHref).Header("ETag");
  ASSERT_EQ(m_pCommands
                ->Command("INSERT", CRecordDetailsSql::BuildWriteStatement(account.m_nUserId, changed.CLSID,
                                                                          {{"NICKNAME", "", "Jay"}}))
                .m_nStatus,
            200);
  const CDavAnswer withDetails = dav.Send("GET", strChangedHref);
  EXPECT_NE(withDetails.Header("ETag"), strBeforeDetails);
  EXPECT_NE(withDetails.m_strBody.find("NICKNAME:Jay"), std::string::npos) << withDetails.m_strBody;

  // Tokens the gateway cannot have given are refused with 403 and not answered with an empty
  // report. A client would take an empty report to mean that it is up to date, while a refusal
  // makes it start again with an empty token.
  EXPECT_EQ(dav.SyncCollection(BookOf(account), "urn:x-corvinadex:sync:999999999").m_nStatus, 403)
      << "a token from the future";
  EXPECT_EQ(dav.SyncCollection(BookOf(account), "http://elsewhere/token").m_nStatus, 403);
}

// Each way a record changes shows in the next sync once, as a new ETag (the one GET gives)
// or as gone, and the sync after it reports nothing: the desktop program's statements (a
// save with a change, one that changes nothing, its More details added, changed and
// removed, two saves in a row, a delete), a record moved to another owner, an import of a
// vCard file, a device's PUT and DELETE, and a save between a listing and the sync that
// starts from the listing's token. A sync with nothing new keeps its token and stores nothing.
TEST_F(CardDavGateway, EveryWayARecordChangesShowsOnceInTheNextSync) {
  const CTestAccount account = MakeAccount(*m_pCommands, "ways");
  const CTestAccount other = MakeAccount(*m_pCommands, "waysother");
  CDavTestClient dav = As(account);
  const std::string strBook = BookOf(account);
  // The fixed part has 24 characters and 11 digits follow, so the stem is 35 long and each record
  // adds the last one.
  const std::string strStem = "8c000000-0000-4000-8000-" + std::to_string(100000000000 + account.m_nUserId).substr(0, 11);
  auto fnRecord = [&](char c, const char* pszFirst) { return MakeRecord(account, strStem + c, pszFirst); };
  AddressRecord saved = fnRecord('1', "Saved");
  AddressRecord details = fnRecord('2', "Details");
  AddressRecord twice = fnRecord('3', "Twice");
  const AddressRecord deleted = fnRecord('4', "Deleted");
  AddressRecord moved = fnRecord('5', "Moved");
  const AddressRecord added = fnRecord('6', "Added");
  // The record named added is left out because its insertion is the first change in the table, so
  // the first sync finds five cards.
  for (const AddressRecord* pRecord : std::initializer_list<const AddressRecord*>{&saved, &details, &twice, &deleted, &moved})
    InsertRecord(*m_pCommands, *pRecord);
  auto fnHref = [&](const AddressRecord& record) { return strBook + record.CLSID + ".vcf"; };
  // A fatal assertion inside a lambda only leaves the lambda. The test goes on, and the failed
  // write would then also show as a wrong report in the row that made it.
  auto fnDetails = [&](const CRecordDetails& values) {
    ASSERT_EQ(m_pCommands->Command("INSERT", CRecordDetailsSql::BuildWriteStatement(account.m_nUserId, details.CLSID, values))
                  .m_nStatus,
              200);
  };
  // Stored before the first sync, so these values belong to the starting state and the rows about
  // details report only their own change.
  fnDetails({{"NICKNAME", "", "Det"}, {"TEL", "TYPE=HOME", "+33 1 00 00 00 01"}});
  CTestAppFolder app;
  // The import below runs the program's own code inside this test, so it needs a client
  // configuration that leads to the port of the test's gateway.
  app.WriteClientConfig(CTestAppFolder::LocalBaseUrl(Gateway().Port()), "300");
  CAutoCode_User records;
  const std::string strImported = strStem + "7";
  const std::string strPhone = strBook + "phone-ways.vcf";

  std::string strToken;
  std::map<std::string, std::string> mapTags;  // href -> ETag last reported
  // The report is parsed once for both results, the tags collected here and the token to start
  // from. The temporary map lives until the loop ends.
  for (auto& entry : ReadMultistatus(dav.SyncCollection(strBook, "").m_strBody, &strToken))
    mapTags[entry.first] = entry.second.m_mapProps["getetag"];
  ASSERT_EQ(mapTags.size(), 5u);

  // One way of changing the book and the exact report expected from it. An empty m_mapReported
  // stands for a change that must go unnoticed, in which case the token has to stay the same too.
  struct Row {
    const char* m_pszLabel;
    std::function<void()> m_fnChange;
    std::map<std::string, int> m_mapReported;  // href -> 200 (changed or new) or 404 (gone)
    bool m_bFromListing = false;               // the sync starts from a PROPFIND's token
  };
  // The rows run in this order and build on each other. The save that changes nothing repeats the
  // record as the row before left it, the details rows go from two values to three and back, and
  // the device's DELETE removes the card its PUT created. A row added in between must not disturb
  // these states.
  const Row rows[] = {
      {"the desktop's Add", [&] { InsertRecord(*m_pCommands, added); }, {{fnHref(added), 200}}},
      {"a save with a change", [&] { saved.Notes = "changed"; UpdateRecord(*m_pCommands, saved); },
       {{fnHref(saved), 200}}},
      {"a save with a change after a listing", [&] { saved.city = "Lyon"; UpdateRecord(*m_pCommands, saved); },
       {{fnHref(saved), 200}}, true},
      {"a save that changes nothing", [&] { UpdateRecord(*m_pCommands, saved); }, {}},
      {"a More details value added",
       [&] { fnDetails({{"NICKNAME", "", "Det"}, {"TEL", "TYPE=HOME", "+33 1 00 00 00 01"}, {"NOTE", "", "x"}}); },
       {{fnHref(details), 200}}},
      {"a More details value changed",
       [&] { fnDetails({{"NICKNAME", "", "Dee"}, {"TEL", "TYPE=HOME", "+33 1 00 00 00 01"}, {"NOTE", "", "x"}}); },
       {{fnHref(details), 200}}},
      {"a More details value removed",
       [&] {
         // The rows before left three values on the record, so trimming with 2 has one to take
         // away.
         ASSERT_EQ(m_pCommands->Command("DELETE", CRecordDetailsSql::BuildTrimStatement(account.m_nUserId, details.CLSID, 2))
                       .m_nStatus,
                   200);
       },
       {{fnHref(details), 200}}},
      {"two saves in a row",
       [&] {
         twice.Notes = "first";
         // Both saves fall between two syncs, so the card is to appear once. Its tag is compared
         // with the one GET gives, which by then is that of the second save.
         UpdateRecord(*m_pCommands, twice);
         twice.Notes = "second";
         UpdateRecord(*m_pCommands, twice);
       },
       {{fnHref(twice), 200}}},
      {"the desktop's delete", [&] { DeleteRecord(*m_pCommands, deleted.CLSID); }, {{fnHref(deleted), 404}}},
      {"a record moved to another owner",
       [&] {
         // Changes the owner directly in the table, without a delete. To the first owner the card
         // must look deleted all the same; that it turns up in the other book is checked after the
         // loop.
         ASSERT_EQ(m_pCommands
                       ->Command("INSERT", "UPDATE quorvendal_addressbook SET user_id = " + std::to_string(other.m_nUserId) +
                                               " WHERE CLSID = '" + moved.CLSID + "'")
                       .m_nStatus,
                   200);
       },
       {{fnHref(moved), 404}}},
      {"an import of a vCard file",
       [&] {
         const std::string strFile = app / "import.vcf";
         // The unnamed stream is destroyed at the end of this statement, which writes out and
         // closes the file before the import opens it. The UID is the id under which the imported
         // card is expected in the book.
         std::ofstream(strFile) << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" << strImported
                                << "\r\nFN:Ida Imported\r\nN:Imported;Ida;;;\r\nTEL;TYPE=CELL:+33 6 11 22 33 44\r\n"
                                   "NICKNAME:Idi\r\nEND:VCARD\r\n";
         EXPECT_EQ(CVCardImport(records).ImportFile(strFile, account.m_nUserId).Summary(), "1 of 1 card imported.");
       },
       {{strBook + strImported + ".vcf", 200}}},
      {"a device's PUT",
       [&] {
         EXPECT_EQ(dav.Send("PUT", strPhone, Card("phone-ways"), {{"If-None-Match", "*"}}).m_nStatus, 201);
       },
       {{strPhone, 200}}},
      {"a device's DELETE", [&] { EXPECT_EQ(dav.Send("DELETE", strPhone).m_nStatus, 204); }, {{strPhone, 404}}},
  };
  for (const Row& row : rows) {
    if (row.m_bFromListing) {
      // The listing has to come before the change, because its token stands for the state the
      // client has just seen. A save made right after it must still appear in a sync from that
      // token.
      const CDavAnswer listing = dav.Propfind(strBook, "1", "<D:sync-token/><D:getetag/>");
      ASSERT_EQ(listing.m_nStatus, 207) << row.m_pszLabel;
      strToken = ReadMultistatus(listing.m_strBody)[strBook].m_mapProps["sync-token"];
    }
    row.m_fnChange();
    std::string strNext;
    const CDavAnswer answer = dav.SyncCollection(strBook, strToken);
    ASSERT_EQ(answer.m_nStatus, 207) << row.m_pszLabel << answer.m_strBody;
    auto mapReport = ReadMultistatus(answer.m_strBody, &strNext);
    std::map<std::string, int> mapStatuses;
    for (const auto& entry : mapReport) mapStatuses[entry.first] = entry.second.m_nStatus;
    // Comparing whole maps also catches hrefs that were not expected, not just missing ones or a
    // wrong status.
    EXPECT_EQ(mapStatuses, row.m_mapReported) << row.m_pszLabel;
    for (const auto& entry : mapReport) {
      // Entries reported as gone have no new tag to compare, so only the cards with status 200 go
      // on.
      if (entry.second.m_nStatus != 200) continue;
      const std::string strTag = entry.second.m_mapProps.at("getetag");
      // For a card not seen before, the lookup creates an empty string, so any tag counts as new.
      EXPECT_NE(strTag, mapTags[entry.first]) << row.m_pszLabel;
      // A device compares the tag from the report with the one it gets on download; if they
      // differed it would fetch the card again on each sync.
      EXPECT_EQ(dav.Send("GET", entry.first).Header("ETag"), strTag) << row.m_pszLabel;
      mapTags[entry.first] = strTag;
    }
    // Works in both directions: a change must give a new token, and a row without a reported
    // change must give back the one that was sent.
    EXPECT_EQ(strNext == strToken, row.m_mapReported.empty()) << row.m_pszLabel << ": a new token for a change only";
    std::string strAfter;
    // Starting from the new token must find nothing more, which proves that the change is reported
    // once and not again. The token has to stay the same here as well.
    EXPECT_TRUE(ReadMultistatus(dav.SyncCollection(strBook, strNext).m_strBody, &strAfter).empty()) << row.m_pszLabel;
    EXPECT_EQ(strAfter, strNext) << row.m_pszLabel;
    strToken = strNext;
  }
  // The moved record is the other owner's card now.
  EXPECT_EQ(ReadMultistatus(As(other).SyncCollection(BookOf(other), "").m_strBody).count(BookOf(other) + moved.CLSID + ".vcf"),
            1u);
  // Syncs with nothing new write no state.
  const std::string strStates = "SELECT COUNT(*) AS n FROM quorvendal_dav_state WHERE user_id = " +
                                std::to_string(account.m_nUserId);
  // Taken after the loop, so the rows stored for the real changes are already included and only
  // the three idle syncs could add to the count.
  const std::string strBefore = QueryRow(*m_pCommands, strStates)["n"];
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dav.SyncCollection(strBook, strToken).m_nStatus, 207);
  EXPECT_EQ(QueryRow(*m_pCommands, strStates)["n"], strBefore);
}

// A phone that asks for at most a few changes at a time gets the book in parts: each part
// ends with 507 for the book itself and a token that goes on where it stopped, through the
// first sync and later ones with changes and deletions, with and without the cards' data.
TEST_F(CardDavGateway, ASyncWithALimitComesInPartsThatAddUpToTheBook) {
  const CTestAccount account = MakeAccount(*m_pCommands, "limit");
  CDavTestClient dav = As(account);
  const std::string strBook = BookOf(account);
  std::vector<AddressRecord> vecRecords;
  // Seven records and a limit of three make the last part smaller than the limit, so the end of
  // the book does not fall on the edge of a part.
  for (int i = 0; i < 7; ++i) {
    vecRecords.push_back(MakeRecord(account, "7a000000-0000-4000-8000-00000000000" + std::to_string(i),
                                    "Part" + std::to_string(i)));
    InsertRecord(*m_pCommands, vecRecords.back());
  }
  // Follows the tokens until a part comes without 507; every href with its last status.
  auto fnSyncInParts = [&](std::string& strToken, int nLimit, bool bData, int& nParts) {
    std::map<std::string, int> mapSeen;
    nParts = 0;
    // Stops after 20 parts, so a gateway that kept answering 507 would fail the count of parts
    // instead of hanging the test.
    for (bool bMore = true; bMore && nParts < 20; ++nParts) {
      const CDavAnswer answer = dav.SyncCollection(strBook, strToken, nLimit, bData);
      EXPECT_EQ(answer.m_nStatus, 207) << answer.m_strBody;
      // Writes the new token over the one just used, so the next request goes on from there and
      // the caller is left with the token of the last part.
      auto mapPart = ReadMultistatus(answer.m_strBody, &strToken);
      // The 507 is found on the href of the book, not as the status of the answer, which stays
      // 207. The entry is then erased, because it is no card and must not count towards the limit.
      bMore = mapPart.count(strBook) && mapPart[strBook].m_nStatus == 507;
      mapPart.erase(strBook);
      EXPECT_LE(mapPart.size(), static_cast<std::size_t>(nLimit)) << answer.m_strBody;
      for (const auto& entry : mapPart) {
        mapSeen[entry.first] = entry.second.m_nStatus;
        // Deleted cards come without data, so only those with status 200 are looked at. The names
        // given in this test start with Part, which the text must contain.
        if (bData && entry.second.m_nStatus == 200) {
          EXPECT_NE(entry.second.m_mapProps.at("address-data").find("FN:Part"), std::string::npos) << entry.first;
        }
      }
    }
    return mapSeen;
  };
  // The second round runs on the book the first one left. Its added record is still stored, so 8
  // cards come as 3 + 3 + 2, against 3 + 3 + 1 for the 7 cards of the first round: three parts
  // both times.
  for (const bool bData : {false, true}) {
    std::string strToken;
    int nParts = 0;
    auto mapFirst = fnSyncInParts(strToken, 3, bData, nParts);
    EXPECT_EQ(mapFirst.size(), bData ? 8u : 7u) << "and the one added in the first round";
    EXPECT_EQ(nParts, 3) << "3 + 3 + 1 or 2 cards";
    EXPECT_EQ(ReadMultistatus(dav.SyncCollection(strBook, strToken, 3, bData).m_strBody).size(), 0u)
        << "nothing left after the last part";

    // Changes since: two edits, two deletions, one new record.
    for (int i : {0, 1}) {
      // The round's number is part of the note, "edited 0" and then "edited 1". With the same text
      // in both rounds the second save would change nothing and would not be reported.
      vecRecords[i].Notes = "edited " + std::to_string(bData);
      UpdateRecord(*m_pCommands, vecRecords[i]);
    }
    for (int i : {2, 3}) DeleteRecord(*m_pCommands, vecRecords[i].CLSID);
    // The last digit of the id is the round's number as well, so the second round does not insert
    // an id that the first one has already stored.
    vecRecords.push_back(MakeRecord(account, "7b000000-0000-4000-8000-00000000000" + std::to_string(bData), "PartNew"));
    InsertRecord(*m_pCommands, vecRecords.back());
    // Goes on from the token the first sync ended with: two edits, two deletions and one new
    // record in parts of two make 2 + 2 + 1.
    auto mapNext = fnSyncInParts(strToken, 2, bData, nParts);
    EXPECT_EQ(nParts, 3) << "2 + 2 + 1 changes";
    ASSERT_EQ(mapNext.size(), 5u);
    for (int i : {0, 1}) EXPECT_EQ(mapNext[strBook + vecRecords[i].CLSID + ".vcf"], 200);
    for (int i : {2, 3}) EXPECT_EQ(mapNext[strBook + vecRecords[i].CLSID + ".vcf"], 404);
    EXPECT_EQ(mapNext[strBook + vecRecords.back().CLSID + ".vcf"], 200);
    // The deleted ones come back for the next round.
    for (int i : {2, 3}) InsertRecord(*m_pCommands, vecRecords[i]);
    // Removes the added record from the list only, not from the book, which is why the next round
    // expects one card more.
    vecRecords.pop_back();
  }
}

TEST_F(CardDavGateway, QueryFindsCardsByTheirTextAndMultigetAnswersEachHref) {
  const CTestAccount account = MakeAccount(*m_pCommands, "query");
  CDavTestClient dav = As(account);
  ASSERT_EQ(dav.Send("PUT", BookOf(account) + "q1.vcf", Card("q1")).m_nStatus, 201);
  // The second card differs from the first only in its UID and address. Filters on the name
  // therefore match both, while those on EMAIL tell them apart.
  std::string strOther = Card("q2");
  strOther.replace(strOther.find("j@example.org"), 13, "k@elsewhere.net");
  ASSERT_EQ(dav.Send("PUT", BookOf(account) + "q2.vcf", strOther).m_nStatus, 201);
  ASSERT_EQ(dav.Send("PUT", BookOf(account) + "q3.vcf",
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:q3\r\nFN:Иван Петров\r\nN:Петров;Иван;;;\r\nEND:VCARD\r\n")
                .m_nStatus,
            201);
  // The counts refer to three cards: q1 at example.org, q2 at elsewhere.net, and q3 with a
  // Cyrillic name and no EMAIL. The negated filter matches q2 alone, since a card without the
  // property does not match even when the text condition is turned round. In the last row the ü is
  // already in lower case as in the card, because that collation folds only the letters A to Z.
  struct Row {
    const char* m_pszLabel;
    const char* m_pszFilter;
    std::size_t m_nMatches;
  } const rows[] = {
      {"contains, any case", "<C:prop-filter name=\"EMAIL\"><C:text-match>EXAMPLE</C:text-match></C:prop-filter>", 1},
      {"ends-with, negated",
       "<C:prop-filter name=\"EMAIL\"><C:text-match match-type=\"ends-with\" negate-condition=\"yes\">.org"
       "</C:text-match></C:prop-filter>",
       1},
      {"a name both share", "<C:prop-filter name=\"FN\"><C:text-match match-type=\"starts-with\">jür</C:text-match>"
                            "</C:prop-filter>", 2},
      {"a property none has", "<C:prop-filter name=\"NICKNAME\"/>", 0},
      {"non-ASCII letters in another case", "<C:prop-filter name=\"FN\"><C:text-match>ÖLMANN</C:text-match>"
                                            "</C:prop-filter>", 2},
      {"Cyrillic in capitals", "<C:prop-filter name=\"FN\"><C:text-match match-type=\"equals\">ИВАН ПЕТРОВ"
                               "</C:text-match></C:prop-filter>", 1},
      {"i;octet keeps the case", "<C:prop-filter name=\"FN\"><C:text-match collation=\"i;octet\">иван"
                                 "</C:text-match></C:prop-filter>", 0},
      {"i;ascii-casemap folds A-Z only", "<C:prop-filter name=\"FN\"><C:text-match collation=\"i;ascii-casemap\">"
                                         "JüRGEN</C:text-match></C:prop-filter>", 2},
  };
  for (const Row& row : rows) {
    const CDavAnswer answer =
        dav.Send("REPORT", BookOf(account),
                 std::string("<C:addressbook-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:prop>"
                             "<D:getetag/></D:prop><C:filter>") + row.m_pszFilter + "</C:filter></C:addressbook-query>");
    ASSERT_EQ(answer.m_nStatus, 207) << row.m_pszLabel;
    EXPECT_EQ(ReadMultistatus(answer.m_strBody).size(), row.m_nMatches) << row.m_pszLabel << answer.m_strBody;
  }
  const CDavAnswer unknown = dav.Send(
      "REPORT", BookOf(account),
      "<C:addressbook-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:prop><D:getetag/></D:prop>"
      "<C:filter><C:prop-filter name=\"FN\"><C:text-match collation=\"x;klingon\">a</C:text-match></C:prop-filter>"
      "</C:filter></C:addressbook-query>");
  // A collation the gateway does not know refuses the whole query. An empty result would look to
  // the client as if no card matched.
  EXPECT_EQ(unknown.m_nStatus, 403);
  EXPECT_NE(unknown.m_strBody.find("supported-collation"), std::string::npos) << unknown.m_strBody;
  // Asks for one card that exists and one that does not, to show that each href gets an answer of
  // its own. The first also has to come back as version 4.0, although it was uploaded as 3.0.
  const CDavAnswer multiget = dav.Send(
      "REPORT", BookOf(account),
      "<C:addressbook-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:prop><D:getetag/>"
      "<C:address-data version=\"4.0\"/></D:prop><D:href>" + BookOf(account) + "q1.vcf</D:href><D:href>" +
          BookOf(account) + "missing.vcf</D:href></C:addressbook-multiget>");
  ASSERT_EQ(multiget.m_nStatus, 207);
  auto mapAnswers = ReadMultistatus(multiget.m_strBody);
  EXPECT_NE(mapAnswers[BookOf(account) + "q1.vcf"].m_mapProps["address-data"].find("VERSION:4.0"), std::string::npos);
  EXPECT_EQ(mapAnswers[BookOf(account) + "missing.vcf"].m_nStatus, 404);
}

TEST_F(CardDavGateway, DevicesWritingOneBookAtOnceAllLandWithVersionsOfTheirOwn) {
  const CTestAccount account = MakeAccount(*m_pCommands, "many");
  std::vector<std::future<std::vector<int>>> vecDevices;
  for (int nDevice = 0; nDevice < 8; ++nDevice) {
    // The launch policy forces a thread for each device, since the default could put the work off
    // until get() and run the devices one after another. The device number is captured by value
    // because the loop goes on counting while the threads run; the rest is captured by reference
    // and outlives them.
    vecDevices.push_back(std::async(std::launch::async, [&, nDevice] {
      CDavTestClient dav = As(account);
      std::vector<int> vecStatus;
      for (int i = 0; i < 5; ++i) {
        const std::string strUid = "dev" + std::to_string(nDevice) + "-" + std::to_string(i);
        vecStatus.push_back(dav.Send("PUT", BookOf(account) + strUid + ".vcf", Card(strUid)).m_nStatus);
      }
      return vecStatus;
    }));
  }
  // get() waits for the device to finish, so the book is read only when all 8 times 5 uploads are
  // done.
  for (auto& device : vecDevices)
    for (int nStatus : device.get()) EXPECT_EQ(nStatus, 201);
  const auto mapCards = ReadMultistatus(As(account).SyncCollection(BookOf(account), "").m_strBody);
  ASSERT_EQ(mapCards.size(), 40u);
  std::set<std::string> setTags;
  // Two cards with the same tag would take one place in the set, so 40 entries prove that no two
  // uploads were given the same version.
  for (const auto& card : mapCards) setTags.insert(card.second.m_mapProps.at("getetag"));
  EXPECT_EQ(setTags.size(), 40u) << "every change has a version of its own";
}

// Starts its own gateway so that the limit of three applies here only and the refused logins do
// not slow down the other tests, which come from the same address.
TEST(CardDavLogins, FailedLoginsFromOnePeerAreSlowed) {
  CGatewayProcess::Options options;
  options.m_vecExtraArgs = {"--login-failures", "3"};
  CGatewayProcess gateway(options);
  std::string strError;
  ASSERT_TRUE(gateway.Start(strError)) << strError;
  CGatewayTestClient commands(gateway.Port());
  const CTestAccount account = MakeAccount(commands, "slow");
  const std::string strBook = "/dav/books/" + account.m_strName + "/contacts/";
  CDavTestClient wrong(gateway.Port(), account.m_strName, "guess");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wrong.Propfind(strBook, "0", "<D:getetag/>").m_nStatus, 401) << "guess " << i;
  // The limit is three, so guesses 0 to 2 still get the normal 401 and this fourth one is the
  // first to be turned away.
  const CDavAnswer slowed = wrong.Propfind(strBook, "0", "<D:getetag/>");
  EXPECT_EQ(slowed.m_nStatus, 429);
  // Without the header the text is empty and atoi gives 0, which the lower bound below catches.
  const int nRetry = std::atoi(slowed.Header("Retry-After").c_str());
  EXPECT_GE(nRetry, 1);
  EXPECT_LE(nRetry, 60);
  // Not even the right password is checked from that peer meanwhile.
  CDavTestClient right(gateway.Port(), account.m_strName, account.m_strPassword);
  EXPECT_EQ(right.Propfind(strBook, "0", "<D:getetag/>").m_nStatus, 429);
  // Requests without credentials are no tries: a client's first, unauthenticated request is
  // not counted against it.
  CDavTestClient anonymous(gateway.Port());
  // Asked while the peer is still slowed down: a request without credentials gets its 401
  // challenge and not 429.
  EXPECT_EQ(anonymous.Propfind(strBook, "0", "<D:getetag/>").m_nStatus, 401);
}

// Without the command endpoint this test cannot make an account, so it checks what can be seen
// without one. The 401 from /dav/ shows that the service is there and asks for a login, where a
// service that is switched off would give 404, as the commands do.
TEST(CardDavOnly, AGatewayWithoutTheCommandEndpointStillServesTheBooks) {
  CGatewayProcess::Options options;
  options.m_vecExtraArgs = {"--commands", "off"};
  CGatewayProcess gateway(options);
  std::string strError;
  ASSERT_TRUE(gateway.Start(strError)) << strError;
  CGatewayTestClient commands(gateway.Port());
  const CHttpAnswer refused = commands.Command("QUERY", "SELECT * FROM quorvendal_users");
  EXPECT_EQ(refused.m_nStatus, 404) << "no command endpoint: " << refused.m_strBody;
  CDavTestClient anonymous(gateway.Port());
  EXPECT_EQ(anonymous.Propfind("/dav/", "0", "<D:current-user-principal/>").m_nStatus, 401);
  EXPECT_EQ(anonymous.Send("GET", "/.well-known/carddav").m_nStatus, 301);
}

}  // namespace

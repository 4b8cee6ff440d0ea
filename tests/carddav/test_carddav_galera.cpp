// Two gateways on two nodes of one Galera cluster (127.0.0.1, a node each): what the desktop
// program saves through one shows through the other's CardDAV, with new ETags, in the next
// sync-collection, deletions too; desktop saves and a phone's uploads to one book through
// different nodes at the same moment all land, none refused for the other; and either node
// answers the tokens the other gave, and lists at once what the other has just written.
#include "CCardDavTestSupport.h"
#include "../platform/CTestTempDir.h"
#include "../server/CMariaDbServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>

namespace {

std::vector<std::string> NodeArgs(const std::string& strName, int nGroupPort, int nIstPort, const std::string& strPeer,
                                  const std::string& strMethod) {
  return {"--wsrep-on=ON",
          "--wsrep-sst-method=" + strMethod,
          "--wsrep-provider=/usr/lib/galera/libgalera_smm.so",
          "--wsrep-cluster-address=gcomm://" + strPeer,
          "--wsrep-node-address=127.0.0.1",
          "--wsrep-node-name=" + strName,
          "--wsrep-provider-options=gmcast.listen_addr=tcp://127.0.0.1:" + std::to_string(nGroupPort) +
              ";ist.recv_addr=127.0.0.1:" + std::to_string(nIstPort) + ";pc.wait_prim_timeout=PT5S",
          "--wsrep-sst-receive-address=127.0.0.1:" + std::to_string(CMariaDbServer::FreePort()),
          "--binlog-format=ROW",
          "--innodb-autoinc-lock-mode=2"};
}

// The multistatus of a sync through dav once it has what bDone looks for (a node applies
// the other's commits a moment after they are made), or after five seconds.
std::map<std::string, CDavResponse> SyncUntil(CDavTestClient& dav, const std::string& strBook,
                                              const std::string& strToken, std::string& strNext,
                                              const std::function<bool(std::map<std::string, CDavResponse>&)>& bDone) {
  std::map<std::string, CDavResponse> mapAnswer;
  for (int i = 0; i < 50; ++i) {
    mapAnswer = ReadMultistatus(dav.SyncCollection(strBook, strToken).m_strBody, &strNext);
    if (bDone(mapAnswer)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return mapAnswer;
}

// The stock rsync state transfer's daemon drops to nobody when the servers run as root, and
// then cannot write the joiner's folder: a copy of it that stays root, found first on PATH
// under a method name of its own (mariadbd looks in its own folder before PATH for the stock
// name).
std::string StateTransferMethod(const std::string& strDir, std::string& strError) {
  if (::geteuid() != 0) return "rsync";
  std::filesystem::create_directories(strDir);
  std::ifstream stock("/usr/bin/wsrep_sst_rsync");
  std::string strScript((std::istreambuf_iterator<char>(stock)), std::istreambuf_iterator<char>());
  const std::size_t nChroot = strScript.find("use chroot = no\n");
  if (nChroot == std::string::npos) {
    strError = "the rsync state transfer script has no 'use chroot = no'";
    return std::string();
  }
  strScript.insert(nChroot + 16, "uid = root\ngid = root\n");
  std::ofstream(strDir + "/wsrep_sst_cvxrsync") << strScript;
  std::filesystem::copy_file("/usr/bin/wsrep_sst_common", strDir + "/wsrep_sst_common",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(strDir + "/wsrep_sst_cvxrsync", std::filesystem::perms::owner_all);
  const char* pszPath = std::getenv("PATH");
  ::setenv("PATH", (strDir + ":" + (pszPath ? pszPath : "/usr/bin:/bin")).c_str(), 1);
  return "cvxrsync";
}

class CardDavGalera : public ::testing::Test {
protected:
  void SetUp() override {
    std::string strError;
    m_strMethod = StateTransferMethod(m_tools.Path() + "/sst", strError);
    ASSERT_FALSE(m_strMethod.empty()) << strError;
    const int nGroup1 = CMariaDbServer::FreePort();
    ASSERT_TRUE(m_node1.Start("corvinadex", strError, false,
                              [&] {
                                auto vecArgs = NodeArgs("node-one", nGroup1, CMariaDbServer::FreePort(), "", m_strMethod);
                                vecArgs.push_back("--wsrep-new-cluster");
                                return vecArgs;
                              }()))
        << strError;
    // The markers are added once; no trigger (nor the binary log's trust in their makers) is needed.
    ASSERT_EQ(m_node1.Sql("GRANT ALTER ON corvinadex.* TO 'cvx_gateway'@'localhost'"), 0);
    // The second node starts from the first one's state, so it joins without a state transfer.
    m_node1.EndServer();
    ASSERT_TRUE(m_node2.CopyDataOf(m_node1, strError)) << strError;
    ASSERT_TRUE(m_node1.Restart(strError)) << strError;
    ASSERT_TRUE(m_node2.StartCopy(NodeArgs("node-two", CMariaDbServer::FreePort(), CMariaDbServer::FreePort(),
                                           "127.0.0.1:" + std::to_string(nGroup1), m_strMethod),
                                  strError))
        << strError << CMariaDbServer::ReadFile(m_node2.Dir() + "/error.log");
    m_pFirst = std::make_unique<CGatewayProcess>(ServerMode(m_node1));
    ASSERT_TRUE(m_pFirst->Start(strError)) << strError;
    m_pSecond = std::make_unique<CGatewayProcess>(ServerMode(m_node2));
    ASSERT_TRUE(m_pSecond->Start(strError)) << strError;
  }
  void TearDown() override {
    m_pSecond.reset();
    m_pFirst.reset();
    m_node2.Stop();
    m_node1.Stop();
  }
  CTestTempDir m_tools;
  std::string m_strMethod;
  CMariaDbServer m_node1;
  CMariaDbServer m_node2;
  std::unique_ptr<CGatewayProcess> m_pFirst;
  std::unique_ptr<CGatewayProcess> m_pSecond;
};

TEST_F(CardDavGalera, WhatOneNodeSavesShowsInTheOtherNodesSyncAndConcurrentWritesAllLand) {
  CGatewayTestClient desktop(m_pFirst->Port());
  const CTestAccount account = MakeAccount(desktop, "galera");
  const std::string strBook = "/dav/books/" + account.m_strName + "/contacts/";
  CDavTestClient phone(m_pSecond->Port(), account.m_strName, account.m_strPassword);
  AddressRecord edited = MakeRecord(account, "6a000000-0000-4000-8000-000000000001", "Edited");
  const AddressRecord gone = MakeRecord(account, "6a000000-0000-4000-8000-000000000002", "Gone");
  InsertRecord(desktop, edited);
  InsertRecord(desktop, gone);
  const std::string strEditedHref = strBook + edited.CLSID + ".vcf";
  const std::string strGoneHref = strBook + gone.CLSID + ".vcf";

  std::string strToken;
  auto mapFirst = SyncUntil(phone, strBook, "", strToken, [](auto& map) { return map.size() == 2; });
  ASSERT_EQ(mapFirst.size(), 2u) << "the other node's records\n" << m_pFirst->LogText() << m_pSecond->LogText();
  const std::string strOldTag = mapFirst[strEditedHref].m_mapProps["getetag"];

  edited.Notes = "changed on the desktop, through the first node";
  UpdateRecord(desktop, edited);
  DeleteRecord(desktop, gone.CLSID);
  // A sync from a token waits until its node has applied what the cluster committed: the
  // first one after the saves has them.
  EXPECT_EQ(ReadMultistatus(phone.SyncCollection(strBook, strToken).m_strBody).size(), 2u);
  std::string strNext;
  auto mapNext = SyncUntil(phone, strBook, strToken, strNext, [](auto& map) { return map.size() == 2; });
  ASSERT_EQ(mapNext.size(), 2u);
  EXPECT_EQ(mapNext[strEditedHref].m_nStatus, 200);
  EXPECT_NE(mapNext[strEditedHref].m_mapProps["getetag"], strOldTag);
  EXPECT_EQ(mapNext[strGoneHref].m_nStatus, 404) << "the deletion through the other node";
  const CDavAnswer get = phone.Send("GET", strEditedHref);
  EXPECT_NE(get.m_strBody.find("through the first node"), std::string::npos) << get.m_strBody;

  // Desktop saves through the first node while a phone uploads cards through the second.
  constexpr int kEach = 40;
  auto saves = std::async(std::launch::async, [&] {
    CGatewayTestClient client(m_pFirst->Port());
    int nFailed = 0;
    for (int i = 0; i < kEach; ++i) {
      AddressRecord record = MakeRecord(account, "6b000000-0000-4000-8000-0000000000" + std::to_string(10 + i), "Desk");
      nFailed += client.Command("INSERT", CAutoCode_User::BuildInsertStatement(record)).m_nStatus != 200;
      record.Notes = "saved again";
      nFailed += client.Command("INSERT", CAutoCode_User::BuildUpdateStatement(record)).m_nStatus != 200;
    }
    return nFailed;
  });
  int nUploadsFailed = 0;
  for (int i = 0; i < kEach; ++i) {
    const std::string strUid = "phone-" + std::to_string(i);
    const int nStatus = phone.Send("PUT", strBook + strUid + ".vcf",
                                   "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + strUid + "\r\nFN:Phone " + strUid +
                                       "\r\nN:" + strUid + ";Phone;;;\r\nEND:VCARD\r\n")
                            .m_nStatus;
    nUploadsFailed += nStatus != 201;
  }
  EXPECT_EQ(saves.get(), 0) << "no desktop save refused";
  EXPECT_EQ(nUploadsFailed, 0);

  // Both books agree, each node's changes counted: the first node's saves show through the
  // second and the second's uploads through the first.
  const std::size_t nAll = 1 + 2 * kEach;
  std::string strAfter;
  auto mapAll = SyncUntil(phone, strBook, strNext, strAfter, [&](auto& map) { return map.size() == 2 * kEach; });
  EXPECT_EQ(mapAll.size(), 2u * kEach) << "every save and upload since";
  CDavTestClient desk(m_pFirst->Port(), account.m_strName, account.m_strPassword);
  // The token the phone got through the second node is the first node's too.
  const CDavAnswer same = desk.SyncCollection(strBook, strAfter);
  EXPECT_EQ(same.m_nStatus, 207) << same.m_strBody;
  EXPECT_EQ(ReadMultistatus(same.m_strBody).size(), 0u);
  std::string strFirstToken;
  auto mapThroughFirst = SyncUntil(desk, strBook, "", strFirstToken, [&](auto& map) { return map.size() == nAll; });
  EXPECT_EQ(mapThroughFirst.size(), nAll);
  std::set<std::string> setTags;
  for (auto& entry : mapThroughFirst) setTags.insert(entry.second.m_mapProps["getetag"]);
  EXPECT_EQ(setTags.size(), nAll) << "every card a version of its own";

  // A card just PUT through one node is in the other node's next listing at once: a device
  // that found it missing would take it for deleted.
  ASSERT_EQ(phone.Send("PUT", strBook + "phone-late.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-late\r\nFN:Late"
                                                          "\r\nN:Late;;;;\r\nEND:VCARD\r\n")
                .m_nStatus,
            201);
  EXPECT_EQ(ReadMultistatus(desk.Propfind(strBook, "1", "<D:getetag/>").m_strBody).count(strBook + "phone-late.vcf"), 1u);
}

}  // namespace

// Two gateways in server mode on one MariaDB server, as behind a load balancer: the change
// markers and the sync states live in the database, so what one gateway writes (a CardDAV
// PUT, the desktop program's statements) changes the ETags and shows in the sync reports of
// the other, and either answers the other's tokens; the account needs no TRIGGER privilege,
// and without ALTER (to add the markers once) the gateway serves no CardDAV but says why and
// goes on.
#include "CCardDavTestSupport.h"
#include "../server/CMariaDbServer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(CardDavServerMode, WhatOneGatewayWritesShowsInTheOthersSync) {
  CMariaDbServer mariadb;
  std::string strError;
  ASSERT_TRUE(mariadb.Start("corvinadex", strError)) << strError;
  ASSERT_EQ(mariadb.Sql("GRANT ALTER ON corvinadex.* TO 'cvx_gateway'@'localhost'"), 0);
  CGatewayProcess first(ServerMode(mariadb));
  ASSERT_TRUE(first.Start(strError)) << strError;
  CGatewayProcess second(ServerMode(mariadb));
  ASSERT_TRUE(second.Start(strError)) << strError;
  CGatewayTestClient commandsFirst(first.Port());
  CGatewayTestClient commandsSecond(second.Port());

  const CTestAccount account = MakeAccount(commandsFirst, "pair");
  const std::string strBook = "/dav/books/" + account.m_strName + "/contacts/";
  CDavTestClient davFirst(first.Port(), account.m_strName, account.m_strPassword);
  CDavTestClient davSecond(second.Port(), account.m_strName, account.m_strPassword);
  const AddressRecord record = MakeRecord(account, "5e5e5e5e-0000-4000-8000-000000000001", "Desk");
  InsertRecord(commandsSecond, record);

  std::string strToken;
  auto mapFirst = ReadMultistatus(davFirst.SyncCollection(strBook, "").m_strBody, &strToken);
  ASSERT_EQ(mapFirst.size(), 1u);
  ASSERT_EQ(davSecond.Send("PUT", strBook + "phone-1.vcf",
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1\r\nFN:Pho Ne\r\nN:Ne;Pho;;;\r\nEND:VCARD\r\n")
                .m_nStatus,
            201);
  DeleteRecord(commandsSecond, record.CLSID);
  auto mapNext = ReadMultistatus(davFirst.SyncCollection(strBook, strToken).m_strBody);
  ASSERT_EQ(mapNext.size(), 2u);
  EXPECT_EQ(mapNext[strBook + "phone-1.vcf"].m_nStatus, 200);
  EXPECT_EQ(mapNext[strBook + record.CLSID + ".vcf"].m_nStatus, 404) << "the other gateway's delete";
  const CDavAnswer get = davFirst.Send("GET", strBook + "phone-1.vcf");
  EXPECT_EQ(get.m_nStatus, 200);
  EXPECT_EQ(get.Header("ETag"), davSecond.Send("GET", strBook + "phone-1.vcf").Header("ETag"));
  // A token one gateway gave is the other's too.
  ASSERT_EQ(davSecond.Send("DELETE", strBook + "phone-1.vcf").m_nStatus, 204);
  auto mapAfter = ReadMultistatus(davSecond.SyncCollection(strBook, strToken).m_strBody);
  ASSERT_EQ(mapAfter.size(), 1u);
  EXPECT_EQ(mapAfter[strBook + record.CLSID + ".vcf"].m_nStatus, 404);
}

TEST(CardDavServerMode, WithoutTheAlterPrivilegeTheBooksAreNotServedAndTheLogSaysWhy) {
  CMariaDbServer mariadb;
  std::string strError;
  ASSERT_TRUE(mariadb.Start("corvinadex", strError)) << strError;
  CGatewayProcess gateway(ServerMode(mariadb));
  ASSERT_TRUE(gateway.Start(strError)) << strError;
  CGatewayTestClient commands(gateway.Port());
  const CTestAccount account = MakeAccount(commands, "notrig");
  CDavTestClient dav(gateway.Port(), account.m_strName, account.m_strPassword);
  EXPECT_EQ(dav.Propfind("/dav/", "0", "<D:current-user-principal/>").m_nStatus, 404);
  EXPECT_EQ(commands.Command("COUNT", "SELECT COUNT(*) AS total FROM quorvendal_users").m_nStatus, 200)
      << "the command endpoint goes on";
  EXPECT_NE(gateway.LogText().find("the account needs the ALTER privilege for it once"), std::string::npos)
      << gateway.LogText();
  EXPECT_NE(gateway.LogText().find("the address books are not served over CardDAV"), std::string::npos)
      << gateway.LogText();
}

}  // namespace

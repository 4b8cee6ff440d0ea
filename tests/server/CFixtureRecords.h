// Address-book records made by a fixed rule, for the tests that move a data folder of the
// earlier version over and check every record afterwards: the program that makes such a
// folder and the tests build the same records from the same number. Values carry quotes,
// backslashes, line ends, multi-byte text, NULL and binary bytes. Also the tables as the
// earlier version made them.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

inline const char* const kEarlierAddressBook =
    "CREATE TABLE IF NOT EXISTS quorvendal_addressbook ("
    " CLSID varchar(64) NOT NULL, user_id int unsigned NOT NULL DEFAULT 0,"
    " gui_attribute bigint unsigned NOT NULL DEFAULT 0, firstName varchar(255) NOT NULL,"
    " lastName varchar(255) NULL DEFAULT '', street varchar(512) NULL DEFAULT '',"
    " postalCode varchar(255) NULL DEFAULT '', city varchar(512) NULL DEFAULT '',"
    " address varchar(511) NULL DEFAULT '', birthday datetime NULL DEFAULT NULL,"
    " mobile varchar(255) NULL DEFAULT '', email varchar(512) NULL DEFAULT '',"
    " company varchar(512) NULL DEFAULT '', comp_job_title varchar(512) NULL DEFAULT '',"
    " comp_street varchar(512) NULL DEFAULT '', comp_city varchar(512) NULL DEFAULT '',"
    " comp_postalcode varchar(255) NULL DEFAULT '', comp_country varchar(255) NULL DEFAULT '',"
    " comp_phone varchar(512) NULL DEFAULT '', comp_Mobile varchar(512) NULL DEFAULT '',"
    " comp_Email varchar(512) NULL DEFAULT '', comp_Web varchar(512) NULL DEFAULT '',"
    " comp_web_Login_ID varchar(255) NULL DEFAULT '', comp_web_LogPwd varchar(512) NULL DEFAULT '',"
    " Notes varchar(4500) NULL DEFAULT '', server_cfg_file varchar(2048) NULL DEFAULT '',"
    " user_image longblob NULL DEFAULT '',"
    " PRIMARY KEY (CLSID), KEY idx_addressbook_user_id (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci ROW_FORMAT=DYNAMIC";

inline const char* const kEarlierUsers =
    "CREATE TABLE IF NOT EXISTS quorvendal_users ("
    " CLSID varchar(64) NOT NULL, user_id int unsigned NOT NULL, gui_attribute bigint NOT NULL DEFAULT 0,"
    " username varchar(40) NOT NULL, password varchar(512) NULL DEFAULT '', email varchar(255) NULL DEFAULT '',"
    " mobnumber varchar(255) NULL DEFAULT '', gpsloc varchar(512) NULL DEFAULT '',"
    " User_reg_date varchar(39) NULL DEFAULT '', server_cfg_file varchar(2048) NULL DEFAULT '',"
    " PRIMARY KEY (CLSID), UNIQUE KEY uq_users_username (username), UNIQUE KEY uq_users_user_id (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci ROW_FORMAT=DYNAMIC";

struct CFixtureRecord {
  std::string m_strClsid;
  unsigned m_nOwner = 0;
  std::string m_strFirst;
  std::string m_strLast;
  std::string m_strCity;
  std::string m_strNotes;
  std::optional<std::string> m_strBirthday;  // as the database shows a datetime
  std::string m_strImageHex;                 // the photo bytes, in upper-case hexadecimal
};

inline CFixtureRecord FixtureRecord(int i) {
  static const char* const apszFirst[] = {"Ann", "O'Brien", "Zo\xC3\xAB", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD",
                                          "Back\\slash", "\xF0\x9F\x98\x80 Smile"};
  CFixtureRecord record;
  char szText[64];
  std::snprintf(szText, sizeof szText, "clsid-%07d", i);
  record.m_strClsid = szText;
  record.m_nOwner = static_cast<unsigned>(i % 7 == 0 ? 1 : 2 + i % 5);
  record.m_strFirst = std::string(apszFirst[i % 6]) + " " + std::to_string(i);
  record.m_strLast = "Last \"" + std::to_string(i % 97) + "\"";
  record.m_strCity = i % 3 == 0 ? std::string() : "City " + std::to_string(i % 113);
  record.m_strNotes = "line one\r\nline two\ttab " + std::to_string(i * 7919 % 100003);
  if (i % 4 != 0) {
    std::snprintf(szText, sizeof szText, "19%02d-%02d-%02d 00:00:00", 50 + i % 50, 1 + i % 12, 1 + i % 28);
    record.m_strBirthday = szText;
  }
  static const char kHex[] = "0123456789ABCDEF";
  for (int k = 0; k < 6 + i % 5; ++k) {
    const unsigned nByte = static_cast<unsigned>((i * 31 + k * 97) & 0xFF);
    record.m_strImageHex += kHex[nByte >> 4];
    record.m_strImageHex += kHex[nByte & 15];
  }
  return record;
}

// A value between single quotes, as the client quotes it.
inline std::string FixtureQuote(const std::string& strValue) {
  std::string strOut = "'";
  for (char c : strValue) {
    switch (c) {
      case '\\': strOut += "\\\\"; break;
      case '\'': strOut += "\\'"; break;
      case '"': strOut += "\\\""; break;
      case '\n': strOut += "\\n"; break;
      case '\r': strOut += "\\r"; break;
      default: strOut += c;
    }
  }
  return strOut + "'";
}

// One INSERT of the records nFirst .. nFirst + nCount - 1.
inline std::string FixtureInsert(int nFirst, int nCount) {
  std::string strSql = "INSERT INTO quorvendal_addressbook (CLSID, user_id, firstName, lastName, city, Notes, "
                       "birthday, user_image) VALUES ";
  for (int i = nFirst; i < nFirst + nCount; ++i) {
    const CFixtureRecord record = FixtureRecord(i);
    if (i > nFirst) strSql += ",";
    strSql += "(" + FixtureQuote(record.m_strClsid) + "," + std::to_string(record.m_nOwner) + "," +
              FixtureQuote(record.m_strFirst) + "," + FixtureQuote(record.m_strLast) + "," +
              FixtureQuote(record.m_strCity) + "," + FixtureQuote(record.m_strNotes) + "," +
              (record.m_strBirthday ? FixtureQuote(*record.m_strBirthday) : std::string("NULL")) + ",X'" +
              record.m_strImageHex + "')";
  }
  return strSql;
}

// One row per record with every fixture column as text: what the tests compare.
inline const char* FixtureSelect() {
  return "SELECT CLSID, user_id, firstName, lastName, city, Notes, birthday, HEX(user_image) AS image "
         "FROM quorvendal_addressbook ORDER BY CLSID";
}

// A checksum over every record's columns, the same in both layouts.
inline const char* FixtureChecksum() {
  return "SELECT COUNT(*) AS n, BIT_XOR(CRC32(CONCAT_WS('|', CLSID, user_id, firstName, lastName, city, Notes, "
         "IFNULL(birthday, '-'), HEX(user_image)))) AS total FROM quorvendal_addressbook";
}

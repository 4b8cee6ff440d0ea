#include "CSchema.h"

#include "CDbConnection.h"

namespace {

// Text columns are varchar of the client's field capacity minus one; they accept NULL, so
// the client's form treats them as optional, but default to '' so that rows made from CSV
// files never show the text null. firstName is the one field every contact must have.
const char* const kAddressBookDdl =
    "CREATE TABLE IF NOT EXISTS quorvendal_addressbook ("
    " CLSID varchar(64) NOT NULL,"
    " user_id int unsigned NOT NULL DEFAULT 0,"
    " gui_attribute bigint unsigned NOT NULL DEFAULT 0,"
    " firstName varchar(255) NOT NULL,"
    " lastName varchar(255) NULL DEFAULT '',"
    " street varchar(512) NULL DEFAULT '',"
    " postalCode varchar(255) NULL DEFAULT '',"
    " city varchar(512) NULL DEFAULT '',"
    " address varchar(511) NULL DEFAULT '',"
    " birthday datetime NULL DEFAULT NULL,"
    " mobile varchar(255) NULL DEFAULT '',"
    " email varchar(512) NULL DEFAULT '',"
    " company varchar(512) NULL DEFAULT '',"
    " comp_job_title varchar(512) NULL DEFAULT '',"
    " comp_street varchar(512) NULL DEFAULT '',"
    " comp_city varchar(512) NULL DEFAULT '',"
    " comp_postalcode varchar(255) NULL DEFAULT '',"
    " comp_country varchar(255) NULL DEFAULT '',"
    " comp_phone varchar(512) NULL DEFAULT '',"
    " comp_Mobile varchar(512) NULL DEFAULT '',"
    " comp_Email varchar(512) NULL DEFAULT '',"
    " comp_Web varchar(512) NULL DEFAULT '',"
    " comp_web_Login_ID varchar(255) NULL DEFAULT '',"
    " comp_web_LogPwd varchar(512) NULL DEFAULT '',"
    " Notes varchar(4500) NULL DEFAULT '',"
    " server_cfg_file varchar(2048) NULL DEFAULT '',"
    " user_image longblob NULL DEFAULT '',"
    " PRIMARY KEY (CLSID),"
    " KEY idx_addressbook_user_id (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci ROW_FORMAT=DYNAMIC";

const char* const kUsersDdl =
    "CREATE TABLE IF NOT EXISTS quorvendal_users ("
    " CLSID varchar(64) NOT NULL,"
    " user_id int unsigned NOT NULL,"
    " gui_attribute bigint NOT NULL DEFAULT 0,"
    " username varchar(40) NOT NULL,"
    " password varchar(512) NULL DEFAULT '',"
    " email varchar(255) NULL DEFAULT '',"
    " mobnumber varchar(255) NULL DEFAULT '',"
    " gpsloc varchar(512) NULL DEFAULT '',"
    " User_reg_date varchar(39) NULL DEFAULT '',"
    " server_cfg_file varchar(2048) NULL DEFAULT '',"
    " PRIMARY KEY (CLSID),"
    " UNIQUE KEY uq_users_username (username),"
    " UNIQUE KEY uq_users_user_id (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci ROW_FORMAT=DYNAMIC";

}  // namespace

const char* CSchema::AddressBookDdl() { return kAddressBookDdl; }
const char* CSchema::UsersDdl() { return kUsersDdl; }

bool CSchema::Ensure(CDbConnection& connection, const std::string& strDatabase, std::string& strError) {
  CDbRows rows;
  CDbError error;
  // strDatabase is an identifier checked by the configuration (letters, digits, _).
  const std::string strUse = "USE `" + strDatabase + "`";
  if (!connection.Execute(strUse, rows, error)) {
    const std::string strCreate = "CREATE DATABASE IF NOT EXISTS `" + strDatabase +
                                  "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci";
    if (!connection.Execute(strCreate, rows, error) || !connection.Execute(strUse, rows, error)) {
      strError = "cannot create database " + strDatabase + ": " + error.m_strMessage;
      return false;
    }
  }
  for (const char* pszDdl : {kAddressBookDdl, kUsersDdl}) {
    if (!connection.Execute(pszDdl, rows, error)) {
      strError = "cannot create tables in " + strDatabase + ": " + error.m_strMessage;
      return false;
    }
  }
  return true;
}

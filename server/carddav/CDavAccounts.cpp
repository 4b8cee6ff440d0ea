#include "CDavAccounts.h"

#include "../db/CDbConnection.h"
#include "../core/CServerLog.h"
#include "foundation/CCodecs.h"
#include "records/CPasswordHash.h"
#include "records/CUserAccountTable.h"
#include "dbremote/CMySQLUtil.h"

#include <sodium.h>

#include <cctype>
#include <cstring>

namespace {

bool StartsWithNoCase(const std::string& strText, const char* pszPrefix) {
  const std::size_t nLength = std::strlen(pszPrefix);
  if (strText.size() < nLength) return false;
  for (std::size_t i = 0; i < nLength; ++i)
    if (std::tolower(static_cast<unsigned char>(strText[i])) != std::tolower(static_cast<unsigned char>(pszPrefix[i])))
      return false;
  return true;
}

}  // namespace

CDavAccounts::CDavAccounts(int nFailuresPerWindow, std::chrono::seconds window) : m_throttle(nFailuresPerWindow, window) {
  if (sodium_init() < 0) CServerLog::Error("the password library could not be initialised");
  randombytes_buf(m_key.data(), m_key.size());
  // A password no one can send: its bytes are random and never leave this object.
  std::array<unsigned char, 32> password{};
  randombytes_buf(password.data(), password.size());
  if (!CPasswordHash::Hash(std::string(password.begin(), password.end()), m_strNoOneHash))
    CServerLog::Error("the password check for unknown user names could not be prepared");
  sodium_memzero(password.data(), password.size());
}

bool CDavAccounts::ParseBasic(const std::string& strAuthorization, std::string& strUser, std::string& strPassword) {
  if (!StartsWithNoCase(strAuthorization, "basic ")) return false;
  std::string strEncoded = strAuthorization.substr(6);
  const auto nBegin = strEncoded.find_first_not_of(' ');
  if (nBegin == std::string::npos) return false;
  strEncoded.erase(0, nBegin);
  while (!strEncoded.empty() && strEncoded.back() == ' ') strEncoded.pop_back();
  for (char c : strEncoded)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') return false;
  const std::string strDecoded = CCodecs::Base64Decode(strEncoded);
  const auto nColon = strDecoded.find(':');
  if (nColon == std::string::npos || nColon == 0) return false;
  strUser = strDecoded.substr(0, nColon);
  strPassword = strDecoded.substr(nColon + 1);
  return strUser.find('\0') == std::string::npos;
}

CDavAccounts::Digest CDavAccounts::Keyed(const std::string& strA, const std::string& strB) const {
  Digest digest{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, m_key.data(), m_key.size(), digest.size());
  const std::uint64_t nLength = strA.size();  // the boundary between the two texts is part of it
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&nLength), sizeof nLength);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(strA.data()), strA.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(strB.data()), strB.size());
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

bool CDavAccounts::Remembered(const Digest& credentials, const Digest& stored) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_mapRemembered.find(std::string(credentials.begin(), credentials.end()));
  return it != m_mapRemembered.end() && sodium_memcmp(it->second.m_stored.data(), stored.data(), stored.size()) == 0;
}

void CDavAccounts::Remember(const Digest& credentials, const Digest& stored, std::uint32_t nUserId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_mapRemembered.size() >= kMaxRemembered) m_mapRemembered.clear();
  m_mapRemembered[std::string(credentials.begin(), credentials.end())] = CRemembered{stored, nUserId};
}

std::string CDavAccounts::LookupSql(const std::string& strName) {
  return "SELECT CLSID, user_id, username, password FROM quorvendal_users WHERE username = '" +
         CMySQLUtil::QuoteSqlText(strName) + "'";
}

bool CDavAccounts::Readable(const std::string& strAuthorization, const std::string& strPeer, std::string& strName,
                            std::string& strPassword) {
  int nRetryAfterSec = 0;
  return m_throttle.MayTry(strPeer, nRetryAfterSec) && ParseBasic(strAuthorization, strName, strPassword);
}

bool CDavAccounts::CheckRemembered(const std::string& strName, const std::string& strPassword, const CDbRows& rows,
                                   CDavUser& user) const {
  if (rows.m_vecRows.size() != 1 || rows.m_vecRows[0].size() != 4 || !rows.m_vecRows[0][1] || !rows.m_vecRows[0][3])
    return false;
  const auto& row = rows.m_vecRows[0];
  if (!Remembered(Keyed(strName, strPassword), Keyed(*row[3], std::string()))) return false;
  user.m_nUserId = static_cast<std::uint32_t>(std::strtoul(row[1]->c_str(), nullptr, 10));
  user.m_strUsername = row[2].value_or(strName);
  return true;
}

CDavAccounts::EOutcome CDavAccounts::Authenticate(const std::string& strAuthorization, const std::string& strPeer,
                                                  CDbConnection& connection, CDavUser& user, int& nRetryAfterSec,
                                                  std::string& strError) {
  std::string strName;
  std::string strPassword;
  if (strAuthorization.empty()) return EOutcome::NoCredentials;
  if (!m_throttle.MayTry(strPeer, nRetryAfterSec)) return EOutcome::Throttled;
  if (!ParseBasic(strAuthorization, strName, strPassword)) {
    if (!StartsWithNoCase(strAuthorization, "basic")) return EOutcome::NoCredentials;
    m_throttle.Failed(strPeer);
    return EOutcome::Wrong;
  }
  CDbRows rows;
  CDbError error;
  if (!connection.Execute(LookupSql(strName), rows, error)) {
    strError = error.m_strMessage;
    return EOutcome::Unavailable;
  }
  if (rows.m_vecRows.size() != 1 || rows.m_vecRows[0].size() != 4 || !rows.m_vecRows[0][1]) {
    // As long as a wrong password of an existing account takes.
    CPasswordHash::Verify(strPassword, m_strNoOneHash);
    m_throttle.Failed(strPeer);
    return EOutcome::Wrong;
  }
  const auto& row = rows.m_vecRows[0];
  const std::string strClsid = row[0].value_or("");
  const std::string strStored = row[3].value_or("");
  const std::uint32_t nUserId = static_cast<std::uint32_t>(std::strtoul(row[1]->c_str(), nullptr, 10));
  const Digest credentials = Keyed(strName, strPassword);
  const Digest stored = Keyed(strStored, std::string());
  if (!Remembered(credentials, stored)) {
    // A password stored as entered compares at once; the check before it keeps its time.
    if (!CPasswordHash::IsHash(strStored)) CPasswordHash::Verify(strPassword, m_strNoOneHash);
    if (!CPasswordHash::Verify(strPassword, strStored)) {
      m_throttle.Failed(strPeer);
      return EOutcome::Wrong;
    }
    if (CPasswordHash::IsHash(strStored)) {
      Remember(credentials, stored, nUserId);
    } else {
      // An account of an older client: accepted this once, from now on checked against its hash.
      std::string strHash;
      if (CPasswordHash::Hash(strPassword, strHash)) {
        CDbRows updated;
        if (!connection.Execute(CUserAccountTable::BuildPasswordUpdateStatement(strClsid, strStored, strHash), updated,
                                error))
          CServerLog::Warning("a password could not be stored as its hash: error " + std::to_string(error.m_nCode));
        else
          Remember(credentials, Keyed(strHash, std::string()), nUserId);
      }
    }
  }
  user.m_nUserId = nUserId;
  user.m_strUsername = row[2].value_or(strName);
  return EOutcome::Ok;
}

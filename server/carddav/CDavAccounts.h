// Who a CardDAV request comes from: HTTP Basic credentials checked against the program's own
// accounts (quorvendal_users) with the login dialog's password verification - Argon2id, an
// account of an older client (its password stored as entered) accepted by plain comparison
// once and then stored as its hash. A password check takes about a tenth of a second of
// processor time and 64 MB, so a check that succeeded is remembered (a keyed digest of the
// user name and password, never the password) together with a digest of the stored hash it
// matched: the same credentials against the same stored value pass without a new check,
// and any change of the stored value asks for one. A user name no account has is checked
// against a hash made at start for no one, and an account whose password is still stored as
// entered takes the same check before its comparison, so that every failed login costs the
// same time and a name cannot be probed by how fast the answer comes. Failed tries are slowed
// per peer (CLoginThrottle), before any check. Nothing here logs or keeps a password or hash
// in the clear.
// Thread-safe; Authenticate runs on worker threads (it blocks on the database and the hash),
// the three steps of a check without blocking on I/O threads.
#pragma once

#include "CLoginThrottle.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class CDbConnection;
struct CDbRows;

struct CDavUser {
  std::uint32_t m_nUserId = 0;
  std::string m_strUsername;  // as the account stores it
};

class CDavAccounts {
public:
  enum class EOutcome { Ok, NoCredentials, Wrong, Throttled, Unavailable };
  static constexpr std::size_t kMaxRemembered = 4096;

  CDavAccounts(int nFailuresPerWindow, std::chrono::seconds window);

  // Checks the Authorization field's Basic credentials. Ok: user filled. NoCredentials: the
  // field is missing or not Basic (no failure counted). Wrong: no such account or another
  // password (counted). Throttled: the peer failed too often; nRetryAfterSec says when it
  // may try again. Unavailable: the database could not be asked (strError says why).
  EOutcome Authenticate(const std::string& strAuthorization, const std::string& strPeer, CDbConnection& connection,
                        CDavUser& user, int& nRetryAfterSec, std::string& strError);

  // For a check without blocking, in three steps: Readable says whether the field holds
  // Basic credentials of a peer that may try now (nothing is counted); LookupSql is the
  // account's statement; CheckRemembered is true (user filled) when its rows show the
  // account whose stored value these credentials matched before. Anything else is left to
  // Authenticate, which counts and checks.
  bool Readable(const std::string& strAuthorization, const std::string& strPeer, std::string& strName,
                std::string& strPassword);
  static std::string LookupSql(const std::string& strName);
  bool CheckRemembered(const std::string& strName, const std::string& strPassword, const CDbRows& rows,
                       CDavUser& user) const;

  // The user name and password of a Basic field; false when it is not one.
  static bool ParseBasic(const std::string& strAuthorization, std::string& strUser, std::string& strPassword);

private:
  using Digest = std::array<unsigned char, 32>;
  struct CRemembered {
    Digest m_stored;  // digest of the stored password value it matched
    std::uint32_t m_nUserId = 0;
  };
  Digest Keyed(const std::string& strA, const std::string& strB) const;
  bool Remembered(const Digest& credentials, const Digest& stored) const;
  void Remember(const Digest& credentials, const Digest& stored, std::uint32_t nUserId);

  CLoginThrottle m_throttle;
  std::array<unsigned char, 32> m_key{};  // random for each run of the gateway
  std::string m_strNoOneHash;             // the hash of a random password, made at start
  mutable std::mutex m_mutex;
  std::unordered_map<std::string, CRemembered> m_mapRemembered;  // key: the credentials' digest
};

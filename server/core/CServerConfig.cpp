#include "CServerConfig.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string Trim(const std::string& strText) {
  const char* pszBlank = " \t\r\n";
  const auto nBegin = strText.find_first_not_of(pszBlank);
  if (nBegin == std::string::npos) return std::string();
  const auto nEnd = strText.find_last_not_of(pszBlank);
  return strText.substr(nBegin, nEnd - nBegin + 1);
}

bool ParseInt(const std::string& strValue, long nMin, long nMax, long& nOut) {
  if (strValue.empty()) return false;
  errno = 0;
  char* pEnd = nullptr;
  const long nValue = std::strtol(strValue.c_str(), &pEnd, 10);
  if (errno != 0 || *pEnd != '\0' || nValue < nMin || nValue > nMax) return false;
  nOut = nValue;
  return true;
}

// Accepts a byte count with an optional K, M or G suffix.
bool ParseSize(const std::string& strValue, std::size_t& nOut) {
  if (strValue.empty()) return false;
  std::string strDigits = strValue;
  unsigned long long nFactor = 1;
  const char cLast = strDigits.back();
  if (cLast == 'K' || cLast == 'k') nFactor = 1024ull;
  else if (cLast == 'M' || cLast == 'm') nFactor = 1024ull * 1024ull;
  else if (cLast == 'G' || cLast == 'g') nFactor = 1024ull * 1024ull * 1024ull;
  if (nFactor != 1) strDigits.pop_back();
  long nValue = 0;
  if (!ParseInt(strDigits, 1, 1L << 40, nValue)) return false;
  // At most 1T in all: a huge count must be refused, not wrapped round to a small limit.
  if (static_cast<unsigned long long>(nValue) > (1ull << 40) / nFactor) return false;
  nOut = static_cast<std::size_t>(nValue) * nFactor;
  return true;
}

// Accepts seconds as a decimal number such as "30" or "0.5", within (0, nMax].
bool ParseSeconds(const std::string& strValue, double dMax, double& dOut) {
  if (strValue.empty() || !(std::isdigit(static_cast<unsigned char>(strValue[0])))) return false;
  errno = 0;
  char* pEnd = nullptr;
  const double dValue = std::strtod(strValue.c_str(), &pEnd);
  if (errno != 0 || *pEnd != '\0' || !(dValue > 0) || dValue > dMax) return false;
  dOut = dValue;
  return true;
}

bool IsUrlPath(const std::string& strValue) {
  if (strValue.size() < 2 || strValue[0] != '/') return false;
  for (unsigned char c : strValue) {
    if (c <= 0x20 || c >= 0x7f || c == '?' || c == '#' || c == '%') return false;
  }
  return true;
}

bool IsIdentifier(const std::string& strValue) {
  if (strValue.empty() || strValue.size() > 64) return false;
  for (unsigned char c : strValue) {
    if (!(std::isalnum(c) || c == '_')) return false;
  }
  return true;
}

}  // namespace

int CServerConfig::DefaultIoThreads() {
  const unsigned nCores = std::thread::hardware_concurrency();
  return static_cast<int>(std::min(16u, std::max(4u, nCores)));
}

bool CServerConfig::Apply(const std::string& strKey, const std::string& strValue,
                          std::string& strError) {
  long nValue = 0;
  auto fnBad = [&](const char* pszWhat) {
    strError = "invalid value for " + strKey + ": " + pszWhat;
    return false;
  };
  if (strKey == "bind") {
    if (strValue.empty()) return fnBad("an address is needed");
    m_strBind = strValue;
  } else if (strKey == "port") {
    if (!ParseInt(strValue, 0, 65535, nValue)) return fnBad("a port number 0-65535 is needed");
    m_nPort = static_cast<int>(nValue);
  } else if (strKey == "data-dir") {
    if (strValue.empty()) return fnBad("a folder is needed");
    m_strDataDir = strValue;
  } else if (strKey == "files") {
    if (strValue.empty()) return fnBad("a folder is needed");
    m_strFilesDir = strValue;
  } else if (strKey == "post-path") {
    if (!IsUrlPath(strValue)) return fnBad("a path starting with / is needed");
    m_strPostPath = strValue;
  } else if (strKey == "data-path") {
    if (!IsUrlPath(strValue)) return fnBad("a path starting with / is needed");
    m_strDataPath = strValue;
  } else if (strKey == "threads") {
    if (!ParseInt(strValue, 1, 1024, nValue)) return fnBad("a number 1-1024 is needed");
    m_nThreads = static_cast<int>(nValue);
  } else if (strKey == "max-body") {
    if (!ParseSize(strValue, m_nMaxBody)) return fnBad("a size such as 32M is needed");
  } else if (strKey == "max-bodies") {
    if (!ParseSize(strValue, m_nMaxBodies)) return fnBad("a size such as 256M is needed");
  } else if (strKey == "read-timeout") {
    if (!ParseInt(strValue, 1, 3600, nValue)) return fnBad("seconds 1-3600 are needed");
    m_nReadTimeoutSec = static_cast<int>(nValue);
  } else if (strKey == "write-timeout") {
    if (!ParseInt(strValue, 1, 3600, nValue)) return fnBad("seconds 1-3600 are needed");
    m_nWriteTimeoutSec = static_cast<int>(nValue);
  } else if (strKey == "carddav") {
    if (strValue != "on" && strValue != "off") return fnBad("on or off is needed");
    m_bCardDav = strValue == "on";
  } else if (strKey == "commands") {
    if (strValue != "on" && strValue != "off") return fnBad("on or off is needed");
    m_bCommands = strValue == "on";
  } else if (strKey == "login-failures") {
    if (!ParseInt(strValue, 0, 1000000, nValue)) return fnBad("a number 0-1000000 is needed");
    m_nLoginFailures = static_cast<int>(nValue);
  } else if (strKey == "sync-token-days" || strKey == "tombstone-days") {
    // (tombstone-days: its name in the earlier versions' files)
    if (!ParseInt(strValue, 1, 36500, nValue)) return fnBad("days 1-36500 are needed");
    m_nSyncTokenDays = static_cast<int>(nValue);
  } else if (strKey == "sync-tokens") {
    if (!ParseInt(strValue, 1, 1000, nValue)) return fnBad("a number 1-1000 is needed");
    m_nSyncTokens = static_cast<int>(nValue);
  } else if (strKey == "keep-alive-max") {
    if (!ParseInt(strValue, 1, 1000000, nValue)) return fnBad("a number 1-1000000 is needed");
    m_nKeepAliveMax = static_cast<int>(nValue);
  } else if (strKey == "keep-alive-timeout") {
    if (!ParseInt(strValue, 1, 3600, nValue)) return fnBad("seconds 1-3600 are needed");
    m_nKeepAliveTimeoutSec = static_cast<int>(nValue);
  } else if (strKey == "io-threads") {
    if (!ParseInt(strValue, 1, 64, nValue)) return fnBad("a number 1-64 is needed");
    m_nIoThreads = static_cast<int>(nValue);
  } else if (strKey == "max-connections") {
    if (!ParseInt(strValue, 1, 1000000, nValue)) return fnBad("a number 1-1000000 is needed");
    m_nMaxConnections = static_cast<int>(nValue);
  } else if (strKey == "peer-connections") {
    if (!ParseInt(strValue, 0, 1000000, nValue)) return fnBad("a number 0-1000000 is needed (0: no bound)");
    m_nPeerConnections = nValue;
  } else if (strKey == "peer-sessions") {
    if (!ParseInt(strValue, 0, 1024, nValue)) return fnBad("a number 0-1024 is needed (0: no bound)");
    m_nPeerSessions = nValue;
  } else if (strKey == "peer-bodies") {
    std::size_t nSize = 0;
    if (strValue != "0" && !ParseSize(strValue, nSize)) return fnBad("a size such as 64M is needed (0: no bound)");
    m_nPeerBodies = static_cast<long long>(nSize);
  } else if (strKey == "header-timeout") {
    if (!ParseInt(strValue, 1, 3600, nValue)) return fnBad("seconds 1-3600 are needed");
    m_nHeaderTimeoutSec = static_cast<int>(nValue);
  } else if (strKey == "body-timeout") {
    if (!ParseInt(strValue, 1, 86400, nValue)) return fnBad("seconds 1-86400 are needed");
    m_nBodyTimeoutSec = static_cast<int>(nValue);
  } else if (strKey == "max-header-size") {
    std::size_t nSize = 0;
    if (!ParseSize(strValue, nSize) || nSize < 1024 || nSize > 1024u * 1024u)
      return fnBad("a size from 1K to 1M is needed");
    m_nMaxHeaderSize = nSize;
  } else if (strKey == "max-header-count") {
    if (!ParseInt(strValue, 1, 10000, nValue)) return fnBad("a number 1-10000 is needed");
    m_nMaxHeaderCount = static_cast<int>(nValue);
  } else if (strKey == "tls-cert") {
    m_strTlsCert = strValue;
  } else if (strKey == "tls-key") {
    m_strTlsKey = strValue;
  } else if (strKey == "buffer-pool") {
    std::size_t nSize = 0;
    if (!ParseSize(strValue, nSize)) return fnBad("a size such as 32M is needed");
    m_strBufferPool = strValue;
  } else if (strKey == "log-level") {
    if (strValue != "debug" && strValue != "info" && strValue != "warning" && strValue != "error")
      return fnBad("debug, info, warning or error");
    m_strLogLevel = strValue;
  } else if (strKey == "db-host") {
    m_strDbHost = strValue;
  } else if (strKey == "db-port") {
    if (!ParseInt(strValue, 1, 65535, nValue)) return fnBad("a port number 1-65535 is needed");
    m_nDbPort = static_cast<int>(nValue);
  } else if (strKey == "db-socket") {
    m_strDbSocket = strValue;
  } else if (strKey == "db-user") {
    m_strDbUser = strValue;
  } else if (strKey == "db-name") {
    if (!IsIdentifier(strValue)) return fnBad("letters, digits and _ only");
    m_strDbName = strValue;
  } else if (strKey == "db-password-file") {
    m_strDbPasswordFile = strValue;
  } else if (strKey == "db-connect-timeout") {
    if (!ParseInt(strValue, 1, 600, nValue)) return fnBad("seconds 1-600 are needed");
    m_nDbConnectTimeoutSec = static_cast<int>(nValue);
  } else if (strKey == "max-rows") {
    if (!ParseInt(strValue, 1, 100000000, nValue)) return fnBad("a number 1-100000000 is needed");
    m_nMaxRows = static_cast<std::size_t>(nValue);
  } else if (strKey == "max-reply") {
    if (!ParseSize(strValue, m_nMaxReply)) return fnBad("a size such as 64M is needed");
  } else if (strKey == "max-statement-time") {
    if (!ParseSeconds(strValue, 86400, m_dMaxStatementTimeSec)) return fnBad("seconds above 0, at most 86400, are needed");
  } else if (strKey == "db-read-timeout") {
    if (!ParseInt(strValue, 1, 86400, nValue)) return fnBad("seconds 1-86400 are needed");
    m_nDbReadTimeoutSec = static_cast<int>(nValue);
  } else if (strKey == "db-write-timeout") {
    if (!ParseInt(strValue, 1, 86400, nValue)) return fnBad("seconds 1-86400 are needed");
    m_nDbWriteTimeoutSec = static_cast<int>(nValue);
  } else if (strKey == "db-password") {
    strError = "the database password is never taken from options; set CORVINADEX_DB_PASSWORD "
               "or db-password-file";
    return false;
  } else {
    strError = "unknown option: " + strKey;
    return false;
  }
  return true;
}

bool CServerConfig::ParseArguments(const std::vector<std::string>& vecArgs, std::string& strError) {
  std::vector<std::pair<std::string, std::string>> vecPairs;
  std::string strConfig;
  for (std::size_t i = 0; i < vecArgs.size(); ++i) {
    const std::string& strArg = vecArgs[i];
    if (strArg == "--help" || strArg == "-h") {
      m_bHelp = true;
      continue;
    }
    if (strArg.size() < 3 || strArg.compare(0, 2, "--") != 0) {
      strError = "unexpected argument: " + strArg;
      return false;
    }
    std::string strKey = strArg.substr(2);
    std::string strValue;
    const auto nEq = strKey.find('=');
    if (nEq != std::string::npos) {
      strValue = strKey.substr(nEq + 1);
      strKey.erase(nEq);
    } else {
      if (strKey == "db-password") {
        // Refuse before the next argument (the password) could be consumed.
        return Apply(strKey, "", strError);
      }
      if (i + 1 >= vecArgs.size()) {
        strError = "option --" + strKey + " needs a value";
        return false;
      }
      strValue = vecArgs[++i];
    }
    if (strKey == "config") strConfig = strValue;
    else vecPairs.emplace_back(strKey, strValue);
  }
  if (!strConfig.empty() && !LoadFile(strConfig, strError)) return false;
  for (const auto& pair : vecPairs) {
    if (!Apply(pair.first, pair.second, strError)) return false;
  }
  return true;
}

bool CServerConfig::LoadFile(const std::string& strPath, std::string& strError) {
  std::ifstream file(strPath);
  if (!file) {
    strError = "cannot read config file " + strPath + ": " + std::strerror(errno);
    return false;
  }
  std::string strLine;
  int nLine = 0;
  while (std::getline(file, strLine)) {
    ++nLine;
    const std::string strTrimmed = Trim(strLine);
    if (strTrimmed.empty() || strTrimmed[0] == '#') continue;
    const auto nEq = strTrimmed.find('=');
    if (nEq == std::string::npos) {
      strError = strPath + ":" + std::to_string(nLine) + ": expected key = value";
      return false;
    }
    std::string strLineError;
    if (!Apply(Trim(strTrimmed.substr(0, nEq)), Trim(strTrimmed.substr(nEq + 1)), strLineError)) {
      strError = strPath + ":" + std::to_string(nLine) + ": " + strLineError;
      return false;
    }
  }
  return true;
}

bool CServerConfig::Finish(const std::string& strProgramDir, std::string& strError) {
  if (m_strDataDir.empty()) m_strDataDir = strProgramDir + "/corvinadex-db";
  if (m_strFilesDir.empty()) m_strFilesDir = strProgramDir + "/data";
  if (m_strTlsCert.empty() != m_strTlsKey.empty()) {
    strError = "HTTPS needs both --tls-cert and --tls-key";
    return false;
  }
  if (IsServerMode() && m_strDbUser.empty()) {
    strError = "server mode needs --db-user";
    return false;
  }
  if (m_nMaxBodies < m_nMaxBody) {
    strError = "max-bodies must be at least max-body, or the largest bodies could never be taken";
    return false;
  }
  if (m_nPeerConnections < 0) m_nPeerConnections = std::max(1, m_nMaxConnections / 4);
  if (m_nPeerSessions < 0) m_nPeerSessions = std::max(1, m_nThreads - std::max(1, m_nThreads / 4));
  if (m_nPeerBodies < 0) m_nPeerBodies = static_cast<long long>(std::max(m_nMaxBody, m_nMaxBodies / 4));
  if (m_nPeerBodies > 0 && static_cast<std::size_t>(m_nPeerBodies) < m_nMaxBody) {
    strError = "peer-bodies must be 0 or at least max-body, or the largest bodies could never be taken";
    return false;
  }
  // A read that gives up before the statement bound would cut off statements that may run.
  if (static_cast<double>(m_nDbReadTimeoutSec) <= m_dMaxStatementTimeSec) {
    strError = "db-read-timeout (" + std::to_string(m_nDbReadTimeoutSec) +
               " s) must be longer than max-statement-time";
    return false;
  }
  return true;
}

bool CServerConfig::ResolvePassword(std::string& strError) {
  m_strDbPassword.clear();
  if (!m_strDbPasswordFile.empty()) {
    std::ifstream file(m_strDbPasswordFile, std::ios::binary);
    if (!file) {
      strError = "cannot read password file " + m_strDbPasswordFile + ": " + std::strerror(errno);
      return false;
    }
    std::ostringstream stream;
    stream << file.rdbuf();
    m_strDbPassword = stream.str();
    while (!m_strDbPassword.empty() &&
           (m_strDbPassword.back() == '\n' || m_strDbPassword.back() == '\r'))
      m_strDbPassword.pop_back();
    return true;
  }
  if (const char* pszEnv = std::getenv("CORVINADEX_DB_PASSWORD")) m_strDbPassword = pszEnv;
  return true;
}

std::string CServerConfig::HelpText() {
  return
      "Usage: corvinadex-server [options]\n"
      "  --bind ADDR             address to listen on (default 127.0.0.1)\n"
      "  --port N                port (default 8080; 0 picks a free port)\n"
      "  --data-dir DIR          folder of the private database server (default: corvinadex-db\n"
      "                          beside the program; made on first start)\n"
      "  --files DIR             data directory served under the data path (default: data beside\n"
      "                          the program)\n"
      "  --config FILE           read settings from FILE (key = value, keys as below)\n"
      "  --post-path PATH        command endpoint (default /api/example/jsondata)\n"
      "  --data-path PATH        file endpoint (default /Vellicord)\n"
      "  --threads N             database sessions: statements running at once, one database\n"
      "                          connection each (default 32)\n"
      "  --max-body SIZE         largest request body (default 32M)\n"
      "  --max-bodies SIZE       request bodies held at once, all connections together; more\n"
      "                          get 503 (default 256M; at least --max-body)\n"
      "  --read-timeout S        longest pause while a request arrives, in seconds (default 10)\n"
      "  --write-timeout S       longest stall while an answer is sent, in seconds (default 10)\n"
      "  --keep-alive-max N      requests per keep-alive connection (default 1000)\n"
      "  --keep-alive-timeout S  idle seconds before a keep-alive connection closes (default 5)\n"
      "  --io-threads N          threads serving the connections and running their statements\n"
      "                          (default: one per processor core, 4 to 16)\n"
      "  --max-connections N     open connections at most; more are refused with 503 (default 2000)\n"
      "  --peer-connections N    open connections of one client address; more get 503 (default:\n"
      "                          a quarter of max-connections; 0: no bound)\n"
      "  --peer-sessions N       statements of one client address running at once; more wait\n"
      "                          (default: three quarters of threads; 0: no bound)\n"
      "  --peer-bodies SIZE      request bodies over 64K one client address may have held at\n"
      "                          once; more get 503 (default: a quarter of max-bodies, at least\n"
      "                          max-body; 0: no bound)\n"
      "  --header-timeout S      seconds for a request's whole header (default 10)\n"
      "  --body-timeout S        seconds for a request's whole body (default 120)\n"
      "  --max-header-size SIZE  largest request line and header (default 16K)\n"
      "  --max-header-count N    most header fields in one request (default 100)\n"
      "  --tls-cert FILE         PEM certificate; with --tls-key the gateway speaks HTTPS\n"
      "  --tls-key FILE          PEM private key\n"
      "  --carddav on|off        serve each account's address book over CardDAV under /dav/\n"
      "                          (default on)\n"
      "  --commands on|off       the command endpoint (default on; off: a gateway that serves\n"
      "                          only CardDAV, files and /healthz, e.g. to phones)\n"
      "  --login-failures N      failed CardDAV logins one address may have in a minute before\n"
      "                          its tries get 429 (default 5; 0: no limit)\n"
      "  --sync-tokens N         sync states kept per address book for the devices' next syncs\n"
      "                          (default 20; a device whose token is older syncs from the start)\n"
      "  --sync-token-days N     days a sync state is kept, each book's newest always (default 90)\n"
      "  --buffer-pool SIZE      InnoDB buffer pool of the private database server (default 32M)\n"
      "  --log-level LEVEL       debug, info, warning or error (default info)\n"
      "  --db-host HOST          server mode: MariaDB/MySQL host\n"
      "  --db-port N             server mode: port (default 3306)\n"
      "  --db-socket PATH        server mode: Unix socket instead of host and port\n"
      "  --db-user USER          server mode: account name\n"
      "  --db-name NAME          database (default corvinadex)\n"
      "  --db-password-file FILE server mode: file holding the password; otherwise the\n"
      "                          environment variable CORVINADEX_DB_PASSWORD is used\n"
      "  --db-connect-timeout S  connect time-out of a database connection (default 10)\n"
      "  --max-rows N            most rows a QUERY may answer (default 100000)\n"
      "  --max-reply SIZE        largest JSON answer of a QUERY (default 64M)\n"
      "  --max-statement-time S  seconds a statement may run before it is stopped (default 30)\n"
      "  --db-read-timeout S     seconds a database answer may take (default 40; longer than\n"
      "                          max-statement-time)\n"
      "  --db-write-timeout S    seconds a write to the database may take (default 30)\n"
      "  --help                  this text\n";
}

// Settings of one gateway run: defaults, then the optional config file, then the command line.
// The config file holds "key = value" lines whose keys are the long option names without the
// leading dashes; "#" starts a comment line. The database password never comes from the
// command line or the config file itself: it is read from the environment variable
// CORVINADEX_DB_PASSWORD or from the file named by db-password-file.
// Plain value type; not shared between threads while it is being filled.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CServerConfig {
public:
  // The processor cores of this machine, at least 4 and at most 16.
  static int DefaultIoThreads();

  std::string m_strBind = "127.0.0.1";
  int m_nPort = 8080;
  std::string m_strDataDir;   // folder of the private database server; empty: beside the program
  std::string m_strFilesDir;  // served data directory; empty: "data" beside the program
  std::string m_strPostPath = "/api/example/jsondata";
  std::string m_strDataPath = "/Vellicord";
  int m_nThreads = 32;
  std::size_t m_nMaxBody = 32u * 1024u * 1024u;
  std::size_t m_nMaxBodies = 256u * 1024u * 1024u;  // bodies held at once, all connections
  int m_nReadTimeoutSec = 10;
  int m_nWriteTimeoutSec = 10;
  int m_nKeepAliveMax = 1000;
  int m_nKeepAliveTimeoutSec = 5;
  std::string m_strTlsCert;
  std::string m_strTlsKey;

  // Connection handling of the HTTP side: idle and slow connections cost no database worker,
  // so there may be many more connections than threads. The I/O threads also wait for the
  // database, so by default there is one per processor core (4 to 16).
  int m_nIoThreads = DefaultIoThreads();
  int m_nMaxConnections = 2000;
  int m_nHeaderTimeoutSec = 10;   // whole request line and header of one request
  int m_nBodyTimeoutSec = 120;    // whole body of one request
  std::size_t m_nMaxHeaderSize = 16u * 1024u;
  int m_nMaxHeaderCount = 100;

  // What one client address may hold at once, so that no single client takes the gateway
  // from the others: open connections, running statements (database sessions) and request
  // bodies over 64 KiB. Beyond the first and the last it gets 503 with Retry-After; beyond
  // the second its statements wait while others run. 0: no bound (behind a balancer or
  // proxy, every client comes from its address). Negative until Finish sets the default: a
  // quarter of max-connections, three quarters of threads, a quarter of max-bodies (at least
  // max-body).
  long m_nPeerConnections = -1;
  long m_nPeerSessions = -1;
  long long m_nPeerBodies = -1;
  std::string m_strBufferPool = "32M";
  std::string m_strLogLevel = "info";

  // Bounds of one command: rows and JSON bytes of a reply, seconds of a statement.
  std::size_t m_nMaxRows = 100000;
  std::size_t m_nMaxReply = 64u * 1024u * 1024u;
  double m_dMaxStatementTimeSec = 30;
  // Time-outs of every read and write on a database connection; a read waits for a
  // statement's answer, so it must be longer than the statement bound.
  int m_nDbReadTimeoutSec = 40;
  int m_nDbWriteTimeoutSec = 30;

  // Server mode is on when a host or a socket is given.
  std::string m_strDbHost;
  int m_nDbPort = 3306;
  std::string m_strDbSocket;
  std::string m_strDbUser;
  std::string m_strDbName = "corvinadex";
  std::string m_strDbPasswordFile;
  std::string m_strDbPassword;  // filled by ResolvePassword, never logged
  int m_nDbConnectTimeoutSec = 10;

  // The address books over CardDAV (under /dav/), and the failed logins one peer may have
  // in a minute before its further tries get 429 (0: no limit).
  bool m_bCardDav = true;
  int m_nLoginFailures = 5;
  // The states of a book told to devices, kept for their next syncs: at most this many per
  // book, none stored longer than these days but each book's newest (a device whose token
  // was let go syncs its book from the start).
  int m_nSyncTokens = 20;
  int m_nSyncTokenDays = 90;
  // Found at start, not a setting: the database server is a node of a Galera cluster.
  bool m_bDbCluster = false;
  // The command endpoint; off for a gateway that faces phones and serves only CardDAV.
  bool m_bCommands = true;

  bool m_bHelp = false;

  bool IsServerMode() const { return !m_strDbHost.empty() || !m_strDbSocket.empty(); }

  // Applies the command line (argv[0] excluded). A --config option is read first, so that
  // the command line wins over the file. Returns false with a message on an unknown option,
  // a missing or bad value, an unreadable config file or a password on the command line.
  bool ParseArguments(const std::vector<std::string>& vecArgs, std::string& strError);

  // Applies one config file; same keys as the long options. Returns false with a message
  // naming the file and line on a bad line; settings read before that line stay applied.
  bool LoadFile(const std::string& strPath, std::string& strError);

  // Fills the defaults that depend on the program's folder and checks the values that must
  // agree with each other. Returns false with a message when a value is unusable.
  bool Finish(const std::string& strProgramDir, std::string& strError);

  // Reads the database password (server mode) from CORVINADEX_DB_PASSWORD or the password
  // file; the file's trailing line break is dropped. Returns false with a message when the
  // file cannot be read.
  bool ResolvePassword(std::string& strError);

  static std::string HelpText();

private:
  bool Apply(const std::string& strKey, const std::string& strValue, std::string& strError);
};

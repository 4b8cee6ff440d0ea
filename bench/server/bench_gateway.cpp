// Measures the gateway over HTTP keep-alive, on a table of 100,000 rows seeded through it,
// beside the same statements on the database C API at the same concurrency:
// - the gateway's own database server: the client's page query deep in an owner's rows at
//   1, 4 and 16 clients, and the plain first page of an owner at 1, 16 and 64 clients (the
//   C API from this process over the server's socket, on the same data folder);
// - the resident memory of the gateway's own database server with its default settings: idle
//   with an empty book, and after 100,000 records were seeded and paged, counted and read
//   (beside the figures of the settings before they were trimmed: 99 and 145 MB, or those of
//   the gateway program named by CVX_BENCH_BASELINE_GATEWAY, measured in the same run);
// - a MariaDB server of its own (server mode, the setting of a deployed gateway): the plain
//   first page at 1, 16 and 64 clients with the ratio of the throughputs and the processor
//   time per request of gateway and database; 256 keep-alive clients, each of which must be
//   served; 16 clients while 300 idle and 40 slowloris connections are held open, against
//   the same 16 clients on a quiet gateway.
// Lines starting with "FIGURE|" carry the figures for bench/run-all.sh.
#include "CBenchHttpClient.h"
#include "CGatewayProcess.h"
#include "CHostileSockets.h"
#include "CMariaDbServer.h"

#include "../../server/core/CServerConfig.h"
#include "../../server/db/CDbEngine.h"

#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kDeepPage =
    "select clsid , firstName , lastName , city  from quorvendal_addressbook where user_id=7  LIMIT 500, 5 ";
const char* const kPlainPage =
    "select clsid , firstName , lastName , city  from quorvendal_addressbook where user_id=7  LIMIT 0, 5 ";
const char* const kPostPath = "//api//example//jsondata";
constexpr int kRows = 100000;
constexpr int kBatch = 1000;
constexpr int kWarmUp = 50;

struct CFigures {
  double m_dP50Ms = 0;
  double m_dP99Ms = 0;
  double m_dMaxMs = 0;
  double m_dPerSecond = 0;
  double m_dCpuUsPerRequest = 0;     // of everything fnCpu counts
  double m_dOwnCpuUsPerRequest = 0;  // of the gateway process alone (0: not measured)
  long m_nRequests = 0;
  long m_nErrors = 0;
  int m_nClientsServed = 0;  // clients whose every request was answered
};

void Figure(const std::string& strName, double dValue, const char* pszUnit, const char* pszTarget = "") {
  std::printf("FIGURE|%s|%.3f|%s|%s\n", strName.c_str(), dValue, pszUnit, pszTarget);
}

double Percentile(const std::vector<double>& vecSorted, double dQuantile) {
  if (vecSorted.empty()) return 0;
  const size_t nIndex = std::min(vecSorted.size() - 1, static_cast<size_t>(dQuantile * static_cast<double>(vecSorted.size())));
  return vecSorted[nIndex];
}

// Processor time of a process (utime + stime) in microseconds.
double ProcessCpuUs(pid_t nPid) {
  std::ifstream file("/proc/" + std::to_string(nPid) + "/stat");
  std::string strStat;
  std::getline(file, strStat);
  const auto nClose = strStat.rfind(')');
  if (nClose == std::string::npos) return 0;
  std::istringstream fields(strStat.substr(nClose + 2));
  std::string strField;
  unsigned long long nUser = 0;
  unsigned long long nSystem = 0;
  for (int i = 3; i <= 15 && fields >> strField; ++i) {
    if (i == 14) nUser = std::stoull(strField);
    if (i == 15) nSystem = std::stoull(strField);
  }
  return static_cast<double>(nUser + nSystem) * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double SelfCpuUs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Runs fnRequest on nClients threads, each nPerClient times (or until the deadline when
// dSeconds > 0), after kWarmUp unmeasured requests each; fnCpu reads the processor time.
CFigures RunClients(int nClients, int nPerClient, double dSeconds,
                    const std::function<std::function<bool()>()>& fnMakeClient, const std::function<double()>& fnCpu,
                    const std::function<double()>& fnOwnCpu = {}) {
  std::vector<std::vector<double>> vecPerThread(static_cast<size_t>(nClients));
  std::vector<long> vecErrors(static_cast<size_t>(nClients), 0);
  std::atomic<int> nReady{0};
  std::atomic<bool> bGo{false};
  std::vector<std::thread> vecThreads;
  Clock::time_point tpEnd;
  for (int t = 0; t < nClients; ++t) {
    vecThreads.emplace_back([&, t] {
      std::function<bool()> fnRequest = fnMakeClient();
      for (int i = 0; i < kWarmUp; ++i) fnRequest();
      ++nReady;
      while (!bGo) std::this_thread::yield();
      auto& vecMs = vecPerThread[static_cast<size_t>(t)];
      vecMs.reserve(static_cast<size_t>(nPerClient));
      for (int i = 0; dSeconds > 0 ? Clock::now() < tpEnd : i < nPerClient; ++i) {
        const auto tpStart = Clock::now();
        const bool bOk = fnRequest();
        vecMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - tpStart).count());
        if (!bOk) ++vecErrors[static_cast<size_t>(t)];
      }
    });
  }
  while (nReady < nClients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double dCpuStart = fnCpu();
  const double dOwnStart = fnOwnCpu ? fnOwnCpu() : 0;
  const auto tpStart = Clock::now();
  tpEnd = tpStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dSeconds));
  bGo = true;
  for (auto& thread : vecThreads) thread.join();
  const double dWall = std::chrono::duration<double>(Clock::now() - tpStart).count();
  const double dCpu = fnCpu() - dCpuStart;
  const double dOwn = fnOwnCpu ? fnOwnCpu() - dOwnStart : 0;

  CFigures figures;
  std::vector<double> vecAll;
  for (int t = 0; t < nClients; ++t) {
    const auto& vecMs = vecPerThread[static_cast<size_t>(t)];
    vecAll.insert(vecAll.end(), vecMs.begin(), vecMs.end());
    figures.m_nErrors += vecErrors[static_cast<size_t>(t)];
    if (!vecMs.empty() && vecErrors[static_cast<size_t>(t)] == 0) ++figures.m_nClientsServed;
  }
  std::sort(vecAll.begin(), vecAll.end());
  figures.m_nRequests = static_cast<long>(vecAll.size());
  figures.m_dP50Ms = Percentile(vecAll, 0.50);
  figures.m_dP99Ms = Percentile(vecAll, 0.99);
  figures.m_dMaxMs = vecAll.empty() ? 0 : vecAll.back();
  figures.m_dPerSecond = static_cast<double>(vecAll.size()) / dWall;
  figures.m_dCpuUsPerRequest = vecAll.empty() ? 0 : dCpu / static_cast<double>(vecAll.size());
  figures.m_dOwnCpuUsPerRequest = vecAll.empty() ? 0 : dOwn / static_cast<double>(vecAll.size());
  return figures;
}

// A client of the gateway posting one statement, as the address book does.
std::function<std::function<bool()>()> GatewayClient(int nPort, const char* pszSql) {
  const std::string strRequest = CBenchHttpClient::Post(kPostPath, CGatewayProcess::CommandBody("QUERY", pszSql));
  return [nPort, strRequest] {
    auto pClient = std::make_shared<CBenchHttpClient>(nPort);
    auto pBody = std::make_shared<std::string>();
    return std::function<bool()>([pClient, pBody, strRequest] {
      return pClient->Exchange(strRequest, *pBody) == 200 && pBody->find("\"AUTOCODE\":[{") != std::string::npos;
    });
  };
}

// A thread of this process running the statement on its own C API connection.
std::function<std::function<bool()>()> DirectClient(const CDbSettings& settings, const char* pszSql) {
  return [&settings, pszSql] {
    struct CConnection {
      MYSQL* m_pMysql = nullptr;
      ~CConnection() {
        if (m_pMysql) mysql_close(m_pMysql);
        mysql_thread_end();
      }
    };
    mysql_thread_init();
    auto pConnection = std::make_shared<CConnection>();
    MYSQL* pMysql = mysql_init(nullptr);
    mysql_options(pMysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const bool bSocket = !settings.m_strSocket.empty();
    if (mysql_real_connect(pMysql, bSocket ? nullptr : settings.m_strHost.c_str(), settings.m_strUser.c_str(),
                           settings.m_strPassword.c_str(), settings.m_strDatabase.c_str(),
                           static_cast<unsigned>(settings.m_nPort), bSocket ? settings.m_strSocket.c_str() : nullptr,
                           0)) {
      pConnection->m_pMysql = pMysql;
    } else {
      mysql_close(pMysql);
    }
    const std::string strSql = pszSql;
    return std::function<bool()>([pConnection, strSql] {
      MYSQL* pMysql = pConnection->m_pMysql;
      if (!pMysql || mysql_real_query(pMysql, strSql.data(), strSql.size()) != 0) return false;
      MYSQL_RES* pResult = mysql_store_result(pMysql);
      if (!pResult) return false;
      const unsigned nFields = mysql_num_fields(pResult);
      std::size_t nBytes = 0;
      int nRows = 0;
      while (MYSQL_ROW row = mysql_fetch_row(pResult)) {
        const unsigned long* pLengths = mysql_fetch_lengths(pResult);
        for (unsigned i = 0; i < nFields; ++i) nBytes += row[i] ? pLengths[i] : 0;
        ++nRows;
      }
      mysql_free_result(pResult);
      return nRows == 5 && nBytes > 0;
    });
  };
}

bool Seed(int nPort) {
  CBenchHttpClient client(nPort);
  std::string strBody;
  for (int nStart = 0; nStart < kRows; nStart += kBatch) {
    std::string strSql = "INSERT INTO quorvendal_addressbook (CLSID, user_id, firstName, lastName, city) VALUES ";
    for (int i = nStart; i < nStart + kBatch; ++i) {
      char szRow[160];
      std::snprintf(szRow, sizeof szRow, "%s('%08d-bench-row',%d,'First%d','Last%d','City%d')",
                    i == nStart ? "" : ",", i, i % 10, i, i % 977, i % 113);
      strSql += szRow;
    }
    const int nStatus = client.Exchange(CBenchHttpClient::Post(kPostPath, CGatewayProcess::CommandBody("INSERT", strSql)),
                                        strBody, 120000);
    if (nStatus != 200) {
      std::fprintf(stderr, "seeding failed at row %d: %d %s\n", nStart, nStatus, strBody.c_str());
      return false;
    }
  }
  return true;
}

// "cpu us/rq": processor time per request of gateway and database (or C API and database);
// "own": of the gateway process alone, in server mode.
void PrintHeader() {
  std::printf("%-9s %-7s %-8s %7s %9s %9s %9s %11s %9s %7s %7s %9s\n", "database", "page", "path", "clients", "p50 ms",
              "p99 ms", "max ms", "requests/s", "cpu us/rq", "own", "errors", "served");
}

void PrintRow(const char* pszDb, const char* pszPage, const char* pszPath, int nClients, const CFigures& f) {
  std::printf("%-9s %-7s %-8s %7d %9.3f %9.3f %9.3f %11.0f %9.1f %7.1f %7ld %4d/%-4d\n", pszDb, pszPage, pszPath,
              nClients, f.m_dP50Ms, f.m_dP99Ms, f.m_dMaxMs, f.m_dPerSecond, f.m_dCpuUsPerRequest,
              f.m_dOwnCpuUsPerRequest, f.m_nErrors, f.m_nClientsServed, nClients);
}

const int kDeepClients[] = {1, 4, 16};
const int kPlainClients[] = {1, 16, 64};
constexpr int kDeepTotal = 8000;
constexpr int kPlainTotal = 16000;

// The figures of the gateway's own database server: the gateway first, then the C API from
// this process, on a server started on the same data folder.
bool RunOwnServer(const std::string& strDir) {
  CFigures deep[3], plain[3], directDeep[3], directPlain[3];
  {
    CGatewayProcess::Options options;
    options.m_strDataDir = strDir + "/db";
    // The access log stays on (level info), as a deployed gateway runs; it goes to a file.
    options.m_vecExtraArgs = {"--buffer-pool", "128M"};
    CGatewayProcess process(options);
    std::string strError;
    if (!process.Start(strError)) {
      std::fprintf(stderr, "%s\n", strError.c_str());
      return false;
    }
    auto fnCpu = [&process] { return ProcessCpuUs(process.Pid()); };
    const auto tpSeed = Clock::now();
    if (!Seed(process.Port())) return false;
    std::printf("own database server: seeded %d rows through the gateway in %.1f s\n", kRows,
                std::chrono::duration<double>(Clock::now() - tpSeed).count());
    for (int i = 0; i < 3; ++i)
      deep[i] = RunClients(kDeepClients[i], kDeepTotal / kDeepClients[i], 0, GatewayClient(process.Port(), kDeepPage), fnCpu);
    for (int i = 0; i < 3; ++i)
      plain[i] = RunClients(kPlainClients[i], kPlainTotal / kPlainClients[i], 0, GatewayClient(process.Port(), kPlainPage), fnCpu);
    process.Stop();
  }
  CServerConfig config;
  config.m_strDataDir = strDir + "/db";
  config.m_strBufferPool = "128M";
  CDbEngine engine;
  std::string strError;
  if (!engine.Start(config, strError)) {
    std::fprintf(stderr, "%s\n", strError.c_str());
    return false;
  }
  // The library wants its threads started after it; the runner keeps the main thread out.
  std::thread runner([&] {
    for (int i = 0; i < 3; ++i)
      directDeep[i] = RunClients(kDeepClients[i], kDeepTotal / kDeepClients[i], 0, DirectClient(engine.Settings(), kDeepPage), SelfCpuUs);
    for (int i = 0; i < 3; ++i)
      directPlain[i] = RunClients(kPlainClients[i], kPlainTotal / kPlainClients[i], 0, DirectClient(engine.Settings(), kPlainPage), SelfCpuUs);
  });
  runner.join();
  engine.Stop();

  PrintHeader();
  for (int i = 0; i < 3; ++i) {
    PrintRow("own", "deep", "gateway", kDeepClients[i], deep[i]);
    PrintRow("own", "deep", "C API", kDeepClients[i], directDeep[i]);
  }
  for (int i = 0; i < 3; ++i) {
    PrintRow("own", "plain", "gateway", kPlainClients[i], plain[i]);
    PrintRow("own", "plain", "C API", kPlainClients[i], directPlain[i]);
  }
  std::printf("\n");
  for (int i = 0; i < 3; ++i) {
    const std::string strN = std::to_string(kDeepClients[i]) + " client(s)";
    Figure("own database server, deep page, gateway, " + strN + ": p50", deep[i].m_dP50Ms, "ms");
    Figure("own database server, deep page, gateway, " + strN + ": throughput", deep[i].m_dPerSecond, "req/s");
    Figure("own database server, deep page, C API, " + strN + ": p50", directDeep[i].m_dP50Ms, "ms");
    Figure("own database server, deep page, p50 ratio gateway/C API, " + strN, deep[i].m_dP50Ms / directDeep[i].m_dP50Ms, "ratio");
  }
  for (int i = 0; i < 3; ++i) {
    const std::string strN = std::to_string(kPlainClients[i]) + " client(s)";
    Figure("own database server, plain page, gateway, " + strN + ": p50", plain[i].m_dP50Ms, "ms");
    Figure("own database server, plain page, gateway, " + strN + ": p99", plain[i].m_dP99Ms, "ms");
    Figure("own database server, plain page, gateway, " + strN + ": throughput", plain[i].m_dPerSecond, "req/s");
    Figure("own database server, plain page, C API, " + strN + ": throughput", directPlain[i].m_dPerSecond, "req/s");
    Figure("own database server, plain page, throughput gateway/C API, " + strN,
           plain[i].m_dPerSecond / directPlain[i].m_dPerSecond, "ratio");
    Figure("own database server, plain page, processor time per request, gateway with its database, " + strN,
           plain[i].m_dCpuUsPerRequest, "us");
    Figure("own database server, plain page, processor time per request, C API, " + strN, directPlain[i].m_dCpuUsPerRequest, "us");
  }
  return true;
}

// The process id of the private database server (from its pid file).
pid_t ServerPid(const CMariaDbServer& mariadb) {
  std::ifstream file(mariadb.Dir() + "/pid");
  long nPid = 0;
  file >> nPid;
  return static_cast<pid_t>(nPid);
}

// The figures of server mode: a private MariaDB server reached over its Unix socket, by the
// gateway and by the C API alike.
bool RunServerMode(const std::string& strDir) {
  CMariaDbServer mariadb;
  std::string strError;
  if (!mariadb.Start("corvinadex", strError)) {
    std::fprintf(stderr, "%s\n", strError.c_str());
    return false;
  }
  // The database library of this process, for the C API runs: in server mode it only
  // connects, but it must be started before any thread, as in the gateway.
  CServerConfig config;
  config.m_strDataDir = strDir + "/scratch";
  config.m_strDbSocket = mariadb.Socket();
  config.m_strDbUser = mariadb.User();
  config.m_strDbPassword = mariadb.Password();
  CDbEngine engine;
  if (!engine.Start(config, strError)) {
    std::fprintf(stderr, "%s\n", strError.c_str());
    return false;
  }
  const pid_t nDbPid = ServerPid(mariadb);
  const std::string strPasswordFile = mariadb.Dir() + "/gateway-password";
  std::ofstream(strPasswordFile) << mariadb.Password() << "\n";
  CGatewayProcess::Options options;
  options.m_vecExtraArgs = {"--db-socket", mariadb.Socket(), "--db-user", mariadb.User(),
                            "--db-password-file", strPasswordFile};
  // Further gateway options for a comparison run, e.g. CVX_BENCH_GATEWAY_ARGS="--threads 16".
  if (const char* pszExtra = std::getenv("CVX_BENCH_GATEWAY_ARGS")) {
    std::istringstream words(pszExtra);
    for (std::string strWord; words >> strWord;) options.m_vecExtraArgs.push_back(strWord);
  }
  CGatewayProcess process(options);
  if (!process.Start(strError)) {
    std::fprintf(stderr, "%s\n", strError.c_str());
    return false;
  }
  const int nPort = process.Port();
  auto fnCpu = [&process, nDbPid] { return ProcessCpuUs(process.Pid()) + ProcessCpuUs(nDbPid); };
  auto fnOwnCpu = [&process] { return ProcessCpuUs(process.Pid()); };
  auto fnDbCpu = [nDbPid] { return ProcessCpuUs(nDbPid) + SelfCpuUs(); };
  const auto tpSeed = Clock::now();
  if (!Seed(nPort)) return false;
  std::printf("server mode: seeded %d rows through the gateway in %.1f s\n", kRows,
              std::chrono::duration<double>(Clock::now() - tpSeed).count());

  CFigures plain[3], direct[3], many, quiet, attacked;
  for (int i = 0; i < 3; ++i)
    plain[i] = RunClients(kPlainClients[i], kPlainTotal / kPlainClients[i], 0, GatewayClient(nPort, kPlainPage), fnCpu,
                          fnOwnCpu);
  many = RunClients(256, 100, 0, GatewayClient(nPort, kPlainPage), fnCpu);
  quiet = RunClients(16, 0, 12.0, GatewayClient(nPort, kPlainPage), fnCpu);
  {
    CHostileSockets hostile(nPort, 300, 40);
    hostile.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int nHeld = hostile.Open();
    // Long enough for the gateway to time the idle and slow connections out and see them back.
    attacked = RunClients(16, 0, 12.0, GatewayClient(nPort, kPlainPage), fnCpu);
    std::printf("held %d idle and slowloris connections open beside the clients (%ld closed by the gateway and "
                "opened again)\n", nHeld, hostile.Reopened());
  }
  for (int i = 0; i < 3; ++i)
    direct[i] = RunClients(kPlainClients[i], kPlainTotal / kPlainClients[i], 0,
                           DirectClient(engine.Settings(), kPlainPage), fnDbCpu);
  process.Stop();
  engine.Stop();

  PrintHeader();
  for (int i = 0; i < 3; ++i) {
    PrintRow("server", "plain", "gateway", kPlainClients[i], plain[i]);
    PrintRow("server", "plain", "C API", kPlainClients[i], direct[i]);
  }
  PrintRow("server", "plain", "gateway", 256, many);
  PrintRow("server", "quiet", "gateway", 16, quiet);
  PrintRow("server", "hostile", "gateway", 16, attacked);
  std::printf("\n");
  for (int i = 0; i < 3; ++i) {
    const int n = kPlainClients[i];
    const std::string strN = std::to_string(n) + " client(s)";
    Figure("server mode, plain page, gateway, " + strN + ": p50", plain[i].m_dP50Ms, "ms");
    Figure("server mode, plain page, gateway, " + strN + ": p99", plain[i].m_dP99Ms, "ms");
    Figure("server mode, plain page, gateway, " + strN + ": throughput", plain[i].m_dPerSecond, "req/s");
    Figure("server mode, plain page, C API, " + strN + ": p50", direct[i].m_dP50Ms, "ms");
    Figure("server mode, plain page, C API, " + strN + ": p99", direct[i].m_dP99Ms, "ms");
    Figure("server mode, plain page, C API, " + strN + ": throughput", direct[i].m_dPerSecond, "req/s");
    Figure("server mode, plain page, throughput gateway/C API, " + strN, plain[i].m_dPerSecond / direct[i].m_dPerSecond,
           "ratio", n >= 16 ? ">= 0.7" : "");
    Figure("server mode, plain page, processor time per request, gateway + database, " + strN,
           plain[i].m_dCpuUsPerRequest, "us");
    Figure("server mode, plain page, processor time per request, gateway alone, " + strN,
           plain[i].m_dOwnCpuUsPerRequest, "us");
    Figure("server mode, plain page, processor time per request, C API + database, " + strN,
           direct[i].m_dCpuUsPerRequest, "us");
  }
  Figure("server mode, plain page, p99 at 64 clients / p99 at 16 clients", plain[2].m_dP99Ms / plain[1].m_dP99Ms,
         "ratio", "<= 3");
  Figure("server mode, 64 keep-alive clients: clients served", plain[2].m_nClientsServed, "of 64", "all");
  Figure("server mode, 64 keep-alive clients: p99", plain[2].m_dP99Ms, "ms");
  Figure("server mode, 256 keep-alive clients: clients served", many.m_nClientsServed, "of 256", "all");
  Figure("server mode, 256 keep-alive clients: p99", many.m_dP99Ms, "ms");
  Figure("server mode, 256 keep-alive clients: throughput", many.m_dPerSecond, "req/s");
  Figure("server mode, 16 clients, quiet gateway: p99", quiet.m_dP99Ms, "ms");
  Figure("server mode, 16 clients beside 300 idle + 40 slowloris connections: p99", attacked.m_dP99Ms, "ms");
  Figure("server mode, 16 clients beside 300 idle + 40 slowloris connections: errors",
         static_cast<double>(attacked.m_nErrors), "", "0");
  Figure("server mode, p99 beside idle and slowloris connections / quiet p99", attacked.m_dP99Ms / quiet.m_dP99Ms,
         "ratio", "<= 2");
  return true;
}

// Resident and peak memory of a process, in MB (VmRSS, VmHWM).
std::pair<double, double> ResidentMb(pid_t nPid) {
  std::ifstream status("/proc/" + std::to_string(nPid) + "/status");
  std::string strLine;
  double dRss = 0;
  double dPeak = 0;
  while (std::getline(status, strLine)) {
    if (strLine.rfind("VmRSS:", 0) == 0) dRss = std::atof(strLine.c_str() + 6) / 1024.0;
    if (strLine.rfind("VmHWM:", 0) == 0) dPeak = std::atof(strLine.c_str() + 6) / 1024.0;
  }
  return {dRss, dPeak};
}

// The database server's memory, idle on a new folder and after a working session on
// 100,000 records, with the gateway's own defaults (as on a user's desktop).
bool MeasureMemory(const std::string& strDir, const std::string& strProgram, double& dIdle, double& dLoaded,
                   double& dPeak) {
  CGatewayProcess::Options options;
  options.m_strDataDir = strDir;
  options.m_strProgram = strProgram;
  options.m_vecExtraArgs = {"--buffer-pool", "32M"};  // the default (the test helper's is smaller)
  CGatewayProcess process(options);
  std::string strError;
  if (!process.Start(strError)) {
    std::fprintf(stderr, "%s\n", strError.c_str());
    return false;
  }
  auto fnServer = [&] {
    std::ifstream pidFile(strDir + "/run/mariadbd.pid");
    pid_t nPid = 0;
    pidFile >> nPid;
    return nPid;
  };
  {
    CBenchHttpClient client(process.Port());
    std::string strBody;
    client.Exchange("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", strBody);
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  dIdle = ResidentMb(fnServer()).first;
  if (!Seed(process.Port())) return false;
  const char* const apszWork[] = {kPlainPage, kDeepPage,
                                  "select count(*) as total from quorvendal_addressbook where user_id=7",
                                  "select * from quorvendal_addressbook where user_id=3 LIMIT 9000, 10"};
  for (const char* pszSql : apszWork) {
    const std::string strRequest = CBenchHttpClient::Post(kPostPath, CGatewayProcess::CommandBody("QUERY", pszSql));
    RunClients(16, 100, 0, [&] {
      auto pClient = std::make_shared<CBenchHttpClient>(process.Port());
      auto pBody = std::make_shared<std::string>();
      return std::function<bool()>([pClient, pBody, strRequest] { return pClient->Exchange(strRequest, *pBody) == 200; });
    }, [] { return 0.0; });
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto memory = ResidentMb(fnServer());
  dLoaded = memory.first;
  dPeak = memory.second;
  process.Stop();
  return true;
}

bool RunMemory(const std::string& strDir) {
  double dIdle = 0, dLoaded = 0, dPeak = 0;
  if (!MeasureMemory(strDir + "/memory", "", dIdle, dLoaded, dPeak)) return false;
  // Before the settings were trimmed, as measured on a desktop: 99 MB idle, 145 MB loaded.
  double dBaseIdle = 99, dBaseLoaded = 145, dBasePeak = 0;
  const char* pszBaseline = std::getenv("CVX_BENCH_BASELINE_GATEWAY");
  const bool bBaseline = pszBaseline && *pszBaseline;
  if (bBaseline && !MeasureMemory(strDir + "/memory-baseline", pszBaseline, dBaseIdle, dBaseLoaded, dBasePeak))
    return false;
  std::printf("%-46s %10s %10s %10s\n", "database server resident memory (MB)", "idle", "loaded", "peak");
  std::printf("%-46s %10.1f %10.1f %10.1f\n", "own database server, default settings", dIdle, dLoaded, dPeak);
  if (bBaseline) {
    std::printf("%-46s %10.1f %10.1f %10.1f\n", "the same, with the baseline gateway", dBaseIdle, dBaseLoaded, dBasePeak);
  } else {
    std::printf("%-46s %10.1f %10.1f %10s\n", "before the settings were trimmed (measured)", dBaseIdle, dBaseLoaded, "-");
  }
  std::printf("\n");
  Figure("own database server idle", dIdle, "MB", "at most 60");
  Figure("own database server loaded (100,000 records)", dLoaded, "MB", "");
  return true;
}

// Runs one part in a process of its own: the database library starts once per process.
bool RunApart(const std::function<bool()>& fnPart) {
  std::fflush(stdout);
  const pid_t nPid = ::fork();
  if (nPid < 0) return false;
  if (nPid == 0) {
    const bool bOk = fnPart();
    std::fflush(stdout);
    std::_Exit(bOk ? 0 : 1);
  }
  int nStatus = 0;
  ::waitpid(nPid, &nStatus, 0);
  return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  char szTemplate[] = "/tmp/cvx-bench-XXXXXX";
  if (!::mkdtemp(szTemplate)) return 1;
  const std::string strDir = szTemplate;
  std::printf("deep page:  %s\nplain page: %s\n\n", kDeepPage, kPlainPage);
  const bool bServer = RunApart([&] { return RunServerMode(strDir); });
  const bool bOwnServer = RunApart([&] { return RunOwnServer(strDir); });
  const bool bMemory = RunApart([&] { return RunMemory(strDir); });
  std::error_code ec;
  std::filesystem::remove_all(strDir, ec);
  return bServer && bOwnServer && bMemory ? 0 : 1;
}

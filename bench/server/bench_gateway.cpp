// Measures the gateway: the client's page query over a table of 100,000 rows, posted over
// HTTP keep-alive by 1, 4 and 16 concurrent clients, beside the same statement run directly
// through the database C API on the same data. Prints latency percentiles, throughput and
// the ratio of the gateway's median to the direct one.
#include "CGatewayProcess.h"

#include "../../server/CDbConnection.h"
#include "../../server/CDbEngine.h"
#include "../../server/CServerConfig.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPageQuery =
    "select clsid , firstName , lastName , city  from quorvendal_addressbook where user_id=7  LIMIT 500, 5 ";
constexpr int kRows = 100000;
constexpr int kBatch = 1000;

struct CFigures {
  double m_dP50Ms = 0;
  double m_dP99Ms = 0;
  double m_dMaxMs = 0;
  double m_dPerSecond = 0;
  long m_nErrors = 0;
};

CFigures Summarise(std::vector<double> vecMs, double dWallSec, long nErrors) {
  CFigures figures;
  figures.m_nErrors = nErrors;
  if (vecMs.empty()) return figures;
  std::sort(vecMs.begin(), vecMs.end());
  auto fnAt = [&](double dQuantile) {
    const size_t nIndex = std::min(vecMs.size() - 1, static_cast<size_t>(dQuantile * static_cast<double>(vecMs.size())));
    return vecMs[nIndex];
  };
  figures.m_dP50Ms = fnAt(0.50);
  figures.m_dP99Ms = fnAt(0.99);
  figures.m_dMaxMs = vecMs.back();
  figures.m_dPerSecond = static_cast<double>(vecMs.size()) / dWallSec;
  return figures;
}

bool Seed(int nPort) {
  httplib::Client client("127.0.0.1", nPort);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(120, 0);
  for (int nStart = 0; nStart < kRows; nStart += kBatch) {
    std::string strSql = "INSERT INTO quorvendal_addressbook (CLSID, user_id, firstName, lastName, city) VALUES ";
    for (int i = nStart; i < nStart + kBatch; ++i) {
      char szRow[160];
      std::snprintf(szRow, sizeof szRow, "%s('%08d-bench-row',%d,'First%d','Last%d','City%d')",
                    i == nStart ? "" : ",", i, i % 10, i, i % 977, i % 113);
      strSql += szRow;
    }
    auto result = client.Post("//api//example//jsondata", CGatewayProcess::CommandBody("INSERT", strSql),
                              "application/x-www-form-urlencoded");
    if (!result || result->status != 200) {
      std::fprintf(stderr, "seeding failed at row %d: %s\n", nStart, result ? result->body.c_str() : "no answer");
      return false;
    }
  }
  return true;
}

CFigures RunGateway(int nPort, int nClients, int nPerClient) {
  const std::string strBody = CGatewayProcess::CommandBody("QUERY", kPageQuery);
  std::vector<std::vector<double>> vecPerThread(static_cast<size_t>(nClients));
  std::atomic<long> nErrors{0};
  std::atomic<int> nReady{0};
  std::atomic<bool> bGo{false};
  std::vector<std::thread> vecThreads;
  for (int t = 0; t < nClients; ++t) {
    vecThreads.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", nPort);
      client.set_keep_alive(true);
      // As the client's transfer library does: no Nagle delay on small requests.
      client.set_tcp_nodelay(true);
      client.set_read_timeout(30, 0);
      for (int i = 0; i < 50; ++i) client.Post("//api//example//jsondata", strBody, "application/x-www-form-urlencoded");
      ++nReady;
      while (!bGo) std::this_thread::yield();
      auto& vecMs = vecPerThread[static_cast<size_t>(t)];
      vecMs.reserve(static_cast<size_t>(nPerClient));
      for (int i = 0; i < nPerClient; ++i) {
        const auto tpStart = Clock::now();
        auto result = client.Post("//api//example//jsondata", strBody, "application/x-www-form-urlencoded");
        const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - tpStart).count();
        if (!result || result->status != 200 || result->body.find("\"AUTOCODE\":[{") == std::string::npos) ++nErrors;
        vecMs.push_back(dMs);
      }
    });
  }
  while (nReady < nClients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto tpStart = Clock::now();
  bGo = true;
  for (auto& thread : vecThreads) thread.join();
  const double dWall = std::chrono::duration<double>(Clock::now() - tpStart).count();
  std::vector<double> vecAll;
  for (auto& vecMs : vecPerThread) vecAll.insert(vecAll.end(), vecMs.begin(), vecMs.end());
  return Summarise(std::move(vecAll), dWall, nErrors);
}

CFigures RunDirect(CDbEngine& engine, int nClients, int nPerClient) {
  std::vector<std::vector<double>> vecPerThread(static_cast<size_t>(nClients));
  std::atomic<long> nErrors{0};
  std::atomic<int> nReady{0};
  std::atomic<bool> bGo{false};
  std::vector<std::thread> vecThreads;
  for (int t = 0; t < nClients; ++t) {
    vecThreads.emplace_back([&, t] {
      CDbConnection& connection = engine.ThreadConnection();
      CDbRows rows;
      CDbError error;
      for (int i = 0; i < 50; ++i) connection.Execute(kPageQuery, rows, error);
      ++nReady;
      while (!bGo) std::this_thread::yield();
      auto& vecMs = vecPerThread[static_cast<size_t>(t)];
      for (int i = 0; i < nPerClient; ++i) {
        const auto tpStart = Clock::now();
        const bool bOk = connection.Execute(kPageQuery, rows, error);
        const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - tpStart).count();
        if (!bOk || rows.m_vecRows.size() != 5) ++nErrors;
        vecMs.push_back(dMs);
      }
    });
  }
  while (nReady < nClients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto tpStart = Clock::now();
  bGo = true;
  for (auto& thread : vecThreads) thread.join();
  const double dWall = std::chrono::duration<double>(Clock::now() - tpStart).count();
  std::vector<double> vecAll;
  for (auto& vecMs : vecPerThread) vecAll.insert(vecAll.end(), vecMs.begin(), vecMs.end());
  return Summarise(std::move(vecAll), dWall, nErrors);
}

void Print(const char* pszPath, int nClients, const CFigures& f) {
  std::printf("%-8s %7d %9.3f %9.3f %9.3f %11.0f %7ld\n", pszPath, nClients, f.m_dP50Ms, f.m_dP99Ms, f.m_dMaxMs,
              f.m_dPerSecond, f.m_nErrors);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  char szTemplate[] = "/tmp/cvx-bench-XXXXXX";
  if (!::mkdtemp(szTemplate)) return 1;
  const std::string strDir = szTemplate;
  const int aClients[] = {1, 4, 16};
  const int nTotal = 8000;
  CFigures gateway[3];
  {
    CGatewayProcess::Options options;
    options.m_strDataDir = strDir + "/db";
    options.m_vecExtraArgs = {"--buffer-pool", "128M", "--log-level", "warning"};
    CGatewayProcess process(options);
    std::string strError;
    if (!process.Start(strError)) {
      std::fprintf(stderr, "%s\n", strError.c_str());
      return 1;
    }
    const auto tpSeed = Clock::now();
    if (!Seed(process.Port())) return 1;
    std::printf("seeded %d rows through the gateway in %.1f s\n", kRows,
                std::chrono::duration<double>(Clock::now() - tpSeed).count());
    std::printf("statement: %s\n\n", kPageQuery);
    for (int i = 0; i < 3; ++i) gateway[i] = RunGateway(process.Port(), aClients[i], nTotal / aClients[i]);
    process.Stop();
  }

  // The same data, now opened in this process: the statement through the C API alone.
  CServerConfig config;
  config.m_strDataDir = strDir + "/db";
  config.m_strBufferPool = "128M";
  CDbEngine engine;
  std::string strError;
  if (!engine.Start(config, strError)) {
    std::fprintf(stderr, "%s\n", strError.c_str());
    return 1;
  }
  CFigures direct[3];
  {
    std::thread worker([&] {
      // Connections are per thread; the measuring threads below each open their own.
      CDbConnection& setup = engine.ThreadConnection();
      CDbError error;
      setup.Open(error);
      for (int i = 0; i < 3; ++i) direct[i] = RunDirect(engine, aClients[i], nTotal / aClients[i]);
    });
    worker.join();
  }
  engine.Stop();

  std::printf("%-8s %7s %9s %9s %9s %11s %7s\n", "path", "clients", "p50 ms", "p99 ms", "max ms", "requests/s", "errors");
  for (int i = 0; i < 3; ++i) {
    Print("gateway", aClients[i], gateway[i]);
    Print("direct", aClients[i], direct[i]);
  }
  std::printf("\n");
  for (int i = 0; i < 3; ++i) {
    std::printf("%2d client(s): gateway p50 / direct p50 = %.2f, throughput ratio direct / gateway = %.2f\n",
                aClients[i], gateway[i].m_dP50Ms / direct[i].m_dP50Ms,
                direct[i].m_dPerSecond / gateway[i].m_dPerSecond);
  }
  std::error_code ec;
  std::filesystem::remove_all(strDir, ec);
  return 0;
}

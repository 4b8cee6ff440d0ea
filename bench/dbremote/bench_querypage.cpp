// Round trips of CMySQLUtil::QueryPage through the real gateway (HTTP, XML command, JSON
// reply) over an address book of 100,000 rows, beside the same page statement run
// directly through the C API against a database server of its own seeded the same
// way. Prints requests per second and the p50/p99 latencies of both, and their ratio.
// Then where a first-page exchange spends its time: the statement and envelope, the
// transport's exchange (HttpPutGet), the same bytes posted straight over one kept-alive
// socket (the floor the transport adds to), and the reading of the reply into rows.
// Usage: bench_querypage [iterations]   (default 1000). Representative figures need an
// optimised build of the client libraries and the gateway (-DCMAKE_BUILD_TYPE=Release).
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../../dbremote/CMySQLUtil.h"
#include "../../server/core/CServerConfig.h"
#include "../../server/db/CDbEngine.h"
#include "../../server/db/CSchema.h"
#include "CBenchHttpClient.h"
#include "CGatewayProcess.h"
#include "CTestAppFolder.h"

namespace {

constexpr int kRows = 100000;
constexpr int kOwners = 10;
constexpr int kPageSize = 20;
constexpr int kBatch = 1000;

using Clock = std::chrono::steady_clock;

// The seed rows as INSERT statements of kBatch rows each (identical on both sides).
std::vector<std::string> SeedStatements() {
    static const char* const kCities[] = {"Lyon", "Paris", "Nantes", "Lille", "Brest"};
    std::vector<std::string> out;
    for (int start = 0; start < kRows; start += kBatch) {
        std::string sql = "INSERT INTO quorvendal_addressbook(CLSID, user_id, firstName, lastName, city, email) VALUES";
        for (int i = start; i < start + kBatch; ++i) {
            char row[256];
            std::snprintf(row, sizeof row, "%s('k%07d',%d,'First%d','Last%05d','%s','p%d@example.org')",
                          i == start ? "" : ",", i, i % kOwners, i, (i * 7919) % 100000, kCities[i % 5], i);
            sql += row;
        }
        out.push_back(sql);
    }
    return out;
}

struct Figures {
    double m_dPerSecond = 0;
    double m_dP50 = 0;
    double m_dP99 = 0;
};

Figures Summarise(std::vector<double> micros, double totalSeconds) {
    std::sort(micros.begin(), micros.end());
    Figures f;
    f.m_dPerSecond = micros.size() / totalSeconds;
    f.m_dP50 = micros[micros.size() / 2];
    f.m_dP99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    return f;
}

void Print(const char* label, const Figures& f) {
    std::printf("%-28s %10.0f req/s   p50 %9.1f us   p99 %9.1f us\n", label, f.m_dPerSecond, f.m_dP50, f.m_dP99);
}

// The database of the direct side, in its own folder.
class CDirectDb {
public:
    // A database server of its own, started the way the gateway starts its private one;
    // the statements go to it through the C API over its socket.
    bool Start(const std::string& folder) {
        CServerConfig config;
        config.m_strDataDir = folder;
        config.m_strBufferPool = "128M";
        std::string error;
        if (!m_engine.Start(config, error)) {
            std::fprintf(stderr, "direct: %s\n", error.c_str());
            return false;
        }
        const CDbSettings& owner = m_engine.SetupSettings();
        m_pConn = mysql_init(nullptr);
        if (mysql_real_connect(m_pConn, nullptr, owner.m_strUser.c_str(), "", nullptr, 0, owner.m_strSocket.c_str(),
                               0) == nullptr) {
            std::fprintf(stderr, "direct: %s\n", mysql_error(m_pConn));
            return false;
        }
        return Run("CREATE DATABASE bench CHARACTER SET utf8mb4") && Run("USE bench") &&
               Run(CSchema::AddressBookDdl());
    }
    ~CDirectDb() {
        if (m_pConn != nullptr) mysql_close(m_pConn);
        m_engine.Stop();
    }
    bool Run(const std::string& sql) {
        if (mysql_real_query(m_pConn, sql.data(), sql.size()) != 0) {
            std::fprintf(stderr, "direct: %s\n", mysql_error(m_pConn));
            return false;
        }
        MYSQL_RES* result = mysql_store_result(m_pConn);
        if (result != nullptr) mysql_free_result(result);
        return true;
    }
    // Runs a SELECT and copies every value out, as a client of the rows would.
    std::size_t Query(const std::string& sql) {
        if (mysql_real_query(m_pConn, sql.data(), sql.size()) != 0) return 0;
        MYSQL_RES* result = mysql_store_result(m_pConn);
        if (result == nullptr) return 0;
        std::size_t rows = 0;
        std::string sink;
        unsigned fields = mysql_num_fields(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            unsigned long* lengths = mysql_fetch_lengths(result);
            for (unsigned i = 0; i < fields; ++i) {
                if (row[i] != nullptr) sink.assign(row[i], lengths[i]);
            }
            ++rows;
        }
        mysql_free_result(result);
        return rows;
    }

private:
    CDbEngine m_engine;
    MYSQL* m_pConn = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#ifndef __OPTIMIZE__
    std::printf("note: built without optimisation; configure with -DCMAKE_BUILD_TYPE=Release for figures\n");
#endif
    // Both databases get the same buffer pool, large enough to hold the table.
    CGatewayProcess::Options options;
    options.m_vecExtraArgs = {"--buffer-pool", "128M"};
    CGatewayProcess gateway(options);
    std::string error;
    if (!gateway.Start(error)) {
        std::fprintf(stderr, "gateway: %s\n", error.c_str());
        return 1;
    }
    CTestAppFolder app;
    app.WriteClientConfig(gateway.BaseUrl(), "600");
    CMySQLUtil db;

    const std::vector<std::string> seed = SeedStatements();
    auto seedStart = Clock::now();
    for (const std::string& sql : seed) {
        std::string reply;
        if (!db.ExecuteInsert(sql, reply)) {
            std::fprintf(stderr, "seeding through the gateway failed: %s\n", reply.c_str());
            return 1;
        }
    }
    double seedSeconds = std::chrono::duration<double>(Clock::now() - seedStart).count();
    std::printf("seeded %d rows through the gateway in %.1f s\n", kRows, seedSeconds);

    CDirectDb direct;
    if (!direct.Start(app / "direct")) {
        std::fprintf(stderr, "the direct database did not start\n");
        return 1;
    }
    for (const std::string& sql : seed) {
        if (!direct.Run(sql)) return 1;
    }
    std::printf("seeded the direct database the same way\n");

    // The main window's page fetch: shown columns, owner condition, one page.
    const ColumnMap shown{{0, "firstName"}, {1, "lastName"}, {2, "city"}, {3, "email"}};
    const std::string owner = "user_id";
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pickOwner(0, kOwners - 1);
    std::uniform_int_distribution<int> pickPage(0, kRows / kOwners / kPageSize - 1);
    std::vector<int> owners(iterations), deepOffsets(iterations), firstOffsets(iterations);
    std::uniform_int_distribution<int> pickFirst(0, 4);
    for (int i = 0; i < iterations; ++i) {
        owners[i] = pickOwner(random);
        deepOffsets[i] = pickPage(random) * kPageSize;
        firstOffsets[i] = pickFirst(random) * kPageSize;
    }

    // One scenario: the same pages through both sides; false when their rows differ.
    auto run = [&](const char* title, const std::vector<int>& offsets) {
        std::vector<double> gatewayMicros;
        std::size_t gatewayRows = 0;
        auto start = Clock::now();
        for (int i = 0; i < iterations; ++i) {
            ColumnMap columns = shown;
            PageRows page;
            auto t0 = Clock::now();
            db.QueryPage(offsets[i], kPageSize, &columns, &page, 1, &owner, std::to_string(owners[i]),
                         "quorvendal_addressbook", "", "", "", "", "");
            gatewayMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            gatewayRows += page.size();
        }
        double gatewaySeconds = std::chrono::duration<double>(Clock::now() - start).count();

        std::vector<double> directMicros;
        std::size_t directRows = 0;
        start = Clock::now();
        for (int i = 0; i < iterations; ++i) {
            std::string sql = CMySQLUtil::BuildPageStatement(offsets[i], kPageSize, &shown, 1, &owner,
                                                             std::to_string(owners[i]), "quorvendal_addressbook", "",
                                                             "", "", "", "");
            auto t0 = Clock::now();
            directRows += direct.Query(sql);
            directMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        double directSeconds = std::chrono::duration<double>(Clock::now() - start).count();

        if (gatewayRows != directRows || gatewayRows != static_cast<std::size_t>(iterations) * kPageSize) {
            std::fprintf(stderr, "row counts differ: gateway %zu, direct %zu\n", gatewayRows, directRows);
            return false;
        }
        std::printf("\n%s: %d pages of %d rows (owner condition, 4 shown columns) over %d rows\n", title,
                    iterations, kPageSize, kRows);
        Figures g = Summarise(gatewayMicros, gatewaySeconds);
        Figures d = Summarise(directMicros, directSeconds);
        Print("gateway (CMySQLUtil)", g);
        Print("direct C API", d);
        std::printf("p50 ratio gateway/direct: %.2fx (target: within 3x)\n", g.m_dP50 / d.m_dP50);
        return true;
    };
    if (!run("QueryPage, one of the first five pages", firstOffsets)) return 1;
    if (!run("QueryPage, any page of the owner's 10,000 rows", deepOffsets)) return 1;

    // The parts of one first-page exchange, each timed alone over the same pages.
    std::vector<std::string> bodies(iterations);
    std::vector<double> buildMicros, transportMicros, straightMicros, parseMicros;
    for (int i = 0; i < iterations; ++i) {
        auto t0 = Clock::now();
        bodies[i] = CMySQLUtil::BuildCommandBody(
            "QUERY", CMySQLUtil::BuildPageStatement(firstOffsets[i], kPageSize, &shown, 1, &owner,
                                                    std::to_string(owners[i]), "quorvendal_addressbook", "", "", "",
                                                    "", ""));
        buildMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    // The transport's exchange and the straight post alternate, so that both see the same
    // load of the machine.
    std::vector<std::string> replies(iterations);
    const std::int32_t wait = CMySQLUtil::RespWaitFromText(db.RespWaitText());
    CBenchHttpClient http(gateway.Port());
    for (int i = 0; i < iterations; ++i) {
        auto t0 = Clock::now();
        if (!db.HttpPutGet(wait, false, replies[i], db.PostURL(), bodies[i])) {
            std::fprintf(stderr, "exchange failed: %s\n", replies[i].c_str());
            return 1;
        }
        transportMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        const std::string request = CBenchHttpClient::Post("//api//example//jsondata", bodies[i]);
        std::string answer;
        t0 = Clock::now();
        if (http.Exchange(request, answer) != 200 || answer != replies[i]) {
            std::fprintf(stderr, "the straight post gave another answer\n");
            return 1;
        }
        straightMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    for (int i = 0; i < iterations; ++i) {
        ColumnMap columns = shown;
        PageRows page;
        auto t0 = Clock::now();
        CMySQLUtil::UpdateTableData(replies[i], &columns, &page);
        parseMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (page.size() != static_cast<std::size_t>(kPageSize)) {
            std::fprintf(stderr, "a reply gave %zu rows\n", page.size());
            return 1;
        }
    }
    const Figures transport = Summarise(transportMicros, 1);
    const Figures straight = Summarise(straightMicros, 1);
    std::printf("\nParts of a first-page exchange (%d pages, p50; reply %zu bytes, body %zu bytes):\n", iterations,
                replies[0].size(), bodies[0].size());
    std::printf("  statement and envelope      %9.1f us\n", Summarise(buildMicros, 1).m_dP50);
    std::printf("  transport exchange          %9.1f us   p99 %9.1f us\n", transport.m_dP50, transport.m_dP99);
    std::printf("  posted straight (keep-alive)%9.1f us   p99 %9.1f us\n", straight.m_dP50, straight.m_dP99);
    std::printf("  transport's own share       %9.1f us\n", transport.m_dP50 - straight.m_dP50);
    std::printf("  reply into rows             %9.1f us\n", Summarise(parseMicros, 1).m_dP50);
    return 0;
}

// Record-layer figures through the real gateway (HTTP, XML command, JSON reply):
//  1. the row-by-row CSV import into quorvendal_addressbook (CAutoCode_User::AddCSVRecord,
//     one INSERT per row) beside the same INSERT texts run one per call through the MariaDB
//     C API on a database server of its own that uses the gateway's storage settings, and
//     the Import command's whole import of the same file (CContactCsvImport: reading,
//     header mapping, owner and keys, one INSERT per row);
//  2. the record count of one user (CountMatchingRows as the main window's recount sends
//     it) on a 10,000-row and on a 1,000,000-row table, the user's rows held at 1,000;
//  3. the export download of 10,000 rows (FindAllRecordsCSVInt with the Export command's
//     page size of 10, and with pages of 100).
// Lines starting with "FIGURE|" carry the figures for bench/run-all.sh.
// Usage: bench_records [import_rows] [big_rows]   (defaults 2000 and 1000000)
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../dbremote/CCsvReader.h"
#include "../../platform/CPlatformGuid.h"
#include "../../records/CAutoCode_User.h"
#include "../../records/CContactCsvImport.h"
#include "../../server/core/CServerConfig.h"
#include "../../server/db/CDbEngine.h"
#include "../../server/db/CSchema.h"
#include "CGatewayProcess.h"
#include "CTestAppFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSmallRows = 10000;
constexpr int kCountUser = 7;         // the user whose rows are counted
constexpr int kCountUserRows = 1000;  // held constant while the table grows
constexpr int kExportUser = 9;
constexpr int kExportRows = 10000;
constexpr int kFillerRowsPerUser = 1000;
constexpr int kSeedBatch = 1000;
constexpr int kCountRepeats = 400;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void Figure(const char* name, double value, const char* unit, const char* target) {
    std::printf("FIGURE|%s|%.2f|%s|%s\n", name, value, unit, target);
}

// The direct side: the same statements through the C API on a database server of its
// own, started with the gateway's storage settings (InnoDB, a flush per commit).
class CDirectDb {
public:
    // A database server of its own, started the way the gateway starts its private one;
    // the statements go to it through the C API over its socket.
    bool Start(const std::string& folder) {
        CServerConfig config;
        config.m_strDataDir = folder;
        config.m_strBufferPool = "256M";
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

private:
    CDbEngine m_engine;
    MYSQL* m_pConn = nullptr;
};

// Multi-row INSERTs of light rows: `count` rows of `user`, keys from `firstKey` on, so the
// primary key grows in order and seeding stays fast.
std::vector<std::string> SeedStatements(long firstKey, int count, int user) {
    std::vector<std::string> out;
    for (int start = 0; start < count; start += kSeedBatch) {
        std::string sql = "INSERT INTO quorvendal_addressbook(CLSID, user_id, firstName, lastName, city, email) VALUES";
        const int end = std::min(count, start + kSeedBatch);
        for (int i = start; i < end; ++i) {
            char row[200];
            const long key = firstKey + i;
            std::snprintf(row, sizeof row, "%s('s%09ld',%d,'First%ld','Last%ld','City%ld','p%ld@example.org')",
                          i == start ? "" : ",", key, user, key, key % 9973, key % 97, key);
            sql += row;
        }
        out.push_back(sql);
    }
    return out;
}

bool Seed(CMySQLUtil& db, long& nextKey, int count, int user) {
    for (const std::string& sql : SeedStatements(nextKey, count, user)) {
        std::string reply;
        if (!db.ExecuteInsert(sql, reply)) {
            std::fprintf(stderr, "seeding through the gateway failed: %s\n", reply.c_str());
            return false;
        }
    }
    nextKey += count;
    return true;
}

// Seeds filler users of kFillerRowsPerUser rows each until the table holds `target` rows.
bool FillTo(CMySQLUtil& db, long& nextKey, long& rowsNow, long target, int& nextUser) {
    while (rowsNow < target) {
        const int count = static_cast<int>(std::min<long>(kFillerRowsPerUser, target - rowsNow));
        if (!Seed(db, nextKey, count, nextUser++)) return false;
        rowsNow += count;
    }
    return true;
}

// The recount of the main window: user_id = id, type INT.
struct CountFigures {
    double m_dP50 = 0;
    double m_dP99 = 0;
    std::uint32_t m_nCount = 0;
};

CountFigures MeasureCount(CAutoCode_User& records) {
    const std::string id = std::to_string(kCountUser);
    std::vector<double> micros;
    CountFigures f;
    for (int i = 0; i < kCountRepeats; ++i) {
        auto t0 = Clock::now();
        f.m_nCount = records.CountRecords(0, nullptr, "", "user_id", "INT", "=", id);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    f.m_dP50 = Percentile(micros, 0.5);
    f.m_dP99 = Percentile(micros, 0.99);
    return f;
}

// A CSV file as the Export command writes it, for the row import.
std::string WriteImportFile(const std::string& path, int rows) {
    std::ofstream out(path);
    out << "firstName,lastName,street,postalCode,city,mobile,email,company,Notes,user_id\n";
    for (int i = 0; i < rows; ++i) {
        out << "Imported" << i << ",Row" << i << ",\"" << i << " Main Street, Flat 2\"," << (10000 + i)
            << ",Lyon,+33 6 12 34 " << (i % 100) << ",import" << i << "@example.org,Corvid Works,"
            << "\"Line with a quote \"\"here\"\"\"," << 1 << "\n";
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const int importRows = argc > 1 ? std::max(50, std::atoi(argv[1])) : 2000;
    const long bigRows = argc > 2 ? std::max<long>(kSmallRows * 2, std::atol(argv[2])) : 1000000;

    CGatewayProcess::Options options;
    options.m_vecExtraArgs = {"--buffer-pool", "256M"};
    options.m_nStopGraceSec = 60;
    CGatewayProcess gateway(options);
    std::string error;
    if (!gateway.Start(error)) {
        std::fprintf(stderr, "gateway: %s\n", error.c_str());
        return 1;
    }
    CTestAppFolder app;
    app.WriteClientConfig(gateway.BaseUrl(), "600");
    CAutoCode_User records;
    ColumnDescriptionList descriptions;
    if (!records.GetColumnDescriptions(&descriptions) || descriptions.empty()) {
        std::fprintf(stderr, "the record layer has no column descriptions (gateway unreachable?)\n");
        return 1;
    }

    // ---- 1. Row-by-row CSV import ----
    CsvRows rows;
    std::string readError;
    if (!CCsvReader::ReadFile(WriteImportFile(app / "import.csv", importRows), ",", rows, &readError) ||
        rows.size() != static_cast<std::size_t>(importRows) + 1) {
        std::fprintf(stderr, "cannot read the import file: %s\n", readError.c_str());
        return 1;
    }
    ColumnPairList header;
    for (const std::string& field : rows[0]) header.emplace_back(field, field);

    auto start = Clock::now();
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::string rowError;
        if (!records.AddCSVRecord(header, &rowError, rows[r])) {
            std::fprintf(stderr, "import row %zu failed: %s\n", r, rowError.c_str());
            return 1;
        }
    }
    const double gatewayImportSeconds = Seconds(start);
    const std::uint32_t imported = records.CountRecords(0, nullptr, "", "user_id", "INT", "=", "1");
    if (imported != static_cast<std::uint32_t>(importRows)) {
        std::fprintf(stderr, "the gateway holds %u imported rows, expected %d\n", imported, importRows);
        return 1;
    }

    double directImportSeconds = 0;
    {
        CDirectDb direct;
        if (!direct.Start(app / "direct")) {
            std::fprintf(stderr, "the direct database did not start\n");
            return 1;
        }
        start = Clock::now();
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const std::string sql = CMySQLUtil::BuildCsvInsertStatement(
                &descriptions, header, rows[r], CAutoCode_User::kTableName, false, CPlatformGuid::NewGuidText());
            if (!direct.Run(sql)) return 1;
        }
        directImportSeconds = Seconds(start);
    }
    const double gatewayImportRate = importRows / gatewayImportSeconds;
    const double directImportRate = importRows / directImportSeconds;
    std::printf("CSV row import, %d rows of 10 columns, one INSERT per row:\n", importRows);
    std::printf("  gateway (AddCSVRecord)      %9.0f rows/s\n", gatewayImportRate);
    std::printf("  direct C API                %9.0f rows/s\n", directImportRate);
    std::printf("  gateway/direct: %.2f (target: at least 0.5)\n", gatewayImportRate / directImportRate);
    Figure("import rows/s gateway", gatewayImportRate, "rows/s", "");
    Figure("import rows/s direct C API", directImportRate, "rows/s", "");
    Figure("import gateway/direct", gatewayImportRate / directImportRate, "ratio", ">= 0.5");

    std::string deleteError;
    records.ExecuteDelete("DELETE FROM quorvendal_addressbook WHERE user_id = 1", deleteError);

    // The Import command's path: the file read, its header mapped, each row owned by the user.
    {
        std::string text;
        std::ifstream in(app / "import.csv", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        start = Clock::now();
        const CImportResult result =
            CContactCsvImport::Import(records, CCsvReader::ParseRecords(text, ","), 2, std::vector<std::string>());
        const double seconds = Seconds(start);
        if (result.Imported() != static_cast<std::size_t>(importRows)) {
            std::fprintf(stderr, "the Import command's import: %s\n", result.Text().c_str());
            return 1;
        }
        const double rate = importRows / seconds;
        std::printf("  Import command (mapping)    %9.0f rows/s\n", rate);
        std::printf("  Import command/AddCSVRecord: %.2f\n", rate / gatewayImportRate);
        Figure("import rows/s Import command", rate, "rows/s", "");
        records.ExecuteDelete("DELETE FROM quorvendal_addressbook WHERE user_id = 2", deleteError);
    }
    if (records.CountAllRecords() != 0) {
        std::fprintf(stderr, "the imported rows were not removed: %s\n", deleteError.c_str());
        return 1;
    }

    // ---- 2. Record count on a small and a big table ----
    long nextKey = 1;
    long rowsNow = 0;
    int nextUser = 100;
    start = Clock::now();
    if (!Seed(records, nextKey, kCountUserRows, kCountUser)) return 1;
    rowsNow += kCountUserRows;
    if (!FillTo(records, nextKey, rowsNow, kSmallRows, nextUser)) return 1;
    std::printf("seeded %ld rows in %.1f s\n", rowsNow, Seconds(start));
    const CountFigures small = MeasureCount(records);

    start = Clock::now();
    if (!Seed(records, nextKey, kExportRows, kExportUser)) return 1;
    rowsNow += kExportRows;
    if (!FillTo(records, nextKey, rowsNow, bigRows, nextUser)) return 1;
    const double bigSeedSeconds = Seconds(start);
    std::printf("grew the table to %ld rows in %.1f s (%.0f rows/s in INSERTs of %d rows)\n", rowsNow,
                bigSeedSeconds, (rowsNow - kSmallRows) / bigSeedSeconds, kSeedBatch);
    const CountFigures big = MeasureCount(records);
    if (small.m_nCount != static_cast<std::uint32_t>(kCountUserRows) || big.m_nCount != small.m_nCount) {
        std::fprintf(stderr, "counts differ: small %u, big %u, expected %d\n", small.m_nCount, big.m_nCount,
                     kCountUserRows);
        return 1;
    }
    std::printf("record count of one user (%d rows), %d requests each:\n", kCountUserRows, kCountRepeats);
    std::printf("  %8d-row table     p50 %8.1f us   p99 %8.1f us\n", kSmallRows, small.m_dP50, small.m_dP99);
    std::printf("  %8ld-row table     p50 %8.1f us   p99 %8.1f us\n", rowsNow, big.m_dP50, big.m_dP99);
    std::printf("  p50 ratio big/small: %.2f (target: at most 2)\n", big.m_dP50 / small.m_dP50);
    Figure("count p50 10k-row table", small.m_dP50, "us", "");
    Figure("count p50 1M-row table", big.m_dP50, "us", "");
    Figure("count big/small p50", big.m_dP50 / small.m_dP50, "ratio", "<= 2");

    // ---- 3. Export download ----
    ColumnValueList columns;
    for (const char* name : {"firstName", "lastName", "street", "postalCode", "city", "mobile", "email", "company"})
        columns.emplace_back(name, std::string());
    CsvLineList lines;
    start = Clock::now();
    const bool downloaded = records.FindAllRecordsCSVInt(kExportUser, columns, lines, 10, "user_id", "=", ",");
    const double exportSeconds = Seconds(start);
    std::string status;
    while (records.NextDownloadStatus(status)) {
    }
    if (!downloaded || lines.size() != static_cast<std::size_t>(kExportRows)) {
        std::fprintf(stderr, "the download gave %zu rows (%s)\n", lines.size(), records.LastDownloadError().c_str());
        return 1;
    }
    std::printf("export download of %d rows (8 columns, pages of 10 as the Export command asks): %.2f s, %.0f rows/s\n",
                kExportRows, exportSeconds, kExportRows / exportSeconds);
    Figure("export download 10k rows", kExportRows / exportSeconds, "rows/s", "");

    // The same download in pages of 100: how much of the time is per-page cost.
    CsvLineList wideLines;
    start = Clock::now();
    if (!records.FindAllRecordsCSVInt(kExportUser, columns, wideLines, 100, "user_id", "=", ",") ||
        wideLines.size() != static_cast<std::size_t>(kExportRows)) {
        std::fprintf(stderr, "the download in pages of 100 gave %zu rows\n", wideLines.size());
        return 1;
    }
    const double wideSeconds = Seconds(start);
    while (records.NextDownloadStatus(status)) {
    }
    std::printf("the same in pages of 100: %.2f s, %.0f rows/s\n", wideSeconds, kExportRows / wideSeconds);
    Figure("export download 10k rows, pages of 100", kExportRows / wideSeconds, "rows/s", "");
    return 0;
}

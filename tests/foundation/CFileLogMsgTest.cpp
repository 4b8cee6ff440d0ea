#include "../platform/CTestTempDir.h"

#include "foundation/CAppFolder.h"
#include "foundation/CBuildStamp.h"
#include "foundation/CFileLogMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// A settable clock for the log under test.
class TestClock {
public:
    explicit TestClock(CLocalTime t) : m_time(t) {}
    void Set(CLocalTime t)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_time = t;
    }
    std::function<CLocalTime()> Function()
    {
        return [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_time;
        };
    }

private:
    std::mutex m_mutex;
    CLocalTime m_time;
};

CLocalTime At(int y, int mo, int d, int h = 10, int mi = 34, int s = 1, int ms = 7)
{
    CLocalTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.millisecond = ms;
    return t;
}

std::string DayFile(const CTestTempDir& dir, const char* date)
{
    return dir / (std::string("QRYMILL_Log/QRYMILL_Log_") + date + ".txt");
}

void MakeLogFolders(const CTestTempDir& dir, bool withError)
{
    std::filesystem::create_directory(dir / "QRYMILL_Log");
    if (withError)
        std::filesystem::create_directory(dir / "QRYMILL_Log/ERROR");
}

}  // namespace

TEST(FileLogMsg, EntryBytesAndDayFileName)
{
    CTestTempDir dir;
    MakeLogFolders(dir, true);
    TestClock clock(At(2025, 1, 8));
    CFileLogMsg log(dir.Path(), clock.Function());
    EXPECT_EQ(log.DayFileName(2025, 1, 8), dir.Path() + "\\QRYMILL_Log\\QRYMILL_Log_2025_01_08.txt");
    log.LogMessage(CFileLogMsg::LEVEL_ERROR, " CCurl_Util::HttpPutGet::Error(2)%s\r\n\r\n", "Not Found");
    EXPECT_EQ(CTestTempDir::ReadBytes(DayFile(dir, "2025_01_08")),
              "\r\nERROR 2025-01-08:,10:34:01:007  \t , CCurl_Util::HttpPutGet::Error(2)Not Found\r\n\r\n\r\n");

    // Year not padded, month and day two digits; a null format has a message of its own.
    clock.Set(At(987, 12, 31, 23, 5, 9, 30));
    const char* noFormat = nullptr;
    log.LogMessage(0, noFormat);
    EXPECT_EQ(CTestTempDir::ReadBytes(DayFile(dir, "987_12_31")),
              "\r\nDefault 987-12-31:,23:05:09:030  \t ,A NULL message is sent for logging.\r\n");
}

TEST(FileLogMsg, BannerNamesBuildAndFirmwareVersion)
{
    CTestTempDir dir;
    MakeLogFolders(dir, false);
    TestClock clock(At(2025, 1, 8));
    CFileLogMsg log(dir.Path(), clock.Function());
    log.WriteBanner();
    const std::string text = CTestTempDir::ReadBytes(DayFile(dir, "2025_01_08"));
    EXPECT_EQ(text, std::string("\r\nDefault 2025-01-08:,10:34:01:007  \t ,CFileLogMsg::GetInstance:(Build Date:") +
                        CBuildStamp::BuildDate() + ", Build Time:" + CBuildStamp::BuildTime() +
                        ") Fw Version <1.0.0.0>\r\n");
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Build Date:[A-Z][a-z]{2} [ 1-3][0-9] \d{4}, Build Time:\d\d:\d\d:\d\d\))")))
        << text;
}

TEST(FileLogMsg, FoldersDecideWhatIsWritten)
{
    struct Row {
        const char* label;
        std::function<void(const CTestTempDir&)> prepare;
        bool on;
        std::uint32_t mask;
        std::string expectedLabels;  // labels of the entries that reach the file, in order
    };
    const std::vector<Row> rows = {
        {"no log folder", [](const CTestTempDir&) {}, false, 0, ""},
        {"a file named like the log folder",
         [](const CTestTempDir& d) { CTestTempDir::WriteBytes(d / "QRYMILL_Log", "not a folder"); }, false, 0, ""},
        {"log folder only", [](const CTestTempDir& d) { MakeLogFolders(d, false); }, true, 0,
         "Default Default Default "},
        {"log and ERROR folders", [](const CTestTempDir& d) { MakeLogFolders(d, true); }, true, 16,
         "ERROR Default Default Default "},
        {"ERROR is a file",
         [](const CTestTempDir& d) {
             MakeLogFolders(d, false);
             CTestTempDir::WriteBytes(d / "QRYMILL_Log/ERROR", "");
         },
         true, 0, "Default Default Default "},
    };
    for (const Row& r : rows) {
        CTestTempDir dir;
        r.prepare(dir);
        TestClock clock(At(2025, 1, 8));
        CFileLogMsg log(dir.Path(), clock.Function());
        EXPECT_EQ(log.IsOn(), r.on) << r.label;
        EXPECT_EQ(log.LevelMask(), r.mask) << r.label;
        for (std::uint32_t level : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u, 0u, 3u, 65535u})
            log.LogMessage(level, "m");
        std::string labels;
        if (std::filesystem::exists(DayFile(dir, "2025_01_08"))) {
            std::istringstream in(CTestTempDir::ReadBytes(DayFile(dir, "2025_01_08")));
            std::string line;
            while (std::getline(in, line))
                if (line.size() > 1)
                    labels += line.substr(0, line.find(' ')) + " ";
        }
        EXPECT_EQ(labels, r.expectedLabels) << r.label;
        if (!r.on) {
            size_t entries = 0;
            for (auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
                (void)e;
                ++entries;
            }
            EXPECT_EQ(entries, r.label == std::string("no log folder") ? 0u : 1u) << r.label << ": something was created";
        }
    }
}

TEST(FileLogMsg, RollsOverAtLocalMidnight)
{
    CTestTempDir dir;
    MakeLogFolders(dir, true);
    TestClock clock(At(2024, 12, 31, 23, 59, 59, 999));
    CFileLogMsg log(dir.Path(), clock.Function());
    log.LogMessage(CFileLogMsg::LEVEL_ERROR, "last of the year");
    clock.Set(At(2025, 1, 1, 0, 0, 0, 0));
    // A dropped entry still opens the new day's file.
    log.LogMessage(CFileLogMsg::LEVEL_INFO, "dropped");
    ASSERT_TRUE(std::filesystem::exists(DayFile(dir, "2025_01_01")));
    EXPECT_EQ(CTestTempDir::ReadBytes(DayFile(dir, "2025_01_01")), "");
    log.LogMessage(CFileLogMsg::LEVEL_ERROR, "first of the year");
    EXPECT_EQ(CTestTempDir::ReadBytes(DayFile(dir, "2024_12_31")),
              "\r\nERROR 2024-12-31:,23:59:59:999  \t ,last of the year\r\n");
    EXPECT_EQ(CTestTempDir::ReadBytes(DayFile(dir, "2025_01_01")),
              "\r\nERROR 2025-01-01:,00:00:00:000  \t ,first of the year\r\n");
}

TEST(FileLogMsg, DayNumbersAreModifiedJulianDays)
{
    const struct {
        int y, m, d;
        double mjd;
    } rows[] = {
        {1858, 11, 17, 0}, {2000, 1, 1, 51544}, {2025, 1, 8, 60683},
        {2024, 2, 29, 60369}, {2024, 3, 1, 60370}, {2023, 2, 28, 60003}, {2023, 3, 1, 60004},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CFileLogMsg::DayNumber(r.y, r.m, r.d), r.mjd) << r.y << "-" << r.m << "-" << r.d;
}

TEST(FileLogMsg, SecondRunOnTheSameDayAppends)
{
    CTestTempDir dir;
    MakeLogFolders(dir, false);
    TestClock clock(At(2025, 1, 8));
    {
        CFileLogMsg first(dir.Path(), clock.Function());
        first.LogMessage(0, "first run");
    }
    CFileLogMsg second(dir.Path(), clock.Function());
    second.LogMessage(0, "second run");
    const std::string text = CTestTempDir::ReadBytes(DayFile(dir, "2025_01_08"));
    EXPECT_LT(text.find("first run"), text.find("second run"));
}

TEST(FileLogMsg, OverlongMessagesAreCutAndTextIsWrittenVerbatim)
{
    CTestTempDir dir;
    MakeLogFolders(dir, false);
    TestClock clock(At(2025, 1, 8));
    CFileLogMsg log(dir.Path(), clock.Function());
    const std::string header = "Default 2025-01-08:,10:34:01:007  \t ,";
    log.LogMessage(0, "%s", std::string(1000000, 'x').c_str());
    std::string text = CTestTempDir::ReadBytes(DayFile(dir, "2025_01_08"));
    ASSERT_EQ(text.size(), 2 + (CFileLogMsg::kComposeBufferSize - 1) + 2);
    EXPECT_EQ(text.substr(2, header.size()), header);
    EXPECT_EQ(text.substr(text.size() - 3), "x\r\n");

    // Text from outside: format directives and zero bytes are kept as bytes.
    std::filesystem::remove(DayFile(dir, "2025_01_08"));
    clock.Set(At(2025, 1, 9));
    const std::string outside("100% %s %n \0 end", 16);
    log.LogText(0, outside);
    log.LogText(CFileLogMsg::LEVEL_INFO, "dropped");
    EXPECT_EQ(CTestTempDir::ReadBytes(DayFile(dir, "2025_01_09")),
              "\r\nDefault 2025-01-09:,10:34:01:007  \t ," + outside + "\r\n");
}

TEST(FileLogMsg, ConcurrentEntriesNeverInterleave)
{
    CTestTempDir dir;
    MakeLogFolders(dir, true);
    CFileLogMsg log(dir.Path());
    constexpr int kThreads = 8, kEntries = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kEntries; ++i)
                // Lengths vary so that torn writes would show as broken entries.
                log.LogMessage(CFileLogMsg::LEVEL_ERROR, "T%d N%d %s|", t, i,
                               std::string(static_cast<size_t>(i % 7) * 300, static_cast<char>('a' + t)).c_str());
        });
    for (auto& th : threads)
        th.join();

    std::vector<std::string> files;  // the run may cross midnight: read the days in order
    for (auto& e : std::filesystem::directory_iterator(dir / "QRYMILL_Log"))
        if (e.is_regular_file())
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    std::string all;
    for (const std::string& f : files)
        all += CTestTempDir::ReadBytes(f);
    const std::regex entry(R"(\r\nERROR \d+-\d\d-\d\d:,\d\d:\d\d:\d\d:\d{3}  \t ,T(\d) N(\d+) ([a-h]*)\|\r\n)");
    std::map<int, int> nextOfThread;
    size_t count = 0;
    auto it = std::sregex_iterator(all.begin(), all.end(), entry);
    size_t consumed = 0;
    for (; it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        ASSERT_EQ(static_cast<size_t>(m.position(0)), consumed) << "garbage before entry " << count;
        consumed += static_cast<size_t>(m.length(0));
        const int t = std::stoi(m[1]), i = std::stoi(m[2]);
        EXPECT_EQ(i, nextOfThread[t]) << "thread " << t;  // each thread's entries stay in order
        nextOfThread[t] = i + 1;
        EXPECT_EQ(m[3].str(), std::string(static_cast<size_t>(i % 7) * 300, static_cast<char>('a' + t)));
        ++count;
    }
    EXPECT_EQ(consumed, all.size());
    EXPECT_EQ(count, static_cast<size_t>(kThreads * kEntries));
}

TEST(FileLogMsg, GetInstanceBuildsOneLogAndOneBanner)
{
    CTestTempDir dir;
    MakeLogFolders(dir, false);
    CAppFolder::SetOverride(dir.Path());
    std::vector<std::thread> threads;
    std::vector<CFileLogMsg*> seen(8, nullptr);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&seen, t] { seen[static_cast<size_t>(t)] = &CFileLogMsg::GetInstance(); });
    for (auto& th : threads)
        th.join();
    CAppFolder::SetOverride("");
    for (CFileLogMsg* p : seen)
        EXPECT_EQ(p, seen[0]);
    CFileLogMsg::GetInstance();
    std::string all;
    for (auto& e : std::filesystem::directory_iterator(dir / "QRYMILL_Log"))
        all += CTestTempDir::ReadBytes(e.path());
    size_t banners = 0;
    for (size_t pos = all.find("Fw Version <1.0.0.0>"); pos != std::string::npos;
         pos = all.find("Fw Version <1.0.0.0>", pos + 1))
        ++banners;
    EXPECT_EQ(banners, 1u);
}

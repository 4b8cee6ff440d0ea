#include "platform/CCriticalSection.h"
#include "platform/CManualResetEvent.h"
#include "platform/CPlatformGuid.h"
#include "platform/CPlatformTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <set>
#include <thread>
#include <vector>

TEST(PlatformGuid, TextsAreRandomVersionFourInCanonicalForm)
{
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string guid = CPlatformGuid::NewGuidText();
        ASSERT_EQ(guid.size(), 36u);
        ASSERT_TRUE(std::regex_match(guid, form)) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(PlatformTime, NowIsAValidLocalTime)
{
    const CLocalTime t = CPlatformTime::Now();
    EXPECT_GE(t.year, 2020);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
    EXPECT_TRUE(t.minute >= 0 && t.minute <= 59);
    EXPECT_TRUE(t.second >= 0 && t.second <= 59);
    EXPECT_TRUE(t.millisecond >= 0 && t.millisecond <= 999);
}

TEST(ManualResetEvent, SetWakesEveryWaiterAndStaysSetUntilReset)
{
    CManualResetEvent event;
    EXPECT_FALSE(event.Wait(10));
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(60000))
                ++woken;
        });
    event.Set();
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(woken, 4);
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.Wait(0));
    event.WaitForever();  // already set: returns at once
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(0));
    EXPECT_TRUE(CManualResetEvent(true).Wait(0));
}

TEST(ManualResetEvent, HugeTimeoutsDoNotOverflow)
{
    CManualResetEvent event;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.Set();
    });
    EXPECT_TRUE(event.Wait(INT64_MAX));
    setter.join();
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CCriticalSection cs;
    CCriticalSectionLock outer(cs);
    {
        CCriticalSectionLock inner(cs);  // the holder may take it again
    }
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = cs.TryEnter(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
}

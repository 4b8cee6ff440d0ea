#include "foundation/CAppFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

TEST(AppFolder, FolderIsThePathCutBeforeItsLastSeparator)
{
    const std::pair<const char*, const char*> rows[] = {
        {"C:\\apps\\book\\prog.exe", "C:\\apps\\book"},
        {"/usr/bin/x", "/usr/bin"},
        {"prog", "prog"},                          // no separator: the whole path
        {"C:\\apps/book\\prog.exe", "C:\\apps/book"},  // mixed separators: the last one counts
        {"/x", ""},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CAppFolder::FolderOfPath(r.first), r.second) << r.first;
    EXPECT_EQ(CAppFolder::FolderOfPath("C:\\apps\\book\\prog.exe") + "//AppConfig.ini",
              "C:\\apps\\book//AppConfig.ini");
}

TEST(AppFolder, GetFollowsOverrideThenEnvironmentThenExecutable)
{
    unsetenv("CORVINADEX_HOME");
    const std::string exeFolder = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(CAppFolder::Get(), exeFolder);
    setenv("CORVINADEX_HOME", "/srv/corvinadex//", 1);
    EXPECT_EQ(CAppFolder::Get(), "/srv/corvinadex");
    CAppFolder::SetOverride("/tmp/override/");
    EXPECT_EQ(CAppFolder::Get(), "/tmp/override");
    CAppFolder::SetOverride("");
    EXPECT_EQ(CAppFolder::Get(), "/srv/corvinadex");
    unsetenv("CORVINADEX_HOME");
    EXPECT_EQ(CAppFolder::Get(), exeFolder);
}

TEST(AppFolder, UserIdTextUsesTheUpperHalfWhenItIsSet)
{
    const std::pair<std::uint64_t, const char*> rows[] = {
        {7, "7"},
        {(std::uint64_t(5) << 32) | 123456, "5"},
        {std::uint64_t(5) << 32, "5"},
        {0, "0"},
        {0xFFFFFFFFull, "4294967295"},
        {0xFFFFFFFF00000001ull, "4294967295"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(CAppFolder::UserIdText(r.first), r.second) << r.first;
        EXPECT_EQ(std::to_string(CAppFolder::UserIdNumber(r.first)), r.second) << r.first;
    }
}

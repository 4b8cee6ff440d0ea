/*
 * Checks path conversion, file tests, folder creation, whole-file reads and writes, appending and
 * error texts against the real file system. Tests that need files make a temporary folder of their
 * own, so they share no state and can run in any order. Results are often checked through
 * CTestTempDir or std::filesystem instead of the code under test, so that a mistake shared by a
 * writer and its reader does not go unnoticed.
 */
#include "CTestTempDir.h"

#include "platform/CPlatformError.h"
#include "platform/CPlatformFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

TEST(PlatformFile, BackslashesBecomeSlashes)
{
    // Only backslashes change: the drive letter stays and the double slash is not reduced to one.
    EXPECT_EQ(CPlatformFile::NativePath("C:\\apps\\book//AppConfig.ini"), "C:/apps/book//AppConfig.ini");
    CTestTempDir dir;
    // "<folder>\QRYMILL_Log\ERROR" names nested folders, not one file with backslashes.
    ASSERT_TRUE(CPlatformFile::CreateDirectory(dir.Path() + "\\QRYMILL_Log"));
    // The outer folder has to exist by now, since one call makes one level only.
    ASSERT_TRUE(CPlatformFile::CreateDirectory(dir.Path() + "\\QRYMILL_Log\\ERROR"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "QRYMILL_Log/ERROR"));
    EXPECT_TRUE(CPlatformFile::IsDirectory(dir.Path() + "\\QRYMILL_Log\\ERROR"));
}

TEST(PlatformFile, TellsFilesFoldersAndNothingApart)
{
    CTestTempDir dir;
    CTestTempDir::WriteBytes(dir / "file", "x");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "folder", dir / "link");
    struct Row {
        const char* name;
        bool exists, directory, regular, readable;
    };
    const Row rows[] = {
        {"file", true, false, true, true},
        {"folder", true, true, false, false},  // opens, but gives no bytes
        {"link", true, true, false, false},    // links are followed
        {"absent", false, false, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CPlatformFile::Exists(dir / r.name), r.exists) << r.name;
        EXPECT_EQ(CPlatformFile::IsDirectory(dir / r.name), r.directory) << r.name;
        EXPECT_EQ(CPlatformFile::IsRegularFile(dir / r.name), r.regular) << r.name;
        // The string is new for each row, so a reason left by an earlier row cannot hide a missing
        // one. It must be filled exactly when CanRead() answers false.
        std::string why;
        EXPECT_EQ(CPlatformFile::CanRead(dir / r.name, &why), r.readable) << r.name;
        EXPECT_EQ(why.empty(), r.readable) << r.name << ": " << why;
    }
}

TEST(PlatformFile, CreateDirectoryReportsWhy)
{
    CTestTempDir dir;
    std::string error;
    ASSERT_TRUE(CPlatformFile::CreateDirectory(dir / "one", &error));
    // A folder that already exists counts as a failure, so callers that accept one must test for
    // it themselves.
    EXPECT_FALSE(CPlatformFile::CreateDirectory(dir / "one", &error));
    EXPECT_NE(error.find("errno"), std::string::npos) << error;
    // One level only: a missing parent is not made.
    EXPECT_FALSE(CPlatformFile::CreateDirectory(dir / "missing/child", &error));
    EXPECT_FALSE(CPlatformFile::Exists(dir / "missing"));
}

TEST(PlatformFile, AtomicWriteReplacesKeepsLinksAndNeverLeavesPartialFiles)
{
    CTestTempDir dir;
    const std::string file = dir / "data";
    // The explicit length of 3 keeps the zero byte; built from the bare literal, the string would
    // end after "a".
    ASSERT_TRUE(CPlatformFile::WriteFileAtomic(file, std::string("a\0b", 3)));
    std::string bytes;
    ASSERT_TRUE(CPlatformFile::ReadFile(file, bytes));
    EXPECT_EQ(bytes, std::string("a\0b", 3));

    // Writing through a link replaces the file it points to and keeps the link.
    std::filesystem::create_symlink(file, dir / "alias");
    ASSERT_TRUE(CPlatformFile::WriteFileAtomic(dir / "alias", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "alias"));
    EXPECT_EQ(CTestTempDir::ReadBytes(file), "new");

    std::string error;
    EXPECT_FALSE(CPlatformFile::WriteFileAtomic(dir / "nofolder/x", "y", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(CPlatformFile::ReadFile(dir / "absent", bytes, &error));
    // The string still held three bytes from the read above, so this shows that a failed read
    // empties it.
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(CPlatformFile::ReadFile(dir.Path(), bytes, &error)) << "a folder is no file";
}

TEST(PlatformFile, AppendFileNeverTruncates)
{
    CTestTempDir dir;
    const std::string file = dir / "day.txt";
    CTestTempDir::WriteBytes(file, "earlier run\r\n");
    {
        // The inner block ends the life of the log object before the file is read back.
        CAppendFile log;
        ASSERT_TRUE(log.Open(file));
        ASSERT_TRUE(log.Append("one", 3));
        ASSERT_TRUE(log.Append("two", 3));
    }
    EXPECT_EQ(CTestTempDir::ReadBytes(file), "earlier run\r\nonetwo");
    // An object that was never opened refuses to append, and a failed Open() leaves it closed.
    CAppendFile closed;
    EXPECT_FALSE(closed.Append("x", 1));
    std::string error;
    EXPECT_FALSE(closed.Open(dir / "no/such/folder.txt", &error));
    EXPECT_FALSE(closed.IsOpen());
}

TEST(PlatformFile, ExecutablePathIsThisProgram)
{
    const std::string exe = CPlatformFile::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    // equivalent() compares the files themselves, so a different spelling of the path does not
    // matter.
    EXPECT_TRUE(std::filesystem::equivalent(exe, "/proc/self/exe"));
}

TEST(PlatformError, TextNamesWhatTheMessageAndTheNumber)
{
    EXPECT_EQ(CPlatformError::Text("open x", ENOENT), "open x: No such file or directory (errno 2)");
    // With no text in front, the colon and blank are dropped too.
    EXPECT_EQ(CPlatformError::Text("", EACCES), "Permission denied (errno 13)");
    // Set directly before the call, because Last() takes its number from errno and library calls
    // in between could change it.
    errno = EEXIST;
    EXPECT_EQ(CPlatformError::Last("mkdir"), "mkdir: File exists (errno 17)");
}

/*
 * Pins down how CPlatformIni reads and rewrites INI files, byte for byte. Tables of cases cover
 * lookup, trimming, quotes, cutting to a buffer size and the place where a written key lands. The
 * remaining tests cover what must survive trouble: refused entries, failed or forbidden writes,
 * huge files, permission bits and writers running in parallel. Files are laid down and compared as
 * raw bytes through CTestTempDir, so line breaks and zero bytes count. Each test works in its own
 * temporary folder, but one lowers a limit of the whole process for a moment and must restore it.
 */
#include "CTestTempDir.h"

#include "platform/CPlatformIni.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// An array and not a pointer, so that sizeof covers the text behind the zero byte in the Zero
// line. A length taken with strlen() would end there and lose the later lines and sections.
const char kFixture[] =
    "; a comment\r\n"
    "garbage without an equals sign\r\n"
    "Orphan=before any section\r\n"
    "[General]\r\n"
    "Name=first\r\n"
    "name=second\r\n"
    "  Spaced Key   =   spaced value   \r\n"
    "\tTabbed\t=\tvalue\t\r\n"
    "Empty=\r\n"
    "Eq=a=b\r\n"
    "Zero=ab\0cd\r\n"
    "Double=\"https://host\"\r\n"
    "Single='v'\r\n"
    "QuotedBlanks =  \" inner blanks \"  \r\n"
    "EmptyQuotes=\"\"\r\n"
    "Mismatched=\"v'\r\n"
    "LoneQuote=\"\r\n"
    "Twice=\"\"v\"\"\r\n"
    "Inner=a \"b\" c\r\n"
    "[ Other ]\r\n"
    "Key=other\r\n"
    "[general]\r\n"
    "Late=only in the duplicate section\r\n";

// The buffer size counts a terminating zero, as in the Windows profile functions: a size of n
// leaves room for n - 1 characters. The value is what the caller must receive, which is the
// default when there is no entry.
struct ReadCase {
    const char* label;
    const char* section;
    const char* key;
    std::size_t buffer;
    IniReadStatus status;
    const char* value;
};

// Lets a failed expectation name its case by the label.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.label; }

}  // namespace

// Cutting does not change the status. "spaced value" read with a buffer of 4 is still Found and
// gives "spa"; the default "dflt" with a buffer of 3 is still NoEntry and gives "df".
TEST(PlatformIni, ReadsWithProfileStringSemantics)
{
    CTestTempDir dir;
    const std::string file = dir / "fixture.ini";
    // The - 1 leaves out the terminator that the compiler adds to the literal, which would
    // otherwise end up in the file.
    CTestTempDir::WriteBytes(file, std::string(kFixture, sizeof kFixture - 1));
    const ReadCase cases[] = {
        {"plain key", "General", "Name", 2024, IniReadStatus::Found, "first"},
        {"names ignore letter case", "gEnErAl", "NAME", 2024, IniReadStatus::Found, "first"},
        {"blanks around key and value", "General", "Spaced Key", 2024, IniReadStatus::Found, "spaced value"},
        {"tabs around key and value", "General", "tabbed", 2024, IniReadStatus::Found, "value"},
        {"blanks around the asked names", " General ", " Name ", 2024, IniReadStatus::Found, "first"},
        {"empty value is found", "General", "Empty", 2024, IniReadStatus::Found, ""},
        {"value keeps later equals signs", "General", "Eq", 2024, IniReadStatus::Found, "a=b"},
        {"zero byte ends a value", "General", "Zero", 2024, IniReadStatus::Found, "ab"},
        {"double quotes around a value are dropped", "General", "Double", 2024, IniReadStatus::Found,
         "https://host"},
        {"single quotes around a value are dropped", "General", "Single", 2024, IniReadStatus::Found, "v"},
        {"blanks inside the quotes stay", "General", "QuotedBlanks", 2024, IniReadStatus::Found, " inner blanks "},
        {"a pair of quotes alone is the empty value", "General", "EmptyQuotes", 2024, IniReadStatus::Found, ""},
        {"quotes that do not match stay", "General", "Mismatched", 2024, IniReadStatus::Found, "\"v'"},
        {"a lone quote stays", "General", "LoneQuote", 2024, IniReadStatus::Found, "\""},
        {"only one pair is dropped", "General", "Twice", 2024, IniReadStatus::Found, "\"v\""},
        {"quotes inside a value stay", "General", "Inner", 2024, IniReadStatus::Found, "a \"b\" c"},
        {"blanks inside the section brackets", "other", "key", 2024, IniReadStatus::Found, "other"},
        {"first duplicate section wins", "General", "Late", 2024, IniReadStatus::NoEntry, "dflt"},
        {"lines before any section are no entries", "", "Orphan", 2024, IniReadStatus::NoEntry, "dflt"},
        {"garbage line is no entry", "General", "garbage without an equals sign", 2024,
         IniReadStatus::NoEntry, "dflt"},
        {"missing key", "General", "Missing", 2024, IniReadStatus::NoEntry, "dflt"},
        {"missing section", "Nowhere", "Name", 2024, IniReadStatus::NoEntry, "dflt"},
        {"value cut to buffer - 1", "General", "Spaced Key", 4, IniReadStatus::Found, "spa"},
        {"buffer of one holds nothing", "General", "Name", 1, IniReadStatus::Found, ""},
        {"default cut too", "General", "Missing", 3, IniReadStatus::NoEntry, "df"},
    };
    for (const ReadCase& c : cases) {
        // The old content shows that the output is overwritten in each case, even when the result
        // is an empty string.
        std::string value = "stale";
        EXPECT_EQ(CPlatformIni::ReadString(file, c.section, c.key, "dflt", c.buffer, value), c.status) << c;
        EXPECT_EQ(value, c.value) << c;
        // Text held in memory reads by the same rules.
        value = "stale";
        EXPECT_EQ(CPlatformIni::ReadStringFromText(std::string(kFixture, sizeof kFixture - 1), c.section, c.key,
                                                   "dflt", c.buffer, value),
                  c.status)
            << c << " (from text)";
        EXPECT_EQ(value, c.value) << c << " (from text)";
    }
}

TEST(PlatformIni, MissingFileIsToldApartFromMissingEntry)
{
    CTestTempDir dir;
    std::string value;
    // Both outcomes hand back the default, so only the status tells a caller whether the file
    // itself was absent.
    EXPECT_EQ(CPlatformIni::ReadString(dir / "absent.ini", "S", "k", "Error", 2024, value),
              IniReadStatus::NoFile);
    EXPECT_EQ(value, "Error");
    // A folder where the file should be exists, so it is no "file not found".
    EXPECT_EQ(CPlatformIni::ReadString(dir.Path(), "S", "k", "Error", 2024, value), IniReadStatus::NoEntry);
    EXPECT_EQ(value, "Error");
}

// The old content is a pointer with a size because two things must stay distinct: no file at all
// (nullptr) and an empty file (size 0). The explicit size and the std::string for the expected
// bytes also let zero bytes through.
struct WriteCase {
    const char* label;
    const char* before;  // nullptr: no file
    size_t beforeSize;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

std::ostream& operator<<(std::ostream& os, const WriteCase& c) { return os << c.label; }

// Expands to two items, pointer and length, which fill two neighbouring fields or the two
// arguments of a std::string constructor. It works for literals only, since sizeof of a pointer
// would give the pointer's size.
#define BYTES(s) s, sizeof(s) - 1

// A replaced line is written anew as key=value with the caller's spelling and no blanks: "  K  =
// old " becomes "k=new". Other lines keep their bytes. A new key goes directly behind the last
// entry of its section, before a blank line that separates it from the next one. Line breaks
// follow the file, and a new or empty file gets CR LF.
TEST(PlatformIni, WriteCreatesReplacesAndKeepsOtherLines)
{
    const WriteCase cases[] = {
        {"creates the file", nullptr, 0, "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"replaces in place, keeps order", BYTES("a=1\r\n[S]\r\nx=1\r\nk=old\r\ny=2\r\n"), "S", "k", "new",
         "a=1\r\n[S]\r\nx=1\r\nk=new\r\ny=2\r\n"},
        {"matches names regardless of case and blanks", BYTES("[ s ]\r\n  K  =  old \r\n"), "S", "k", "new",
         "[ s ]\r\nk=new\r\n"},
        {"first of duplicate keys is replaced", BYTES("[S]\r\nk=1\r\nk=2\r\n"), "S", "k", "9",
         "[S]\r\nk=9\r\nk=2\r\n"},
        {"new key after the section's last entry", BYTES("[S]\r\nx=1\r\n\r\n[T]\r\ny=2\r\n"), "S", "k", "v",
         "[S]\r\nx=1\r\nk=v\r\n\r\n[T]\r\ny=2\r\n"},
        {"new key in an empty section", BYTES("[S]\r\n[T]\r\n"), "S", "k", "v", "[S]\r\nk=v\r\n[T]\r\n"},
        {"new section appended", BYTES("[S]\r\nx=1\r\n"), "T", "k", "v", "[S]\r\nx=1\r\n[T]\r\nk=v\r\n"},
        {"last line without a break", BYTES("[S]\r\nx=1"), "S", "k", "v", "[S]\r\nx=1\r\nk=v\r\n"},
        {"line-feed file keeps line feeds", BYTES("[S]\nx=1\n"), "S", "k", "v", "[S]\nx=1\nk=v\n"},
        {"garbage and binary lines survive", BYTES("junk \x01\x02\0zz\r\n[S]\r\n\xff\xfe=\r\nk=1\r\n"), "S", "k",
         "2", std::string(BYTES("junk \x01\x02\0zz\r\n[S]\r\n\xff\xfe=\r\nk=2\r\n"))},
        {"empty file", BYTES(""), "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"value with inner blanks and equals", nullptr, 0, "S", "k", "a = b", "[S]\r\nk=a = b\r\n"},
    };
    for (const WriteCase& c : cases) {
        // A new folder for each case, so that the cases without an old file do not find the one
        // written before.
        CTestTempDir dir;
        const std::string file = dir / "w.ini";
        if (c.before)
            CTestTempDir::WriteBytes(file, std::string(c.before, c.beforeSize));
        std::string error;
        EXPECT_TRUE(CPlatformIni::WriteString(file, c.section, c.key, c.value, &error)) << c << ": " << error;
        EXPECT_EQ(CTestTempDir::ReadBytes(file), c.after) << c;
        std::string back;
        // Reading back shows that the reader finds what the writer stored. For "a = b" this also
        // proves that the line is split at the first equals sign only.
        EXPECT_EQ(CPlatformIni::ReadString(file, c.section, c.key, "", 2024, back), IniReadStatus::Found) << c;
        EXPECT_EQ(back, c.value) << c;
    }
}

// Writing and reading are not exact opposites: an outer pair of quotes is stored but dropped on
// reading. A value that must arrive with its quotes needs a second pair, as the Twice line of the
// fixture shows.
TEST(PlatformIni, WritesAreStoredAsGivenAndReadWithoutTheirQuotes)
{
    CTestTempDir dir;
    const std::string file = dir / "q.ini";
    ASSERT_TRUE(CPlatformIni::WriteString(file, "S", "k", "\"v\""));
    EXPECT_EQ(CTestTempDir::ReadBytes(file), "[S]\r\nk=\"v\"\r\n");
    std::string value;
    EXPECT_EQ(CPlatformIni::ReadString(file, "S", "k", "", 2024, value), IniReadStatus::Found);
    EXPECT_EQ(value, "v");
}

TEST(PlatformIni, SeveralEntriesAreWrittenAllOrNothing)
{
    CTestTempDir dir;
    const std::string file = dir / "batch.ini";
    const std::string original = "; kept\r\n[B]\r\nx=old\r\n";
    CTestTempDir::WriteBytes(file, original);

    // One entry the format cannot hold: nothing of the others is written either.
    std::string error;
    // The bad entry stands third, behind two good ones and before another. Writing entry by entry
    // would already have added [A] and changed x when the failure came.
    EXPECT_FALSE(CPlatformIni::WriteStrings(
        file, {{"A", "k", "1"}, {"B", "x", "new"}, {"C", "k", "line\nbreak"}, {"D", "k", "4"}}, &error));
    EXPECT_NE(error.find("line break"), std::string::npos) << error;
    EXPECT_EQ(CTestTempDir::ReadBytes(file), original);

    // All good: applied in order, in one rewrite, like single writes one after the other.
    const std::vector<IniEntry> entries = {{"A", "k", "1"}, {"B", "x", "new"}, {"A", "j", "2"}, {"A", "k", "3"}};
    ASSERT_TRUE(CPlatformIni::WriteStrings(file, entries, &error)) << error;
    // Step by step: k=1 opens [A] at the end of the file, x is replaced inside [B], j=2 goes
    // behind k, and k=3 then replaces k=1 in its old place. Hence k stands before j although its
    // final value was given last.
    EXPECT_EQ(CTestTempDir::ReadBytes(file), "; kept\r\n[B]\r\nx=new\r\n[A]\r\nk=3\r\nj=2\r\n");
    CTestTempDir::WriteBytes(dir / "single.ini", original);
    for (const IniEntry& e : entries)
        ASSERT_TRUE(CPlatformIni::WriteString(dir / "single.ini", e.m_strSection, e.m_strKey, e.m_strValue));
    EXPECT_EQ(CTestTempDir::ReadBytes(dir / "single.ini"), CTestTempDir::ReadBytes(file));

    // A file that cannot be written keeps every entry out.
    CTestTempDir::WriteBytes(dir / "plain", "x");
    // The parent of the target is a regular file, so the write fails for root as well.
    EXPECT_FALSE(CPlatformIni::WriteStrings(dir / "plain/c.ini", {{"A", "k", "1"}, {"B", "k", "2"}}, &error));
    EXPECT_EQ(CTestTempDir::ReadBytes(dir / "plain"), "x");
}

TEST(PlatformIni, RefusesNamesAndValuesThatWouldBreakTheFormat)
{
    // The fields are std::string so that the value with a zero byte keeps all three bytes; as a C
    // string it would arrive as a harmless "v".
    struct Bad {
        const char* label;
        std::string section, key, value;
    };
    const Bad cases[] = {
        // each row would smuggle a second line (a forged entry or section) into the file
        {"line feed in value", "S", "k", "v\n[HTTP_SERVER]"},
        {"carriage return in value", "S", "k", "v\rHttpURL=x"},
        {"zero byte in value", "S", "k", std::string("v\0w", 3)},
        {"line feed in key", "S", "k\nx", "v"},
        {"line feed in section", "S]\n[T", "k", "v"},
        // names the reader could never find again
        {"equals sign in key", "S", "k=x", "v"},
        {"key that reads as a section", "S", "[T]", "v"},
        {"empty key", "S", "  ", "v"},
        {"empty section", "", "k", "v"},
        {"bracket in section", "a]b", "k", "v"},
    };
    CTestTempDir dir;
    const std::string file = dir / "keep.ini";
    // Several cases aim at this same section and key, so a value that was let through in part,
    // such as "v" before the line feed, would show up as a changed k.
    const std::string original = "[S]\r\nk=keep\r\n";
    CTestTempDir::WriteBytes(file, original);
    // All cases share one file. It is compared after each of them, so a write that slipped through
    // is reported under the case that caused it.
    for (const Bad& c : cases) {
        std::string error;
        EXPECT_FALSE(CPlatformIni::WriteString(file, c.section, c.key, c.value, &error)) << c.label;
        EXPECT_FALSE(error.empty()) << c.label;
        EXPECT_EQ(CTestTempDir::ReadBytes(file), original) << c.label;
    }
}

TEST(PlatformIni, TenMegabyteLineIsReadCutAndKeptOnRewrite)
{
    CTestTempDir dir;
    const std::string file = dir / "big.ini";
    const std::string huge(10 * 1024 * 1024, 'x');
    CTestTempDir::WriteBytes(file, "[S]\r\nbig=" + huge + "\r\nsmall=1\r\n");
    std::string value;
    ASSERT_EQ(CPlatformIni::ReadString(file, "S", "big", "", 2024, value), IniReadStatus::Found);
    // A buffer of 2024 leaves 2023 characters.
    EXPECT_EQ(value, std::string(2023, 'x'));
    // The short key stands behind the huge line, so it is found only if the reader passes the
    // whole line and not just the part it hands out.
    ASSERT_EQ(CPlatformIni::ReadString(file, "S", "small", "", 2024, value), IniReadStatus::Found);
    EXPECT_EQ(value, "1");
    ASSERT_TRUE(CPlatformIni::WriteString(file, "S", "small", "2"));
    // The limit applies to the value returned, never to the file: rewriting another key must carry
    // over all ten megabytes.
    EXPECT_EQ(CTestTempDir::ReadBytes(file), "[S]\r\nbig=" + huge + "\r\nsmall=2\r\n");
}

TEST(PlatformIni, ManyLinesWithoutEqualsSignCostLinearTime)
{
    // A downloaded language file full of lines without "=" or "]": each line is looked at
    // once, not searched on to the next "=" or "]" far below it. 300,000 such lines take
    // milliseconds; a search running on past each line's end takes minutes.
    CTestTempDir dir;
    const std::string file = dir / "lines.ini";
    std::string text;
    // Without a closing bracket these lines open no section, so [S] below is the first real one.
    for (int i = 0; i < 150000; ++i)
        text += "[a section header never closed\r\n";
    text += "[S]\r\n";
    for (int i = 0; i < 150000; ++i)
        text += "a line of text without an equals sign\r\n";
    text += "last=found\r\n";
    CTestTempDir::WriteBytes(file, text);
    const auto start = std::chrono::steady_clock::now();
    std::string value;
    // A key that does not exist forces the search through to the end of the file, and the last key
    // comes close to that.
    EXPECT_EQ(CPlatformIni::ReadString(file, "S", "missing", "Error", 2024, value), IniReadStatus::NoEntry);
    EXPECT_EQ(CPlatformIni::ReadString(file, "S", "last", "Error", 2024, value), IniReadStatus::Found);
    EXPECT_EQ(value, "found");
    // Only the two reads are timed. Five seconds is far above the milliseconds needed, so a slow
    // machine passes while a search with quadratic cost still fails.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    ASSERT_TRUE(CPlatformIni::WriteString(file, "S", "new", "1"));
    EXPECT_EQ(CTestTempDir::ReadBytes(file), text + "new=1\r\n");
}

TEST(PlatformIni, FailedWriteLeavesTheFileIntact)
{
    CTestTempDir dir;
    // The parent is a regular file: nothing can be created below it, root or not.
    CTestTempDir::WriteBytes(dir / "plain", "x");
    std::string error;
    EXPECT_FALSE(CPlatformIni::WriteString(dir / "plain/config.ini", "S", "k", "v", &error));
    // The message has to name the file, so that a user can tell which one could not be written.
    EXPECT_NE(error.find("config.ini"), std::string::npos) << error;

    // A folder in place of the file.
    std::filesystem::create_directory(dir / "folder.ini");
    EXPECT_FALSE(CPlatformIni::WriteString(dir / "folder.ini", "S", "k", "v", &error));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));

    // The file-size limit stops the temporary file half way; it binds root too.
    const std::string file = dir / "limited.ini";
    const std::string original = "[S]\r\nk=" + std::string(1000, 'a') + "\r\n";
    CTestTempDir::WriteBytes(file, original);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Growing a file past the limit raises SIGXFSZ, which ends the process by default. Once it is
    // ignored, the write call fails with an error that the code under test can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // The original file has 1009 bytes and stays under the limit, while the new content of 4009
    // bytes runs into it part way. Only the soft limit is lowered, because a process without root
    // rights could not raise the hard limit again.
    limited.rlim_cur = 1500;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = CPlatformIni::WriteString(file, "S", "k", std::string(4000, 'b'), &error);
    // Limit and handler are restored before any expectation can fail, since they apply to the
    // whole test program and would disturb its own output files and the later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(CTestTempDir::ReadBytes(file), original);
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++entries;
    }
    // The three entries are plain, folder.ini and limited.ini.
    EXPECT_EQ(entries, 3u) << "a temporary file was left behind";
}

TEST(PlatformIni, ReadOnlyFileIsLeftAsItIs)
{
    // The folder is open to everyone, so only the file's own bits can stop the rewrite.
    CTestTempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string file = dir / "locked.ini";
    const std::string original = "[HTTP_SERVER]\r\nHttpURL=https://kept\r\n";
    CTestTempDir::WriteBytes(file, original);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // Root may write any file, so the write runs in a child that has dropped to "nobody".
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        // The child reports one letter: x when root rights could not be dropped, w when the write
        // succeeded, r when it was refused with the file named, e when it was refused without the
        // name. Expectations are left to the parent, because a failure recorded in the child would
        // be lost with it.
        char verdict = 'x';  // could not drop root
        // The group is changed first, since after setuid() the process no longer has the right to
        // do so. A run without root skips both calls, as the file's bits already bind it.
        if (::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0)) {
            std::string error;
            const bool written = CPlatformIni::WriteString(file, "HTTP_SERVER", "HttpURL", "https://other", &error);
            verdict = written ? 'w' : (error.find("locked.ini") != std::string::npos ? 'r' : 'e');
        }
        (void)!write(fds[1], &verdict, 1);
        // Leaves without running the parent's exit handlers or destructors; the temporary folder
        // belongs to the parent and must outlive the child.
        _exit(0);
    }
    // Needed for the read below to end if the child dies without a verdict.
    close(fds[1]);
    char verdict = 0;
    const bool got = read(fds[0], &verdict, 1) == 1;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    // A child that ended without a letter is a failure and not a reason to skip.
    ASSERT_TRUE(got);
    if (verdict == 'x')
        GTEST_SKIP() << "cannot drop root rights here";
    EXPECT_EQ(verdict, 'r') << "w: the read-only file was rewritten; e: the error does not name the file";
    EXPECT_EQ(CTestTempDir::ReadBytes(file), original);
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

// A rewrite that puts a new file in place of the old one would get the default mode and the
// writer's own ids, unless both are carried over. The mode 0640 and the foreign ids are chosen to
// differ from what a new file would normally get.
TEST(PlatformIni, RewriteKeepsPermissionBitsAndOwner)
{
    CTestTempDir dir;
    const std::string file = dir / "mode.ini";
    CTestTempDir::WriteBytes(file, "[S]\r\nk=1\r\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Only root can hand the file to another owner; others keep their own.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    }
    ASSERT_TRUE(CPlatformIni::WriteString(file, "S", "k", "2"));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask removes the file type from st_mode and keeps the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
}

TEST(PlatformIni, BackslashPathsNameFolders)
{
    CTestTempDir dir;
    std::filesystem::create_directory(dir / "sub");
    ASSERT_TRUE(CPlatformIni::WriteString(dir.Path() + "\\sub\\a.ini", "S", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "sub/a.ini"));
    std::string value;
    // The same file is reached through doubled slashes, so writer and reader need not spell the
    // path alike.
    EXPECT_EQ(CPlatformIni::ReadString(dir.Path() + "//sub//a.ini", "S", "k", "", 2024, value),
              IniReadStatus::Found);
    EXPECT_EQ(value, "v");
}

// Each write reads the whole file, changes one line and writes everything back. Without exclusion
// between writers, two threads could start from the same content and the later one would erase the
// other's key.
TEST(PlatformIni, ConcurrentWritersLoseNoKey)
{
    CTestTempDir dir;
    const std::string file = dir / "c.ini";
    std::vector<std::thread> threads;
    // Eight threads write 25 keys each, 200 in all. The even ones share section S0 and the odd
    // ones S1, and the thread number in the key keeps two threads from writing the same one. That
    // number is captured by value because the loop changes it while threads run.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                CPlatformIni::WriteString(file, "S" + std::to_string(t % 2), "k" + std::to_string(t) + "_" + std::to_string(i),
                                          std::to_string(i));
        });
    // All writers must have finished before the check, and before the path they hold by reference
    // goes away.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 25; ++i) {
            // The threads do not look at the result of their writes, so a failed write shows up
            // here as a missing key.
            std::string value;
            EXPECT_EQ(CPlatformIni::ReadString(file, "S" + std::to_string(t % 2),
                                               "k" + std::to_string(t) + "_" + std::to_string(i), "", 64, value),
                      IniReadStatus::Found);
            EXPECT_EQ(value, std::to_string(i));
        }
}

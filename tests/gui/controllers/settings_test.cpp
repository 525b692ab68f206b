// The settings store over real files: the look-up, integer ranges, line
// limits, and saves that never leave a broken or needlessly rewritten file.
#include "gui/controllers/settings.h"
#include "tests/support/faulttable.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes the content before any store exists, because the constructor reads the file. The path
// comes back so that a test can hand it straight to the constructor or keep it to inspect the file
// after a save.
std::string settingsFile(const TempDir& dir, const std::string& content)
{
    std::string path = dir.file(".oryxrc");
    zqtWriteFile(path, content);
    return path;
}

TEST(Settings, ReadsValuesWithAndWithoutBlanksAroundTheEqualsSign)
{
    TempDir dir;
    DcgBaseDataServer ds(settingsFile(dir, "BackupWindow.Fileview.Size.Width=16\n"
                                           "HubWindow.Width = 7\r\n"
                                           "# a comment\n"
                                           "Srv.transferRate=12.5\n").c_str());
    EXPECT_TRUE(ds.isLoaded());
    int v = 0;
    EXPECT_TRUE(ds.getInt("BackupWindow.Fileview.Size.Width", &v));
    EXPECT_EQ(v, 16);
    char text[DS_VALUE_LEN];
    // The blank before the equals sign does not count as part of the key, but the one after it
    // stays in the text, so the string is " 7" with the carriage return gone. The integer read of
    // the same line skips that blank and gives 7.
    EXPECT_TRUE(ds.getString("HubWindow.Width", text));
    EXPECT_STREQ(text, " 7");
    EXPECT_TRUE(ds.getInt("HubWindow.Width", &v));
    EXPECT_EQ(v, 7);
    double d = 0;
    EXPECT_TRUE(ds.getDouble("Srv.transferRate", &d));
    EXPECT_DOUBLE_EQ(d, 12.5);
    // Without a default, a missing key must leave the caller's variable alone; -3 would show any
    // write to it.
    v = -3;
    EXPECT_FALSE(ds.getInt("Missing", &v));
    EXPECT_EQ(v, -3);
    EXPECT_FALSE(ds.getString(nullptr, text));
    EXPECT_FALSE(ds.getString("HubWindow.Width", nullptr));
}

TEST(Settings, IntegerRangesAndDefaults)
{
    TempDir dir;
    DcgBaseDataServer ds(settingsFile(dir, "A.Width=150\nB.Width=0\nC.Width=42\n").c_str());
    struct Case { const char* key; bool found; int want; };
    // With default 50 and range 1 to 99, 150 is pulled down to 99 and 0 up to 1, both still
    // reported as found. The absent D.Width yields 50 but returns false, so the result tells a
    // stored value from a default.
    for (const Case& c : {Case{"A.Width", true, 99}, Case{"B.Width", true, 1}, Case{"C.Width", true, 42},
                          Case{"D.Width", false, 50}}) {
        int v = -1;
        EXPECT_EQ(ds.getInt(c.key, &v, 50, 1, 99), c.found) << c.key;
        EXPECT_EQ(v, c.want) << c.key;
    }
    int v = -1;
    EXPECT_FALSE(ds.getInt("D.Width", &v, 8));
    EXPECT_EQ(v, 8);
}

TEST(Settings, AKeyThatBeginsAnotherKeepsToItsOwnLine)
{
    TempDir dir;
    // Only the longer key is in the file, so a look-up that compared just the leading characters
    // would wrongly find the shorter one.
    std::string path = settingsFile(dir, "FindStartPath.ArchiveDelete=/x/y\n");
    DcgBaseDataServer ds(path.c_str());
    char text[DS_VALUE_LEN] = "untouched";
    EXPECT_FALSE(ds.getString("FindStartPath.Archive", text));
    EXPECT_STREQ(text, "untouched");
    EXPECT_TRUE(ds.setString("FindStartPath.Archive", "/a"));
    EXPECT_TRUE(ds.setString("FindStartPath.ArchiveDelete", "/x/z"));
    EXPECT_TRUE(ds.getString("FindStartPath.Archive", text));
    EXPECT_STREQ(text, "/a");
    // Deleting the shorter key must take its own line only; the longer key keeps the value set
    // above, and the saved file holds that single line.
    EXPECT_TRUE(ds.cgDeleteItem("FindStartPath.Archive"));
    EXPECT_TRUE(ds.getString("FindStartPath.ArchiveDelete", text));
    EXPECT_STREQ(text, "/x/z");
    ASSERT_EQ(ds.saveAllData(), 0);
    EXPECT_EQ(zqtReadFile(path), "FindStartPath.ArchiveDelete=/x/z\n");
}

TEST(Settings, LongFileLinesAreReadInPiecesAndSetLinesAreBounded)
{
    TempDir dir;
    DcgBaseDataServer ds(settingsFile(dir, std::string(1000, 'x') + "\nK=1\n").c_str());
    const TextStoreClass& lines = ds.lines();
    // The 1000 characters are split as 489 + 489 + 22, which makes K=1 the fourth line.
    ASSERT_EQ(lines.getNumberOfLines(), 4);
    EXPECT_EQ(std::string(lines.getLine(0)).size(), 489u);
    EXPECT_EQ(std::string(lines.getLine(1)).size(), 489u);
    EXPECT_EQ(std::string(lines.getLine(2)).size(), 22u);
    EXPECT_STREQ(lines.getLine(3), "K=1");

    DcgBaseDataServer mem;
    // Key, equals sign and value count together: 200 + 1 + 290 = 491 is refused and leaves the
    // store unchanged, while 289 value characters make 490 and fit.
    EXPECT_FALSE(mem.setString(std::string(200, 'k').c_str(), std::string(290, 'v').c_str()));
    EXPECT_FALSE(mem.isChanged());
    EXPECT_TRUE(mem.setString(std::string(200, 'k').c_str(), std::string(289, 'v').c_str()));
    EXPECT_FALSE(mem.setString("k", nullptr));
    EXPECT_FALSE(mem.setInt(nullptr, 1));
    EXPECT_FALSE(mem.setInt(std::string(495, 'k').c_str(), 12345)) << "a line that would not fit";
    // Deleting a key that is not there counts as success; only a null key is an error.
    EXPECT_TRUE(mem.cgDeleteItem("absent"));
    EXPECT_FALSE(mem.cgDeleteItem(nullptr));
}

TEST(Settings, TextStoreIndexesOutsideTheRangeChangeNothing)
{
    TextStoreClass t;
    for (const char* l : {"a", "b", "c", "d", "e"}) t.addLine(l);
    // Five lines have indexes 0 to 4, so 5 is the first one past the end.
    t.deleteLine(5);
    t.deleteLine(-1);
    t.changeLine(5, "x");
    t.insertLine(-1, "x");
    EXPECT_EQ(t.getNumberOfLines(), 5);
    EXPECT_EQ(t.getLine(5), nullptr);
    // Unlike a negative index, one beyond the end appends. The insertion at 0 then moves "f" from
    // index 5 to 6.
    t.insertLine(99, "f");
    t.insertLine(0, "0");
    EXPECT_STREQ(t.getLine(0), "0");
    EXPECT_STREQ(t.getLine(6), "f");
    EXPECT_EQ(t.saveToFile(nullptr), -1);
}

TEST(Settings, AnUnchangedStoreIsNotRewritten)
{
    TempDir dir;
    std::string path = settingsFile(dir, "HubWindow.Width=300\nS=abc\n");
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);   // a rewrite would have to replace it
    DcgBaseDataServer ds(path.c_str());
    // Setting a value equal to the stored one must not mark the store as changed, since that mark
    // decides whether a save writes.
    EXPECT_TRUE(ds.setInt("HubWindow.Width", 300));
    EXPECT_TRUE(ds.setString("S", "abc"));
    EXPECT_FALSE(ds.isChanged());
    EXPECT_EQ(ds.saveAllData(), 0);
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // A file replaced by renaming would have a new inode, and one written in place a new
    // modification time, so both are compared.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST(Settings, AFailedWriteLeavesTheOldFileByteForByte)
{
    TempDir dir;
    std::string old = "HubWindow.Width=300\n" + std::string(2000, 'z') + "\nS=abc\n";
    std::string path = settingsFile(dir, old);
    // This mode differs from the 0600 a newly created file gets, so the last check can tell kept
    // permissions from default ones.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    DcgBaseDataServer ds(path.c_str());
    ASSERT_TRUE(ds.setInt("HubWindow.Width", 512));
    struct Case { ZqtFault fault; };
    const ZqtFault faults[] = {
        {ZqtCall::Write, ".oryxrc", 1, ENOSPC, 1, -1},
        {ZqtCall::Write, ".oryxrc", 1, EIO, 1, 10},    // a short write, then the disk is full
        {ZqtCall::Fsync, ".oryxrc", 1, EIO},
        {ZqtCall::Close, ".oryxrc", 1, EIO},
        {ZqtCall::Rename, ".oryxrc", 1, EXDEV},
    };
    for (const ZqtFault& f : faults) {
        std::vector<ZqtFault> rules{f};
        // A short write is not yet a failure, as the rest can be written by another call. This
        // second rule makes that following write fail, so the save stops with only part of the
        // data out.
        if (f.most >= 0) rules.push_back({ZqtCall::Write, ".oryxrc", 2, ENOSPC, 0});
        {
            ZqtFaultTable table(rules);
            EXPECT_EQ(ds.saveAllData(), -1) << int(f.call);
            // Proves that the planned fault was really met; otherwise the -1 could have come from
            // something else.
            EXPECT_GT(table.taken(0), 0) << int(f.call);
        }
        EXPECT_EQ(zqtReadFile(path), old) << int(f.call);
        // The store must stay marked as changed after a failure, or the next save would skip
        // writing and lose the new width.
        EXPECT_TRUE(ds.isChanged());
        // Nothing is left beside the old file.
        int entries = 0;
        // One entry is the settings file itself; a leftover temporary file would make it two.
        zqtWalkTree(dir.path(), [&](const std::string&, const struct stat&) { entries++; });
        EXPECT_EQ(entries, 1) << int(f.call);
    }
    // With the faults gone, the same store saves without the value being set again.
    ASSERT_EQ(ds.saveAllData(), 0);
    EXPECT_FALSE(ds.isChanged());
    std::string now = zqtReadFile(path);
    EXPECT_EQ(now.substr(0, 20), "HubWindow.Width=512\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its permissions";
}

TEST(Settings, AMissingFileGivesAnEmptyStoreAndIsWrittenWhenSet)
{
    TempDir dir;
    std::string path = dir.file(".oryxrc");
    DcgBaseDataServer ds(path.c_str());
    EXPECT_FALSE(ds.isLoaded());
    // Saving an unchanged, empty store succeeds without creating a file.
    EXPECT_EQ(ds.saveAllData(), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "nothing to write";
    ds.setDouble("Srv.compressionRatio", 0.25);
    ASSERT_EQ(ds.saveAllData(), 0);
    EXPECT_EQ(zqtReadFile(path), "Srv.compressionRatio=0.25\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}   // namespace

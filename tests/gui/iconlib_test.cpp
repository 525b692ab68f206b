// The icon library file: records written, replaced, listed, deleted and
// compacted, its C source, and libraries whose records do not fit.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/iconlib.h"
#include "tests/gui/support/tempcwd.h"

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the test inside a fresh directory: the library is icons.ncc there.
class IconLibTest : public ::testing::Test {
protected:
    std::string library() { return zqtReadFile(cwd_.dir().file("icons.ncc")); }
    TempCwd cwd_;
};

// Writes one whole record. The icon becomes visible only when the close returns 1, so a true
// result means that it can be read back.
bool put(const char* name, int type, const std::string& data)
{
    IconLibrary* h = IconLibrary::IconLibWriteOpen(name, type);
    if (!h) return false;
    if (IconLibrary::IconLibWriteWrite(h, data.data(), (int)data.size()) != (int)data.size()) return false;
    return IconLibrary::IconLibWriteClose(h) == 1;
}

// The data of a live icon, or "<none>".
std::string get(const char* name, int* typeOut = nullptr)
{
    int type = 0, size = 0;
    IconLibrary* h = IconLibrary::IconLibReadOpen(name, &type, &size, 1);
    if (!h) return "<none>";
    std::string data(size, '\0');
    // Asks for ten bytes more than the record holds; a count equal to size shows that reading
    // stops at the record's end and does not run into the next one.
    int got = IconLibrary::IconLibReadRead(h, data.data(), size + 10);
    IconLibrary::IconLibReadClose(h);
    if (typeOut) *typeOut = type;
    return got == size ? data : "<short>";
}

// Lists live icons as name:type:size, in file order. A library that cannot be opened gives one
// "<unreadable>" entry, so that failure is not mistaken for an empty library.
std::vector<std::string> names()
{
    std::vector<std::string> out;
    IconLibrary* h = IconLibrary::IconLibSearchOpen(1);
    if (!h) return {"<unreadable>"};
    char name[ICON_NAME_MAX];
    int type, size;
    while (IconLibrary::IconLibSearchNext(h, name, sizeof name, &type, &size))
        out.push_back(std::string(name) + ":" + std::to_string(type) + ":" + std::to_string(size));
    IconLibrary::IconLibSearchClose(h);
    return out;
}

std::string le(uint32_t v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; }

// Builds a live record as it stands in the file: length, live length, name length with its zero
// byte, name, type, data. The length leaves out its own four bytes, and the live length is four
// less again. For "good" with the data "ok" the body is 4 + 4 + 5 + 4 + 2 = 19 bytes, so the two
// fields hold 19 and 15. The leading le(0) only reserves room for the live length, which can be
// filled in once the size is known.
std::string record(const std::string& name, int type, const std::string& data)
{
    std::string body = le(0) + le((uint32_t)name.size() + 1) + name + '\0' + le(type) + data;
    uint32_t length = (uint32_t)body.size();
    return le(length) + le(length - 4) + body.substr(4);
}

// The explicit 8 leaves out the literal's own zero byte.
const std::string MAGIC("NCC-1701", 8);

}  // namespace

TEST_F(IconLibTest, EmptyLibraryIsMagicAndTerminator)
{
    ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
    // A length of zero ends the list of records, so an empty library is 8 + 4 bytes. The 12 is
    // needed because the string would otherwise end at the first zero.
    EXPECT_EQ(library(), std::string("NCC-1701\0\0\0\0", 12));
    EXPECT_EQ(get("file"), "<none>");
    EXPECT_TRUE(names().empty());
    struct stat st;
    ASSERT_EQ(stat("icons.ncc", &st), 0);
    // The mask can only be read by setting it, so it is set to 0 and put back at once.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(IconLibTest, WriteReplaceDeleteAndReorganise)
{
    ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
    ASSERT_TRUE(put("file", ICON_TYPE_INDEX, "first"));
    ASSERT_TRUE(put("drive", ICON_TYPE_BITMAP, std::string("\0\1\2", 3)));
    ASSERT_TRUE(put("file", ICON_TYPE_RGB, "second version"));
    int type = 0;
    EXPECT_EQ(get("file", &type), "second version");
    EXPECT_EQ(type, ICON_TYPE_RGB);
    EXPECT_EQ(get("drive"), std::string("\0\1\2", 3));
    // The new "file" comes after "drive" because a replacement is appended and does not take the
    // old record's place.
    EXPECT_EQ(names(), (std::vector<std::string>{"drive:77001:3", "file:77003:14"}));
    // The replaced record stays in the file, marked deleted.
    std::string replaced = record("file", ICON_TYPE_INDEX, "first");
    // Only the live length, at bytes 4 to 7, becomes zero. The length before it stays, so a reader
    // can still step over the deleted record.
    replaced.replace(4, 4, le(0));
    EXPECT_EQ(library(), MAGIC + replaced + record("drive", ICON_TYPE_BITMAP, std::string("\0\1\2", 3))
                             + record("file", ICON_TYPE_RGB, "second version") + le(0));

    // Deleting marks the record in place, so the file must keep this size until IconLibReorg
    // copies the live records together.
    size_t before = library().size();
    ASSERT_EQ(IconLibrary::IconLibDelete("drive"), 1);
    EXPECT_EQ(IconLibrary::IconLibDelete("drive"), 0);
    EXPECT_EQ(IconLibrary::IconLibDelete(""), 0);
    EXPECT_EQ(IconLibrary::IconLibDelete(nullptr), 0);
    EXPECT_EQ(get("drive"), "<none>");
    EXPECT_EQ(names(), (std::vector<std::string>{"file:77003:14"}));
    EXPECT_EQ(library().size(), before);

    ASSERT_EQ(IconLibrary::IconLibReorg(), 1);
    EXPECT_EQ(library(), MAGIC + record("file", ICON_TYPE_RGB, "second version") + le(0));
    EXPECT_EQ(get("file"), "second version");
    // No temporary file is left beside it.
    DIR* d = opendir(".");
    // Names that begin with a dot are left out, which takes care of "." and ".."; the one entry
    // expected is icons.ncc.
    int entries = 0;
    while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 1);
}

TEST_F(IconLibTest, NamesUpToTheLimit)
{
    ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
    // ICON_NAME_MAX counts the zero byte, so the longest usable name is one character shorter.
    std::string longest(ICON_NAME_MAX - 1, 'n'), tooLong(ICON_NAME_MAX, 'n');
    EXPECT_TRUE(put(longest.c_str(), ICON_TYPE_INDEX, "x"));
    EXPECT_EQ(IconLibrary::IconLibWriteOpen(tooLong.c_str(), ICON_TYPE_INDEX), nullptr);
    EXPECT_EQ(IconLibrary::IconLibWriteOpen("", ICON_TYPE_INDEX), nullptr);
    EXPECT_EQ(get(longest.c_str()), "x");
    // Room for four characters and the zero: the search cuts a longer name to fit and still
    // reports the record as found.
    char small[5];
    int type, size;
    IconLibrary* h = IconLibrary::IconLibSearchOpen(1);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(IconLibrary::IconLibSearchNext(h, small, sizeof small, &type, &size), 1);
    EXPECT_STREQ(small, "nnnn");
    IconLibrary::IconLibSearchClose(h);
}

// A record given up before its close is never seen, and the icon it was
// to replace stays readable.
TEST_F(IconLibTest, UnfinishedWriteKeepsTheOldIcon)
{
    ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
    ASSERT_TRUE(put("file", ICON_TYPE_INDEX, "old"));
    IconLibrary* h = IconLibrary::IconLibWriteOpen("file", ICON_TYPE_INDEX);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(IconLibrary::IconLibWriteWrite(h, "new, half", 9), 9);
    delete h;   // the process died here
    EXPECT_EQ(get("file"), "old");
    EXPECT_EQ(names(), (std::vector<std::string>{"file:77002:3"}));
    // Whatever the abandoned write left behind must not stop a later one, and the name must still
    // be listed once.
    ASSERT_TRUE(put("file", ICON_TYPE_INDEX, "newer"));
    EXPECT_EQ(get("file"), "newer");
    EXPECT_EQ(names().size(), 1u);
}

TEST_F(IconLibTest, RecordsThatDoNotFitAreNotRead)
{
    const std::string good = record("good", ICON_TYPE_INDEX, "ok");
    std::string nameTooLong = record(std::string(ICON_NAME_MAX, 'a'), ICON_TYPE_INDEX, "x");
    std::string unterminated = record("abcd", ICON_TYPE_INDEX, "x");
    // The length, live length and name length take 12 bytes and "abcd" takes 4, so byte 16 is the
    // terminator.
    unterminated[12 + 4] = 'e';   // the name's zero byte
    std::string liveMismatch = record("bad", ICON_TYPE_INDEX, "x");
    // For "bad" with one byte of data the fields are 17 and 13. Making the second 14 leaves it
    // neither 0, for deleted, nor 13, for live.
    liveMismatch[4] += 1;
    // The lengths agree with each other, 4 + 4 + 4 = 12 and 12 - 4 = 8, so the empty name is the
    // only thing wrong.
    std::string zeroName = le(12) + le(8) + le(0) + le(ICON_TYPE_INDEX);
    struct Case { const char* what; std::string bytes; };
    const Case cases[] = {
        {"length past the end", MAGIC + good + le(1000) + le(996) + le(5) + "name"},
        {"name of 101 bytes", MAGIC + good + nameTooLong + le(0)},
        {"name without terminator", MAGIC + good + unterminated + le(0)},
        {"live length disagrees", MAGIC + good + liveMismatch + le(0)},
        {"name length 0", MAGIC + good + zeroName + le(0)},
        {"no terminator", MAGIC + good},
        {"cut inside a length", MAGIC + good + "\x05\x00"},
        {"negative length", MAGIC + good + le(0xFFFFFFF0u) + le(0)},
    };
    for (const Case& c : cases) {
        zqtWriteFile("icons.ncc", c.bytes);
        EXPECT_EQ(get("good"), "ok") << c.what;   // records before the bad one still read
        EXPECT_EQ(get("missing"), "<none>") << c.what;
        EXPECT_EQ(names(), (std::vector<std::string>{"good:77002:2"})) << c.what;
        // Reading goes as far as the records make sense, but writing and reorganising need the
        // whole file to be sound and refuse before they change a byte.
        EXPECT_EQ(IconLibrary::IconLibWriteOpen("other", ICON_TYPE_INDEX), nullptr) << c.what;
        EXPECT_EQ(IconLibrary::IconLibReorg(), 0) << c.what;
        EXPECT_EQ(library(), c.bytes) << c.what;   // left as it was
    }
    zqtWriteFile("icons.ncc", "NCC-1702" + le(0));
    EXPECT_EQ(get("good"), "<none>");
    EXPECT_EQ(IconLibrary::IconLibSearchOpen(1), nullptr);
}

TEST_F(IconLibTest, MissingLibrary)
{
    EXPECT_EQ(get("file"), "<none>");
    EXPECT_EQ(IconLibrary::IconLibWriteOpen("file", ICON_TYPE_INDEX), nullptr);
    EXPECT_EQ(IconLibrary::IconLibReorg(), 0);
    EXPECT_EQ(IconLibrary::IconLibCreateCFile("out.c"), 0);
    // None of the failed calls may create the library as a side effect; only IconLibCreate does
    // that.
    EXPECT_NE(access("icons.ncc", F_OK), 0);
}

// A planted link is replaced, never written through.
TEST_F(IconLibTest, CreateReplacesALinkInsteadOfWritingThroughIt)
{
    zqtWriteFile("victim", "precious");
    ASSERT_EQ(symlink("victim", "icons.ncc"), 0);
    ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
    EXPECT_EQ(zqtReadFile("victim"), "precious");
    struct stat st;
    // lstat looks at the name itself; stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(lstat("icons.ncc", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(library().size(), 12u);
}

TEST_F(IconLibTest, CSourceHoldsTheReorganisedBytesAndAZero)
{
    ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
    std::string data;
    // As 7 is odd, the first 256 steps pass through every byte value once, so each one is tried in
    // the hexadecimal output. Step 37 gives 259, stored as 3.
    for (int i = 0; i < 300; ++i) data += (char)(i * 7);
    ASSERT_TRUE(put("deleted", ICON_TYPE_INDEX, "gone"));
    ASSERT_TRUE(put("splash", ICON_TYPE_INDEX, data));
    ASSERT_EQ(IconLibrary::IconLibDelete("deleted"), 1);
    ASSERT_EQ(IconLibrary::IconLibCreateCFile("icons.c"), 1);
    std::string bytes = library();
    // IconLibReorg was not called here: writing the C source compacts the library file too, so the
    // deleted record is already gone.
    EXPECT_EQ(bytes, MAGIC + record("splash", ICON_TYPE_INDEX, data) + le(0));

    std::string text = zqtReadFile("icons.c");
    const std::string head = "/* automatic generated icon-datafile */ \n/* MUST NOT BE CHANGED */ \n\n"
                             "char icon_memory_datei[] =\n {\n  ";
    ASSERT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - 6), "0  };\n");
    std::string parsed;
    size_t lines = 0;
    // Takes the two digits after each "0x" and moves on past them. The closing 0 is written
    // without that prefix, so it is not collected and parsed can equal the file exactly.
    for (size_t p = head.size(); (p = text.find("0x", p)) != std::string::npos; p += 4)
        parsed += (char)std::stoi(text.substr(p + 2, 2), nullptr, 16);
    for (char c : text.substr(head.size())) lines += c == '\n';
    EXPECT_EQ(parsed, bytes);
    // Twelve bytes go on a line. The library is 8 + 327 + 4 = 339 bytes, which makes 28 full lines
    // and a last one with 3 bytes and the closing brace.
    EXPECT_EQ(lines, bytes.size() / 12 + 1);
    EXPECT_NE(text.find("0x00, 0 "), std::string::npos);
}

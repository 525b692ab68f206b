// The icon tool: a library made, filled from the committed bitmaps, listed,
// thinned and compacted, and written as C source of the same bytes.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "tests/support/testsupport.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Result {
    int status;
    std::string out;
};

// The shell splits args into words, so they can hold several arguments. Error output is discarded
// and only standard output is collected. The status is -1 if the shell cannot be started or ends
// by a signal; timeout reports 124 when the 120 seconds run out.
Result tool(const TempDir& dir, const std::string& args)
{
    std::string cmd = "cd '" + dir.path() + "' && exec 2>/dev/null; timeout 120 " ZQ_ICON_TOOL " " + args;
    Result r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The tool's listing with each run of blanks made one.
std::string words(const std::string& text)
{
    std::string out;
    // A blank is kept only after a character that is neither a blank nor a newline, which also
    // drops the indentation of a line. One blank may remain before a newline, and the loop below
    // removes it.
    for (char c : text)
        if (c != ' ' || (!out.empty() && out.back() != ' ' && out.back() != '\n')) out += c;
    size_t p;
    while ((p = out.find(" \n")) != std::string::npos) out.erase(p, 1);
    return out;
}

std::string icon(const char* name) { return std::string(name) + " " ZQ_ICON_SOURCES "/" + name + ".bmp"; }

// Collects the bytes between the braces, then adds a zero byte if a plain 0 follows the last
// hexadecimal value, so the result is the array as a compiler would fill it.
std::string bytesOfCSource(const std::string& text)
{
    std::string out;
    size_t open = text.find('{'), close = text.rfind('}');
    for (size_t p = text.find("0x", open); p != std::string::npos && p < close; p = text.find("0x", p + 4))
        out += (char)std::stoi(text.substr(p + 2, 2), nullptr, 16);
    size_t last = text.rfind(", 0 ");
    if (last != std::string::npos && last > text.rfind("0x")) out += '\0';
    return out;
}

}  // namespace

TEST(IconTool, CreateAddListDeleteReorganise)
{
    TempDir dir;
    ASSERT_EQ(tool(dir, "create").status, 0);
    EXPECT_EQ(zqtReadFile(dir.file("icons.ncc")), std::string("NCC-1701\0\0\0\0", 12));
    EXPECT_EQ(tool(dir, "list").out, "");

    ASSERT_EQ(tool(dir, "add " + icon("file") + " " + icon("bkup") + " " + icon("qivsplsh")).status, 0);
    Result list = tool(dir, "list");
    EXPECT_EQ(list.status, 0);
    // An indexed icon's data is three 4-byte numbers, a 768-byte palette and one byte per pixel:
    // 12 + 768 + 144 = 924 for "file".
    EXPECT_EQ(words(list.out), "file index 12 x 12 924 bytes\n"
                               "bkup index 40 x 40 2380 bytes\n"
                               "qivsplsh index 412 x 90 37860 bytes\n");
    size_t full = zqtReadFile(dir.file("icons.ncc")).size();

    ASSERT_EQ(tool(dir, "delete bkup").status, 0);
    EXPECT_EQ(tool(dir, "delete bkup").status, 1);
    EXPECT_EQ(tool(dir, "list").out.find("bkup"), std::string::npos);
    EXPECT_EQ(zqtReadFile(dir.file("icons.ncc")).size(), full);
    ASSERT_EQ(tool(dir, "reorg").status, 0);
    // The deleted record goes completely: length, live length, name length, "bkup" with its zero,
    // type and data, 2401 bytes in all.
    EXPECT_EQ(zqtReadFile(dir.file("icons.ncc")).size(), full - (4 + 4 + 4 + 5 + 4 + 2380));
    EXPECT_EQ(words(tool(dir, "list").out), "file index 12 x 12 924 bytes\n"
                                            "qivsplsh index 412 x 90 37860 bytes\n");

    ASSERT_EQ(tool(dir, "cfile icons.c").status, 0);
    EXPECT_EQ(bytesOfCSource(zqtReadFile(dir.file("icons.c"))), zqtReadFile(dir.file("icons.ncc")) + '\0');
}

TEST(IconTool, RefusesWhatItCannotDo)
{
    TempDir dir;
    // Status 2 means that the command line itself is wrong, as with a name that has no bitmap;
    // status 1 means that a well-formed command failed.
    EXPECT_EQ(tool(dir, "").status, 2);
    EXPECT_EQ(tool(dir, "add onlyname").status, 2);
    EXPECT_EQ(tool(dir, "list").status, 1);            // no library
    EXPECT_EQ(tool(dir, "reorg").status, 1);
    ASSERT_EQ(tool(dir, "create").status, 0);
    EXPECT_EQ(tool(dir, "add x /nonexistent.bmp").status, 1);
    // The failed add must not leave a record behind.
    EXPECT_EQ(tool(dir, "list").out, "");
}

// Operand parsing: canonical paths against Python's posixpath.normpath,
// backup, restore and destination operands as tables, the tokenizer, the
// pre-scan and the case maps.
#include "fileaccess/opparse.h"
#include "jur/psmount.h"
#include "runtime/memheap.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"
#include "tests/support/fatest.h"
#include "tests/support/opttest.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

// Checks the operand parsers by giving them strings and comparing the file space, path and name
// that come back with tables, and checks DoCanon against Python. The fixture supplies what the
// parsers depend on: the process option object, a fixed mount table in place of the machine's own,
// and a working directory that is restored afterwards. Each table row runs a parser, passes the
// spec to result(), which copies and frees it, and compares the copy in expectParsed(). Tests of
// plain text helpers do without the fixture.
class OpParse : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(optNewProcessObject(ctCLBackup));
        // /usr/local lies inside /usr, so the tables can tell whether the longest matching mount
        // point wins.
        zqtWriteFile(dir.file("mounts"), "/dev/a / ext4 rw 0 0\n/dev/b /home ext4 rw 0 0\n"
                                         "/dev/c /usr xfs rw 0 0\n/dev/d /usr/local ext4 rw 0 0\n");
        psSetMountTablePath(dir.file("mounts").c_str());
        char buf[4096];
        ASSERT_TRUE(getcwd(buf, sizeof buf));
        oldCwd = buf;
    }
    void TearDown() override
    {
        psSetMountTablePath(nullptr);
        optDeleteProcessObject();
        // Tests change into dir; going back keeps the next test's relative paths independent of
        // this one.
        EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    }
    TempDir dir;
    std::string oldCwd;
};

// valid is false when the parser returned null; the strings are then empty and are not compared.
struct Parsed {
    bool valid;
    std::string fs, hl, ll;
};

// Takes over the spec: the strings are copied before it is deleted, so the caller must not use s
// afterwards. A refused operand arrives as null and is passed on to fmDeleteFileSpec as such.
Parsed result(fileSpec_t* s)
{
    Parsed p{s != nullptr, "", "", ""};
    if (s) {
        p.fs = s->fs;
        p.hl = s->hl;
        p.ll = s->ll;
    }
    fmDeleteFileSpec(s);
    return p;
}

void expectParsed(const Parsed& got, const Parsed& want)
{
    EXPECT_EQ(got.valid, want.valid);
    // A difference in valid has been reported already; comparing strings as well would only add
    // noise.
    if (!want.valid || !got.valid) return;
    EXPECT_EQ(got.fs, want.fs);
    EXPECT_EQ(got.hl, want.hl);
    EXPECT_EQ(got.ll, want.ll);
}

std::string canon(std::string p)
{
    // DoCanon changes its argument in place, so it gets a writable copy with its own terminator.
    std::vector<char> b(p.begin(), p.end());
    b.push_back('\0');
    DoCanon(b.data(), '/');
    return b.data();
}

}   // namespace

TEST(DoCanon, AgreesWithPosixpathNormpath)
{
    // The fixed seed gives the same paths on every run.
    std::mt19937 rng(777);
    const char* parts[] = {"a", "bc", ".", "..", "", "x.y", "...", "d e"};
    std::vector<std::string> paths = {"/", "//", "///", "//srv/a/../b", "/a/b/../../..", "/./a/", "/a//b///c/"};
    for (int i = 0; i < 400; i++) {
        // One to three leading slashes, because POSIX treats exactly two specially: normpath keeps
        // "//a" but turns "///a" into "/a".
        std::string p = std::string(1 + rng() % 3, '/');
        int n = (int)(rng() % 7);
        for (int k = 0; k < n; k++) {
            if (k) p += std::string(1 + rng() % 2, '/');
            p += parts[rng() % 8];
        }
        if (rng() % 3 == 0) p += "/";
        paths.push_back(p);
    }
    std::string input;
    for (auto& p : paths) input += p + "\n";
    // One path per line, answered in the same order. The script drops the empty piece that split
    // leaves after the last newline.
    std::string ref = zqtPython(
        "import sys, posixpath\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    print(posixpath.normpath(line))\n", input);
    std::istringstream in(ref);
    for (auto& p : paths) {
        std::string want;
        ASSERT_TRUE(std::getline(in, want)) << p;
        // DoCanon keeps one trailing delimiter where the input had one.
        bool trailing = p.back() == '/' && want != "/" && want != "//";
        // For example "/a//b///c/" is "/a/b/c" to normpath and is expected here as "/a/b/c/".
        if (trailing) want += "/";
        EXPECT_EQ(canon(p), want) << "input " << p;
    }
}

TEST_F(OpParse, BackupOperands)
{
    ASSERT_EQ(mkdir(dir.file("u").c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir.file("u").c_str()), 0);
    // The name is 256 letters long, 257 with its delimiter. The rows below accept 255 letters and
    // refuse 256.
    std::string name257(256, 'n');
    struct Row { std::string operand; Parsed want; };
    // A mount point matches only at a path delimiter, so "/usrlocal/a" belongs to "/". Wildcards
    // are accepted in the last component and refused in a directory or file space. The first row
    // expects "/", so the temporary directory must not lie under /home or /usr.
    const Row rows[] = {
        {"../x/./y", {true, "/", dir.path() + "/x", "/y"}},
        {"/usr/", {true, "/usr", "", "/*"}},
        {"/usr/bin/ls", {true, "/usr", "/bin", "/ls"}},
        {"/usr/local/lib/a", {true, "/usr/local", "/lib", "/a"}},
        {"/usrlocal/a", {true, "/", "/usrlocal", "/a"}},
        // A file space alone is the whole file space: no path, no name.
        {"/home", {true, "/home", "", ""}},
        {"/home/", {true, "/home", "", "/*"}},
        {"/home/u/", {true, "/home", "/u", "/*"}},
        {"/", {true, "/", "", ""}},
        {"/usr/..", {true, "/", "", ""}},
        {"/usr/a?", {true, "/usr", "", "/a?"}},
        {"/usr/x/*.c", {true, "/usr", "/x", "/*.c"}},
        {"/us?r/a", {false, "", "", ""}},
        {"/home/d*/f", {false, "", "", ""}},
        {"/home/" + name257.substr(0, 255), {true, "/home", "", "/" + name257.substr(0, 255)}},
        {"/home/" + name257, {false, "", "", ""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.operand.substr(0, 40));
        expectParsed(result(parseBackOperand(r.operand.c_str())), r.want);
    }
}

TEST_F(OpParse, DestinationOperands)
{
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    fileSpec_t* src = fmNewFileSpec("/home", "/u", "/f");
    fmSetNameSpace(src, 2);
    // The result must carry this 5, which shows that the number is taken over from the source
    // spec.
    fmSetServerNameSpace(src, 5);
    std::string comp257 = "/" + std::string(256, 'c');
    // Grows by 4 from 5 characters while the size is at most 1029, so it ends at 1033: 1028
    // characters after "/home".
    std::string long1024 = std::string("/home");
    while (long1024.size() <= 5 + 1024) long1024 += "/dir";   // a path (after the file space) over 1023
    struct Row { std::string operand; Parsed want; };
    const Row rows[] = {
        {"/home/u/out/", {true, "/home", "/u/out", "/"}},
        {"/usr/local/x", {true, "/usr/local", "", "/x"}},
        {"rel/f", {true, "/", dir.path() + "/rel", "/f"}},
        {"/home/a*", {false, "", "", ""}},
        {"/home/?", {false, "", "", ""}},
        {comp257 + "/f", {false, "", "", ""}},
        {long1024 + "/f", {false, "", "", ""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.operand.substr(0, 40));
        fileSpec_t* s = parseDestOperand(src, r.operand.c_str());
        if (s) {
            EXPECT_EQ(s->isDestination, 1);
            EXPECT_EQ(s->serverNameSpace, 5);
        }
        expectParsed(result(s), r.want);
    }
    // The same source served every row, so it is freed only here.
    fmDeleteFileSpec(src);
}

namespace {
// A server that holds the file spaces /, /home and /home/proj for the node.
int serverFs(opServerTable*, const char*, const char* name, uint32_t* id)
{
    // The position gives the id: "/home" is 11. Only an exact name is found, so trying shorter
    // prefixes is left to the parser: "/home/projects/a" has to end up at "/home", not
    // "/home/proj".
    static const char* const names[] = {"/", "/home", "/home/proj"};
    for (int i = 0; i < 3; i++)
        if (strcmp(names[i], name) == 0) {
            *id = 10 + i;
            return 1;
        }
    return 0;
}
}   // namespace

TEST_F(OpParse, RestoreOperands)
{
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    opServerTable table{serverFs, nullptr};
    struct Row { std::string operand; Parsed want; uint32_t fsID; };
    const Row rows[] = {
        {"{/home}:/u/f", {true, "/home", "/u", "/f"}, 11},
        {"{/home}/u/f", {true, "/home", "/u", "/f"}, 11},
        {"/home/proj/src/*.c", {true, "/home/proj", "/src", "/*.c"}, 12},
        {"/home/projects/a", {true, "/home", "/projects", "/a"}, 11},
        {"/home*", {true, "/home", "", "/*"}, 11},
        {"/home/u/", {true, "/home", "/u", "/*"}, 11},
        {"/etc/pass?d", {true, "/", "/etc", "/pass?d"}, 10},
        {"/e*/f", {true, "/", "/e*", "/f"}, 10},
        {"{/home", {false, "", "", ""}, 0},
        {"{/h*me}:/f", {false, "", "", ""}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.operand);
        char fsName[FS_NAME_MAX + 1];
        fileSpec_t* s = parseRestOperandWith(r.operand.c_str(), nullptr, fsName, &table);
        // fsName is read only after a successful parse, as nothing has initialised it before.
        if (s && r.want.valid) {
            EXPECT_EQ(s->fsID, r.fsID);
            EXPECT_EQ(std::string(fsName), r.want.fs);
        }
        expectParsed(result(s), r.want);
    }
}

TEST(OpText, TokenizerUncNamesAndParsingSpace)
{
    parsePathState st;
    // The first call only loads the path and returns null; calls with a null path then hand out
    // the components, each with its leading slash, until null ends them.
    EXPECT_EQ(parsePath(&st, "/usr//local/bin"), nullptr);
    std::vector<std::string> got;
    for (const char* c; (c = parsePath(&st, nullptr));) got.push_back(c);
    EXPECT_EQ(got, (std::vector<std::string>{"/usr", "/local", "/bin"}));

    char server[64], share[64];
    const char* rest = nullptr;
    EXPECT_EQ(parseUncName("SrvA/Share1/dir/f", server, share, sizeof server, &rest), RC_OK);
    EXPECT_STREQ(server, "srva");
    EXPECT_STREQ(share, "share1");
    EXPECT_STREQ(rest, "/dir/f");
    // Without a place for the rest, everything after the server counts as the share.
    EXPECT_EQ(parseUncName("SrvA/Share1/dir", server, share, sizeof server, nullptr), RC_OK);
    EXPECT_STREQ(share, "share1/dir");

    char** arr = nullptr;
    int used = 0, cap = 0;
    for (int i = 0; i < 45; i++) {
        // Makes room for one more entry and keeps the slot at used null; the caller stores the
        // entry and advances used itself.
        ASSERT_EQ(getParsingSpace(&arr, &used, &cap), RC_OK);
        EXPECT_EQ(arr[used], nullptr);
        arr[used++] = const_cast<char*>("x");
    }
    EXPECT_EQ(cap, 60);
    // The entries are literals, so only the array is freed.
    ZQ_FREE(arr);
}

TEST(OpText, PreScanTakesQuotedValues)
{
    // Each row holds the option name, its value, the found flag and the shortest abbreviation; a
    // null name ends the table. "-optf" has the 4 letters OPTFILE needs.
    clPreScanRow table[3] = {{"OPTFILE", "", 0, 4}, {"SERVERNAME", "", 0, 2}, {nullptr, "", 0, 0}};
    EXPECT_EQ(clPreScan(table, "incr -optf=\"/my dir/opt.txt\" plain -se=srv1 -x", nullptr, 0), RC_OK);
    EXPECT_STREQ(table[0].value, "/my dir/opt.txt");
    EXPECT_EQ(table[0].found, 1);
    EXPECT_STREQ(table[1].value, "srv1");
    EXPECT_EQ(clPreScan(table, "-opt=x", nullptr, 0), RC_OK);   // shorter than the minimum
    // The earlier scan had set this to 1, so each scan must start by clearing it.
    EXPECT_EQ(table[0].found, 0);
    char bad[64];
    EXPECT_EQ(clPreScan(table, "-optfile='unclosed value", bad, sizeof bad), 1);
    EXPECT_NE(std::string(bad).find("unclosed"), std::string::npos);
}

TEST(OpText, CaseMapsGiveTheNameBack)
{
    char name[] = "Ab1c";
    unsigned char map[16];
    size_t len;
    ASSERT_EQ(UpperCase(name, map, sizeof map, &len), RC_OK);
    EXPECT_STREQ(name, "AB1C");
    // The low two bits give the kind: 0 all upper, 2 all lower, 1 a map with one bit per letter,
    // set for lower case. The digit takes no bit, so "Ab1c" needs 2 + 3 bits and fits in one byte.
    EXPECT_EQ(map[0] & 3, 1);
    EXPECT_EQ(map[0] >> 2, 0x6);   // A clear, b set, c set
    EXPECT_EQ(len, 1u);

    char lower[] = "abc", upper[] = "ABC", none[] = "123";
    UpperCase(lower, map, sizeof map, &len);
    EXPECT_EQ(map[0], 2);
    EXPECT_EQ(len, 1u);
    MixCase(lower, map);
    EXPECT_STREQ(lower, "abc");
    UpperCase(upper, map, sizeof map, &len);
    EXPECT_EQ(map[0], 0);
    UpperCase(none, map, sizeof map, &len);
    EXPECT_EQ(map[0] & 3, 1);

    std::mt19937 rng(5);
    const std::string alphabet = "aAbBzZ09 ._-yY";
    for (int i = 0; i < 300; i++) {
        std::string original;
        // At most 39 characters, so a map needs no more than 2 + 39 bits, 6 of the 16 bytes.
        // Length 0 occurs too.
        for (int k = (int)(rng() % 40); k > 0; k--) original += alphabet[rng() % alphabet.size()];
        std::vector<char> buf(original.begin(), original.end());
        buf.push_back('\0');
        unsigned char m[16];
        ASSERT_EQ(UpperCase(buf.data(), m, sizeof m, &len), RC_OK);
        MixCase(buf.data(), m);
        EXPECT_EQ(std::string(buf.data()), original);
    }
}

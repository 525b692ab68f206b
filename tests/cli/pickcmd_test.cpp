// RESTORE, RETRIEVE and DELETE ARCHIVE with -pick as zqvc processes on a
// pseudo-terminal against the loopback server: only the entries the user
// marks are acted on; C, and the end of the input, act on nothing. A hard
// link whose first name is left out still gives its chosen names, linked.
#include "tests/cli/zqvcrun.h"

#include <sys/stat.h>

namespace {

struct PickCmd : ZqvcSource {
    void SetUp() override
    {
        ZqvcSource::SetUp();
        if (HasFatalFailure()) return;
        mkdir((src + "/d").c_str(), 0755);
        mkdir((src + "/d/sub").c_str(), 0755);
    }
    // zqvc on a wide terminal (whole entry texts on the screen), answering
    // the pick list with each answer in turn once the prompt shows.
    std::map<std::string, std::string> onPty(std::vector<std::string> args, const std::vector<std::string>& answers)
    {
        std::string steps;
        for (const std::string& a : answers)
            steps += ", [\"expect\", \"Your answer:\"], [\"sleep\", 0.3], [\"send\", " + jsonText(a + "\n") + "]";
        std::string script = "{\"timeout\": 60, \"rows\": 24, \"cols\": 300, \"env\": " + ptyEnvironment() +
                             ", \"steps\": [" + steps.substr(2) + "]}";
        args.insert(args.begin(), cliProgram());
        args.push_back("-password=secret1");
        return runOnPty(script, args, work.path());
    }
    // The number of the entry whose line holds text; 0 when none does.
    int entryNumber(const std::string& screen, const std::string& text)
    {
        size_t at = screen.find(text);
        EXPECT_NE(at, std::string::npos) << text << screen;
        if (at == std::string::npos) return 0;
        return std::atoi(screen.c_str() + screen.rfind('\n', at) + 2);
    }
    // The entry numbers the list gives the names (paths below src), as an answer.
    std::string numbersOf(const std::string& screen, const std::vector<std::string>& names)
    {
        std::string answer;
        for (const std::string& n : names) answer += std::to_string(entryNumber(screen, src + n + "\r\n")) + " ";
        return answer;
    }
    std::string fileText(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? zqtReadFile(path) : "<missing>";
    }
    ino_t inode(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

} // namespace

TEST_F(PickCmd, DeleteArchiveDeletesOnlyTheMarkedCopies)
{
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) zqtWriteFile(src + "/d/" + n, n);
    ZqvcResult ar = zqvc({"ar", src + "/d/*", "-desc=pick"});
    ASSERT_EQ(ar.status, 0) << ar.out << ar.err;
    struct Case {
        const char*              what;
        std::vector<std::string> answers;   // "#": the numbers of b.txt and c.txt
        std::vector<std::string> kept;
    } cases[] = {
        {"cancelled", {"+", "c"}, {"a.txt", "b.txt", "c.txt"}},
        {"all chosen then dropped", {"+", "-", "o", "y"}, {"a.txt", "b.txt", "c.txt"}},
        {"two marked", {"#", "o", "y"}, {"a.txt"}},
    };
    std::string numbers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> answers = c.answers;
        for (std::string& a : answers)
            if (a == "#") a = numbers;
        auto r = onPty({"del", "ar", src + "/d/*", "-pick"}, answers);
        EXPECT_EQ(r["status"], "0") << r["screen"];
        EXPECT_EQ(r["ok"], "True") << r["screen"];
        const std::string& screen = r["screen"];
        EXPECT_NE(screen.find("Choose the archived files to delete"), std::string::npos) << screen;
        if (numbers.empty()) numbers = numbersOf(screen, {"/d/b.txt", "/d/c.txt"});
        // Size right-aligned in 13 columns, then the file space, path and name.
        EXPECT_NE(screen.find("            5   " + src + "/d/b.txt\r\n"), std::string::npos) << screen;
        ZqvcResult q = zqvc({"q", "ar", src + "/d/*"});
        for (const char* n : {"a.txt", "b.txt", "c.txt"}) {
            bool kept = std::find(c.kept.begin(), c.kept.end(), n) != c.kept.end();
            EXPECT_EQ(q.out.find(src + "/d/" + n + " Never pick") != std::string::npos, kept) << n << q.out;
        }
    }
    EXPECT_EQ(zqvcCount(server.journal(), "ArchDel"), 2) << server.journal();

    // The end of the input at the list cancels; nothing waits for ever.
    ZqvcResult eof = zqvc({"del", "ar", src + "/d/*", "-pick"}, "1\n", 20);
    EXPECT_EQ(eof.status, 0) << eof.out << eof.err;
    EXPECT_NE(zqvc({"q", "ar", src + "/d/*"}).out.find(src + "/d/a.txt Never pick"), std::string::npos);
}

TEST_F(PickCmd, RestoreAndRetrieveWriteOnlyTheMarkedFiles)
{
    zqtWriteFile(src + "/d/a.txt", "a\n");
    zqtWriteFile(src + "/d/b.txt", "b\n");
    zqtWriteFile(src + "/d/h1", "linked\n");
    ASSERT_EQ(link((src + "/d/h1").c_str(), (src + "/d/h2").c_str()), 0);
    ASSERT_EQ(link((src + "/d/h1").c_str(), (src + "/d/h3").c_str()), 0);
    zqtWriteFile(src + "/d/sub/c.txt", "c\n");
    ZqvcResult b = zqvc({"sel", src + "/d/*", "-subdir=yes"});
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    ZqvcResult ar = zqvc({"ar", src + "/d/*", "-subdir=yes", "-desc=pick"});
    ASSERT_EQ(ar.status, 0) << ar.out << ar.err;

    struct Case {
        const char*              what;
        std::vector<std::string> command;   // the destination folder is appended
        std::vector<std::string> marked;    // paths below src; empty: the list is cancelled
        const char*              title;
    } cases[] = {
        {"restore, first link name left out", {"rest", src + "/d/*"}, {"/d/b.txt", "/d/h2", "/d/h3", "/d/sub/c.txt"},
         "Choose the file versions to restore"},
        {"restore cancelled", {"rest", src + "/d/*"}, {}, "Choose the file versions to restore"},
        {"retrieve", {"ret", src + "/d/*"}, {"/d/a.txt", "/d/h1", "/d/sub/c.txt"}, "Choose the archived files to retrieve"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dest = work.file("out" + std::to_string(++run));
        std::vector<std::string> args = c.command;
        args.push_back(dest + "/");
        args.push_back("-subdir=yes");
        args.push_back("-pick");
        // The first run learns the numbers and cancels; the second marks.
        auto look = onPty(args, {"c"});
        EXPECT_EQ(look["status"], "0") << look["screen"];
        EXPECT_NE(look["screen"].find(c.title), std::string::npos) << look["screen"];
        // RESTORE shows the state letter of the version.
        EXPECT_EQ(look["screen"].find("            2  A   " + src + "/d/b.txt\r\n") != std::string::npos,
                  c.command[0] == "rest")
            << look["screen"];
        EXPECT_EQ(zqtCommandOutput("find '" + dest + "' -type f 2>/dev/null | wc -l"), "0");
        if (c.marked.empty()) continue;
        auto r = onPty(args, {numbersOf(look["screen"], c.marked), "o"});
        EXPECT_EQ(r["status"], "0") << r["screen"];
        std::string out = dest + "/d";
        for (const char* n : {"/a.txt", "/b.txt", "/h1", "/h2", "/h3", "/sub/c.txt"}) {
            bool marked = std::find(c.marked.begin(), c.marked.end(), std::string("/d") + n) != c.marked.end();
            EXPECT_EQ(fileText(out + n), marked ? zqtReadFile(src + "/d" + n) : "<missing>") << n << r["screen"];
        }
        // The chosen names of the link are one file again.
        std::vector<ino_t> links;
        for (const char* n : {"/h1", "/h2", "/h3"})
            if (inode(out + n)) links.push_back(inode(out + n));
        for (ino_t i : links) EXPECT_EQ(i, links.front());
    }
}

TEST_F(PickCmd, RestoreOfAMarkedInactiveVersion)
{
    zqtWriteFile(src + "/d/a.txt", "old\n");
    ASSERT_EQ(zqvc({"sel", src + "/d/a.txt"}).status, 0);
    zqtWriteFile(src + "/d/a.txt", "newer text\n");
    ASSERT_EQ(zqvc({"sel", src + "/d/a.txt"}).status, 0);
    std::string dest = work.file("out");
    std::vector<std::string> args{"rest", src + "/d/a.txt", dest + "/", "-inactive", "-pick"};
    auto look = onPty(args, {"c"});
    // Newest first: the active version, then the older one.
    int active = entryNumber(look["screen"], "11  A   " + src + "/d/a.txt\r\n");
    int inactive = entryNumber(look["screen"], " 4  I   " + src + "/d/a.txt\r\n");
    EXPECT_EQ(inactive, active + 1);
    auto r = onPty(args, {std::to_string(inactive), "o"});
    EXPECT_EQ(r["status"], "0") << r["screen"];
    // One file without SUBDIR goes into the destination itself.
    EXPECT_EQ(fileText(dest + "/a.txt"), "old\n") << r["screen"];
}

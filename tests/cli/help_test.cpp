// Console help: the help file read field by field against files written by
// an independent generator (Python struct), the language fall-back, damaged
// files, the paged index and the paged topic text, and the shipped help
// file's coverage of the command table.
#include "cli/clhelp.h"
#include "cli/zqvccmdtab.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "tests/support/clitest.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace {

// Writes a help file from a JSON description: width, topics (type, next,
// title, lines, optional offset / nlines overrides), optional links
// ([unused, id, topic] each; default one link per topic to itself) and an
// optional length to cut the file to.
const char* kGenerator = R"PY(
import json, struct, sys
d = json.load(open(sys.argv[1]))
w = d["width"]; topics = d["topics"]
links = d.get("links") or [[0, i, i] for i in range(len(topics))]
head = struct.pack(">HHH", len(links) + 1, len(topics), w)
linkbytes = b"".join(struct.pack(">HHH", *l) for l in links)
textat = 6 + len(linkbytes) + 60 * len(topics)
toc = b""; texts = b""
for t in topics:
    body = b"".join(l.encode().ljust(w, b" ") for l in t.get("lines", []))
    off = t.get("offset", textat + len(texts))
    n = t.get("nlines", len(t.get("lines", [])))
    toc += struct.pack(">HHII48s", t.get("type", 1), t.get("next", 0), off, n,
                       t["title"].encode().ljust(48, b" "))
    texts += body
out = head + linkbytes + toc + texts
if "cut" in d: out = out[:d["cut"]]
open(sys.argv[2], "wb").write(out)
)PY";

// The installation directory, as the option record holds it when there is
// one and from ZQV_DIR otherwise.
void useInstall(const std::string& path)
{
    setenv("ZQV_DIR", path.c_str(), 1);
    if (clientOptions* o = optGetThreadOptionP()) std::snprintf(o->zq_dir, sizeof o->zq_dir, "%s/", path.c_str());
}

std::string q(const std::string& s) { return jsonText(s); }

// A topic's JSON with n lines "title line k".
std::string topic(const std::string& title, int lines, int type = 1, int next = 0, const std::string& extra = "")
{
    std::string j = "{\"title\": " + q(title) + ", \"type\": " + std::to_string(type) +
                    ", \"next\": " + std::to_string(next) + ", \"lines\": [";
    for (int k = 1; k <= lines; k++) j += (k > 1 ? ", " : "") + q(title + " line " + std::to_string(k));
    return j + "]" + extra + "}";
}

class Help : public CliMessages {
protected:
    std::string install;
    void SetUp() override
    {
        CliMessages::SetUp();
        install = dir.file("oryx");
        ASSERT_EQ(mkdir(install.c_str(), 0755), 0);
        useInstall(install);
        unsetenv("LANG");
        clhelpReset();
        zqtWriteFile(dir.file("gen.py"), kGenerator);
    }
    void TearDown() override { clhelpReset(); }
    // Generates <install>/<lang>/zqvc.hlp from the topics' JSON.
    void make(const std::string& lang, const std::string& topicsJson, int width = 20, const std::string& more = "")
    {
        std::string d = install + "/" + lang;
        mkdir(d.c_str(), 0755);
        std::string json = "{\"width\": " + std::to_string(width) + ", \"topics\": [" + topicsJson + "]" + more + "}";
        zqtWriteFile(dir.file("help.json"), json);
        std::string out = zqtCommandOutput("python3 " + dir.file("gen.py") + " " + dir.file("help.json") + " " +
                                           d + "/zqvc.hlp 2>&1");
        ASSERT_EQ(out, "") << json;
    }
    // InitHelp with its printed output.
    int init(std::string* out)
    {
        testing::internal::CaptureStdout();
        int rc = InitHelp(1);
        *out = testing::internal::GetCapturedStdout();
        return rc;
    }
    // HELP with the answers; the output split at each screen clearing.
    std::vector<std::string> session(const std::string& answers, int* rc = nullptr)
    {
        feedStdin(answers);
        testing::internal::CaptureStdout();
        int got = ::Help(1);
        std::string out = testing::internal::GetCapturedStdout();
        if (rc) *rc = got;
        std::vector<std::string> screens;
        const std::string clear = "\x1b[H\x1b[2J";
        size_t p = 0;
        for (size_t at; (at = out.find(clear, p)) != std::string::npos; p = at + clear.size())
            screens.push_back(out.substr(p, at - p));
        screens.push_back(out.substr(p));
        return screens;
    }
};

// Index entries that a screen of the help index shows.
std::vector<int> indexLines(const std::string& screen)
{
    std::vector<int> n;
    size_t p = 0;
    while ((p = screen.find(" - T", p)) != std::string::npos) {
        size_t s = screen.rfind(' ', p - 1);
        n.push_back(std::atoi(screen.c_str() + s + 1));
        p += 3;
    }
    return n;
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) n++;
    return n;
}

}  // namespace

TEST_F(Help, LanguageFromLangWithFallBackToEnglish)
{
    make("en_US", topic("English", 1));
    make("de_DE", topic("Deutsch", 1));
    struct { const char* lang; const char* title; bool fellBack; } cases[] = {
        { nullptr, "English", false },          { "de_DE.UTF-8", "Deutsch", false },
        { "de_DE", "Deutsch", false },          { "fr_FR.ISO8859-1", "English", true },
        { "../../etc", "English", false },      // never leads out of the installation
    };
    for (auto& c : cases) {
        clhelpReset();
        if (c.lang) setenv("LANG", c.lang, 1);
        else unsetenv("LANG");
        std::string out;
        ASSERT_EQ(init(&out), 0) << c.lang;
        EXPECT_EQ(std::string(clhelpIndexTitle(0)).substr(0, std::strlen(c.title)), c.title) << c.lang;
        EXPECT_EQ(out.find("QEL1110W") != std::string::npos, c.fellBack) << out;
        if (c.fellBack) {
            EXPECT_NE(out.find(install + "/fr_FR/zqvc.hlp"), std::string::npos) << out;
        }
    }

    // No file at all: the message names the English path and HELP fails.
    clhelpReset();
    unlink((install + "/en_US/zqvc.hlp").c_str());
    setenv("LANG", "de_AT", 1);
    int rc = 0;
    std::string all = session("q\n", &rc)[0];
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(count(all, "QEL1110W"), 2) << all;
    EXPECT_NE(all.find(install + "/en_US/zqvc.hlp"), std::string::npos);
}

TEST_F(Help, DamagedFilesAreRefused)
{
    std::string two = topic("T0", 2) + ", " + topic("T1", 2);
    struct { const char* why; std::string topics, more; } cases[] = {
        { "header cut", two, ", \"cut\": 4" },
        { "topic table cut", two, ", \"cut\": 108" },
        { "text beyond the end", two, ", \"cut\": 188" },
        { "link to a topic past the table", two, ", \"links\": [[0, 0, 0], [0, 1, 2]]" },
        { "continuation past the table", topic("T0", 1, 1, 7) + ", " + topic("T1", 1), "" },
        { "cyclic chain", topic("T0", 1, 1, 1) + ", " + topic("T1", 1, 0, 2) + ", " + topic("T2", 1, 0, 1), "" },
        { "chain back to itself", topic("T0", 1) + ", " + topic("T1", 1, 1, 1), "" },
        { "line count past the file", topic("T0", 1, 1, 0, ", \"nlines\": 4000000000"), "" },
        { "offset past the file", topic("T0", 1, 1, 0, ", \"offset\": 4294967000"), "" },
        { "zero line width", topic("T0", 0), "" },
    };
    for (auto& c : cases) {
        clhelpReset();
        make("en_US", c.topics, c.why == std::string("zero line width") ? 0 : 20, c.more);
        std::string out;
        EXPECT_EQ(init(&out), -1) << c.why;
        EXPECT_NE(out.find("QEL1111E"), std::string::npos) << c.why << out;
        EXPECT_EQ(clhelpIndexCount(), 0) << c.why;
    }
    // The sound form of the same file loads.
    clhelpReset();
    make("en_US", two);
    std::string out;
    EXPECT_EQ(init(&out), 0) << out;
}

TEST_F(Help, ContinuationChainIsOneText)
{
    // Topic 0 goes on in 2 and then 3; topic 1 stands alone.
    make("en_US", topic("T0", 3, 1, 2) + ", " + topic("T1", 2) + ", " + topic("T0b", 4, 0, 3) + ", " +
                      topic("T0c", 1, 0, 0));
    std::string out;
    ASSERT_EQ(init(&out), 0) << out;
    char* text = GetHelpText(0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(clhelpTextLines(), 8);
    std::string block(text, 8 * 20);
    EXPECT_EQ(block.substr(0, 20), std::string("T0 line 1").append(11, ' '));
    EXPECT_EQ(block.substr(3 * 20, 10), "T0b line 1");
    EXPECT_EQ(block.substr(7 * 20, 10), "T0c line 1");
    ZQ_FREE(text);
    EXPECT_EQ(GetHelpText(9), nullptr);   // no such link
}

TEST_F(Help, IndexTakesTypeOneAndStopsAtTypeThree)
{
    // Types 1, 0, 3, 1, 5, 1: three entries of type 1; the index is filled
    // in topic order with types 1 and 3, so the last type-1 topic is left out.
    make("en_US", topic("T0", 1, 1) + ", " + topic("T1", 1, 0) + ", " + topic("T2", 1, 3) + ", " +
                      topic("T3", 1, 1) + ", " + topic("T4", 1, 5) + ", " + topic("T5", 1, 1));
    std::string out;
    ASSERT_EQ(init(&out), 0) << out;
    ASSERT_EQ(clhelpIndexCount(), 3);
    EXPECT_EQ(clhelpIndexEntry(0), 0);
    EXPECT_EQ(clhelpIndexEntry(1), 2);
    EXPECT_EQ(clhelpIndexEntry(2), 3);
    EXPECT_EQ(get_menu_item(4), 5u);
    EXPECT_EQ(get_menu_item(6), 65535u);
    EXPECT_EQ(GetLinkIndex(3), 4);
    EXPECT_EQ(GetLinkIndex(77), -1);
}

TEST_F(Help, IndexPagesWrapBothWays)
{
    // 40 entries; standard output is not a terminal, so the screen has 23
    // rows and a page 18 entries.
    std::string topics;
    for (int i = 0; i < 40; i++) topics += (i ? ", " : "") + topic("T" + std::to_string(i), 1);
    make("en_US", topics);
    int rc = -5;
    auto screens = session("n\nn\nn\np\np\n40\nq\n", &rc);
    EXPECT_EQ(rc, 0);
    std::vector<int> firsts, sizes;
    for (size_t i = 1; i < screens.size(); i++) {
        auto lines = indexLines(screens[i]);
        if (lines.empty()) continue;
        firsts.push_back(lines.front());
        sizes.push_back((int)lines.size());
    }
    // 0, 18, 36, wrap to 0, back to the last page (40 - 18), back 18, the
    // refused 40 shows the page again.
    EXPECT_EQ(firsts, (std::vector<int>{ 0, 18, 36, 0, 22, 4, 4 }));
    EXPECT_EQ(sizes, (std::vector<int>{ 18, 18, 4, 18, 18, 18, 18 }));
    EXPECT_NE(screens[6].find("\r\a" + std::string(79, ' ') + "\r"), std::string::npos);
    EXPECT_EQ(count(screens.back(), "QEL"), 0);
}

TEST_F(Help, TopicPagesRepeatTheirLastLine)
{
    // A page of text is 21 lines. Topic 0 has 30 lines, topic 1 exactly 21.
    make("en_US", topic("T0", 30) + ", " + topic("T1", 21));
    // Topic 0: a new screen at the page end, then the end; topic 1: a new
    // screen after its last line, which ends the first page.
    auto screens = session("0\nn\n\n1\nn\n\nq\n");
    ASSERT_GE(screens.size(), 7u);
    const std::string& a = screens[2];
    EXPECT_EQ(count(a, "T0 line "), 21);
    EXPECT_NE(a.find("QEL") , 0u);
    const std::string& b = screens[3];
    EXPECT_EQ(b.find("T0 line 21 "), 0u) << b;
    EXPECT_EQ(count(b, "T0 line "), 10);   // 21 again, then 22..30
    EXPECT_NE(b.find("End of the topic"), std::string::npos);
    EXPECT_EQ(a.find("End of the topic"), std::string::npos);

    const std::string& c = screens[5];
    EXPECT_EQ(count(c, "T1 line "), 21);
    EXPECT_EQ(c.find("End of the topic"), std::string::npos);
    const std::string& d = screens[6];
    EXPECT_EQ(d.find("T1 line 21 "), 0u) << d;
    EXPECT_EQ(count(d, "T1 line "), 1);
    EXPECT_NE(d.find("End of the topic"), std::string::npos);

    // Going on on the same screen (Enter at the page end) prints the rest
    // without repeating a line.
    clhelpReset();
    screens = session("0\n\n\nq\n");
    EXPECT_EQ(count(screens[2], "T0 line "), 30);
    EXPECT_EQ(count(screens[2], "T0 line 21 "), 1);
}

TEST_F(Help, UnreadableTopicAndEndOfInputEndHelp)
{
    // Topic 1 reaches well past what one buffered read of the tables holds.
    make("en_US", topic("T0", 2) + ", " + topic("T1", 200), 78);
    std::string out;
    ASSERT_EQ(init(&out), 0);
    // The file shrinks under the open help: the topic's text can no longer be read.
    ASSERT_EQ(truncate((install + "/en_US/zqvc.hlp").c_str(), 6 + 12 + 120 + 2 * 78 + 10), 0);
    int rc = -5;
    auto screens = session("1\n", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(screens.back().find("QEL1097E"), std::string::npos);

    // End of input at the index leaves help rather than asking for ever.
    clhelpReset();
    make("en_US", topic("T0", 2));
    screens = session("", &rc);
    EXPECT_EQ(rc, 0);
}

TEST_F(Help, ShippedHelpCoversCommandsAndOptions)
{
    useInstall(ZQ_BINARY_DIR);
    std::string out;
    ASSERT_EQ(init(&out), 0) << out;
    std::set<std::string> words;
    for (int i = 0; i < clhelpIndexCount(); i++) {
        std::string t = clhelpIndexTitle(i);
        words.insert(t.substr(0, t.find(' ')));
    }
    std::set<std::string> wanted;
    auto addList = [&](const char* const* l) { for (; l && *l; l++) wanted.insert(*l); };
    addList(commonOpts);
    for (int i = 0; i < cmdTableRows; i++) {
        wanted.insert(cmdTable[i].name);
        addList(cmdTable[i].options);
        if (const cmdSubTable* s = clcSubTable(cmdTable[i].code))
            for (int k = 0; k < s->count; k++) addList(s->rows[k].options);
    }
    for (const std::string& w : wanted) EXPECT_TRUE(words.count(w)) << "no help topic for " << w;
}

// The QUERY command as a process against seeded server state: the backup
// and archive line formats (with the size column of objects stored through
// the programming interface), the file-space table, the management
// classes, the access rules, the scroll prompt with the drain of the
// server's answer, and the subcommands that need no server.
#include "tests/cli/zqvcrun.h"
#include "tests/support/verbspec.h"
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"
#include "session/cufsauth.h"
#include "session/cutxn.h"

namespace {

// An attribute block of this platform's current form with the size; api
// gives the programming interface's form (version 2) with 28 bytes of
// object information.
std::string attrBlock(uint8_t objType, uint64_t size, bool api = false)
{
    std::string b = api ? hx("05 05 14 00 1c 0c ff 02") : hx("06 06 14 00 4d 0c 07 01");
    // The size goes in with its high byte first: 1234567 is 0x12d687, so the eight bytes are five
    // zeros followed by 12 d6 87.
    for (int i = 7; i >= 0; --i) b += char((size >> (8 * i)) & 0xff);
    b += char(0);
    b += char(objType);
    b += std::string(2, '\0');
    // The filler's length equals the fifth header byte chosen above, 0x1c = 28 or 0x4d = 77, so
    // the two have to change together.
    b += std::string(api ? 28 : 77, '\x01');
    return b;
}

// Seeds the server over a session of its own with one file space, eight backup objects, one
// archive object and two access rules, which the tests then list through zqvc processes. The
// expected lines repeat these names and sizes, so a new object here also changes the listings and
// the place where the scroll prompt appears.
struct QueryCmd : ZqvcServer {
    uint32_t home = 0;
    void SetUp() override
    {
        ZqvcServer::SetUp();
        startServer(scenarioConfig());
        // A fatal assertion inside startServer returns from that function alone, so SetUp has to
        // look for it before it uses a session.
        if (HasFatalFailure()) return;
        Sess_o* s = seedSession();
        ASSERT_EQ(cuFSAdd(s, "/home", "EXT4", nullptr, 0, '/', 0, 0, 1000, 0, 0), 0);
        // The add does not hand back the file space's number, so it is queried by name; home then
        // goes into each Spec below.
        ASSERT_EQ(cuFSQry(s, "", "/home"), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, &home, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        // Reads the answer to its end, so that the next request on this session does not meet
        // leftover responses.
        while (cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 0) {
        }
        // The api sizes sit at the limits of the size column: 99614720 is still printed in bytes,
        // one more becomes 99614 K, and 72057594037927937 becomes 72057 T. The units are therefore
        // powers of 1000 and the remainder is cut off, not rounded. 4294967295, the largest
        // unsigned 32-bit value, is printed as UNKNOWN.
        struct Obj {
            const char *hl, *ll;
            uint8_t type;
            uint64_t size;
            bool api;
        } backups[] = {
            {"/u", "/a.txt", 1, 1234567, false},  {"/u", "/b.c", 1, 10, false},
            {"/u", "/b.c", 1, 20, false},         {"", "/u", 2, 0, false},
            {"/api", "/unknown", 1, 4294967295ULL, true}, {"/api", "/bytes", 1, 99614720, true},
            {"/api", "/kilo", 1, 99614721, true}, {"/api", "/tera", 1, 72057594037927937ULL, true},
        };
        // Starts at a value other than 0, so a commit that leaves the outcome unset fails the
        // check as well.
        int outcome = -1;
        for (const Obj& o : backups) {
            // One transaction each: the second b.c makes the first inactive.
            Spec sp(o.hl, o.ll, home);
            std::string a = attrBlock(o.type, o.size, o.api);
            ASSERT_EQ(cuBeginTxn(s), 0);
            ASSERT_EQ(cuBackIns(s, sp.p, o.type, 1, 11, "", reinterpret_cast<const uint8_t*>(a.data()),
                                uint16_t(a.size()), 0, 0, 2), 0);
            ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
            ASSERT_EQ(outcome, 0);
        }
        // The archive copy has the same name and size as the backup of a.txt; the description is
        // what the archive test filters on.
        Spec tax("/u", "/a.txt", home);
        std::string a = attrBlock(1, 1234567);
        ASSERT_EQ(cuBeginTxn(s), 0);
        ASSERT_EQ(cuArchIns(s, tax.p, 1, 1, 12, "", "tax 2024", reinterpret_cast<const uint8_t*>(a.data()),
                            uint16_t(a.size()), 0, 0, 2), 0);
        ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
        ASSERT_EQ(outcome, 0);
        Spec rule("/u", "/*", home);
        // In the rules listing 11 shows up as Backup and 10 as Archive, and the empty user of this
        // first rule is printed as root.
        ASSERT_EQ(cuAuthDef(s, 11, "BETA", "", rule.p), 0);
        ASSERT_EQ(cuAuthDef(s, 10, "GAMMA", "joe", rule.p), 0);
        end(s);
    }
};

} // namespace

// Compares the whole table as one string, so column widths, blanks and order all count. The rows
// are sorted by path rather than by seeding order, with the folder /home/u first because its
// high-level part is empty, and the older b.c of 10 bytes comes before the active one of 20.
TEST_F(QueryCmd, BackupListingLineFormats)
{
    ZqvcResult r = zqvc({"q", "ba", "/home/*", "-subdir=yes", "-inactive"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Class number 1 is the policy set's default class.
    EXPECT_EQ(linesBetween(r.out, "Mgmt Class  A/I  File", "\n\n"),
              "             ----  -----------            ----------  ---  ----\n"
              "                0  03/05/2024 10:20:30    DEFAULT     A  /home/u\n"
              "API    99614720 B  03/05/2024 10:20:30    DEFAULT     A  /home/api/bytes\n"
              "API       99614 K  03/05/2024 10:20:30    DEFAULT     A  /home/api/kilo\n"
              "API       72057 T  03/05/2024 10:20:30    DEFAULT     A  /home/api/tera\n"
              "API     UNKNOWN    03/05/2024 10:20:30    DEFAULT     A  /home/api/unknown\n"
              "        1,234,567  03/05/2024 10:20:30    DEFAULT     A  /home/u/a.txt\n"
              "               10  03/05/2024 10:20:30    DEFAULT     I  /home/u/b.c\n"
              "               20  03/05/2024 10:20:30    DEFAULT     A  /home/u/b.c\n")
        << r.out;

    // Without -inactive the 10-byte b.c has to drop out while the active b.c stays.
    ZqvcResult active = zqvc({"q", "ba", "/home/u/*"});
    EXPECT_EQ(active.status, 0) << active.err;
    EXPECT_NE(active.out.find("/home/u/b.c\n"), std::string::npos) << active.out;
    EXPECT_EQ(active.out.find("  I  "), std::string::npos) << active.out;
    EXPECT_EQ(active.out.find("/home/api"), std::string::npos) << active.out;
}

TEST_F(QueryCmd, ArchiveListingAndDescriptions)
{
    ZqvcResult r = zqvc({"q", "ar", "/home/u/*"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // An archive line has no class and no A/I column; the word Never and the description follow
    // the name instead.
    EXPECT_NE(r.out.find("        1,234,567  03/05/2024 10:20:30    /home/u/a.txt Never tax 2024\n"),
              std::string::npos)
        << r.out << r.err;
    // The description is a filter: photos does not match "tax 2024", which gives a message on the
    // error stream but still status 0.
    ZqvcResult none = zqvc({"q", "ar", "/home/u/*", "-desc=photos"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.err.find("QEL1092"), std::string::npos) << none.err;
    EXPECT_EQ(none.out.find("/home/u/a.txt"), std::string::npos) << none.out;
}

// A missing operand or an unknown file space ends with 255, and backup and archive queries report
// the latter under different message numbers. A known file space in which nothing matches is no
// failure: status 0 with QEL1092.
TEST_F(QueryCmd, RefusedSpecifications)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* id;
    } cases[] = {
        {{"q", "ba"}, 255, "QEL1079E"},
        {{"q", "ba", "/nosuch/*"}, 255, "QEL1084E"},
        {{"q", "ar", "/nosuch/*"}, 255, "QEL1083E"},
        {{"q", "ba", "/home/u/zz*"}, 0, "QEL1092"},
    };
    for (const Case& c : cases) {
        ZqvcResult r = zqvc(c.args);
        // The remainder keeps the index in range: with three arguments it picks args[2], the
        // specification, and with two it falls back to args[0].
        EXPECT_EQ(r.status, c.status) << c.args[2 % c.args.size()] << r.out << r.err;
        EXPECT_NE(r.err.find(c.id), std::string::npos) << c.id << r.out << r.err;
    }
}

TEST_F(QueryCmd, ScrollPromptStopsAndDrainsOrListsTheRest)
{
    // A prompt is due after three object lines; the table's heading is not counted, as the next
    // checks show.
    zqtWriteFile(userOpt, "SCROLLPROMPT yes\nSCROLLLINES 3\n");
    // Q at the first prompt: the listing stops, the rest of the answer is
    // read off, and the session is still in step for the next command.
    ZqvcResult quit = zqvc({"loop"}, "q ba /home/* -subdir=yes\nq\nq fi\nquit\n");
    EXPECT_EQ(quit.status, 0) << quit.out << quit.err;
    // In listing order the first three lines are /home/u, /home/api/bytes and /home/api/kilo, so
    // the prompt follows kilo directly and tera is the first name held back.
    EXPECT_NE(quit.out.find("/home/api/kilo\nPress Q to stop"), std::string::npos) << quit.out;
    EXPECT_EQ(quit.out.find("/home/api/tera"), std::string::npos) << quit.out;
    EXPECT_NE(quit.out.find("The listing was stopped."), std::string::npos) << quit.out;
    EXPECT_NE(quit.out.find("EXT4     /home"), std::string::npos) << quit.out;   // q fi ran afterwards

    // N: the rest follows without further prompts.
    ZqvcResult rest = zqvc({"q", "ba", "/home/*", "-subdir=yes"}, "n\n");
    EXPECT_EQ(rest.status, 0) << rest.out << rest.err;
    // b.c sorts last, so finding it shows that the listing ran to its end.
    EXPECT_NE(rest.out.find("/home/u/b.c"), std::string::npos) << rest.out;
    // Eight lines at three to a page would bring a second prompt after the sixth, so a count of
    // one proves that N switched the prompts off.
    EXPECT_EQ(zqvcCount(rest.out, "Press Q to stop"), 1) << rest.out;
    EXPECT_NE(rest.out.find("without stops"), std::string::npos) << rest.out;
}

TEST_F(QueryCmd, FileSpacesClassesAndRules)
{
    ZqvcResult fs = zqvc({"q", "fi"});
    EXPECT_EQ(fs.status, 0) << fs.err;
    EXPECT_NE(fs.out.find("  1                        EXT4     /home       \n"), std::string::npos) << fs.out;

    ZqvcResult mc = zqvc({"q", "mgmt", "-detail"});
    EXPECT_EQ(mc.status, 0) << mc.err;
    EXPECT_NE(mc.out.find("Default Mgmt Class Name: MC_DEF\n"), std::string::npos) << mc.out;
    // The leading newline ties each match to the start of a line; without it the search for MC_DEF
    // would already hit the "Default Mgmt Class Name" line.
    EXPECT_LT(mc.out.find("\nMgmt Class Name: MC_ARCH"), mc.out.find("\nMgmt Class Name: MC_DEF")) << mc.out;
    EXPECT_NE(mc.out.find("    Retain Only Version: 5 day(s)\n"), std::string::npos) << mc.out;
    EXPECT_NE(mc.out.find("    Copy Destination: TAPEPOOL\n"), std::string::npos) << mc.out;
    // Copy group details belong to -detail alone, so the short form must not mention them.
    ZqvcResult brief = zqvc({"q", "mgmt"});
    EXPECT_EQ(brief.out.find("Copy Group"), std::string::npos) << brief.out;

    ZqvcResult rules = zqvc({"q", "access"});
    EXPECT_EQ(rules.status, 0) << rules.err;
    // The name in the third column was not seeded for BETA, whereas joe below was given to
    // cuAuthDef.
    EXPECT_NE(rules.out.find("Backup   BETA        root        /home/u/*\n"), std::string::npos) << rules.out;
    EXPECT_NE(rules.out.find("Archive  GAMMA       joe         /home/u/*\n"), std::string::npos) << rules.out;
    EXPECT_NE(rules.out.find("Query Access: done."), std::string::npos) << rules.out;
}

TEST_F(QueryCmd, SubcommandsWithoutTheServer)
{
    // Stopping the server first means that a subcommand which tried to sign on would fail here.
    server.stop();
    ZqvcResult tsa = zqvc({"q", "tsa"});
    EXPECT_EQ(tsa.status, 0) << tsa.err;
    EXPECT_NE(tsa.out.find("QEL1567I"), std::string::npos) << tsa.out;
    // Without a terminal of its own the credits end at once.
    ZqvcResult dev = zqvc({"q", "developers"}, "", 10);
    EXPECT_EQ(dev.status, 0) << dev.err;
    EXPECT_NE(dev.out.find("Thank you for using this client."), std::string::npos) << dev.out;
    ZqvcResult tr = zqvc({"q", "tracestatus"});
    EXPECT_EQ(tr.status, 0) << tr.err;
}

TEST_F(QueryCmd, CreditsRunUntilAKeyAtTheTerminal)
{
    // The steps run in order: the first key is sent only after "Made by" is on the screen, so it
    // cannot arrive before the credits have begun. ptyEnvironment() is spliced in without quotes
    // and so has to be a complete JSON value.
    std::string script = "{\"timeout\": 30, \"env\": " + ptyEnvironment() +
                         ", \"steps\": [[\"expect\", \"Made by\"], [\"sleep\", 0.5], [\"send\", \"+\"],"
                         " [\"sleep\", 0.3], [\"send\", \"x\"], [\"expect\", \"Thank you\"]]}";
    auto r = runOnPty(script, {cliProgram(), "q", "developers"}, work.path());
    // The status comes back as text and is compared with "0", not with a number.
    EXPECT_EQ(r["status"], "0") << r["screen"];
    EXPECT_NE(r["screen"].find("Ada Moreau"), std::string::npos) << r["screen"];
    EXPECT_NE(r["screen"].find("Thank you for using this client."), std::string::npos) << r["screen"];
}

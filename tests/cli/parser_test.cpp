// The command parser of zqvc: abbreviations, subcommands, options against
// the command's lists, operand limits, quotes, conflicting options, the
// options a loop line keeps to itself, and passwords out of sight.
#include "cli/zqvccb.h"
#include "cli/zqvccmdtab.h"
#include "cli/zqvcloop.h"
#include "cli/zqvcparse.h"
#include "runtime/msgrepo.h"
#include "runtime/options/optobject.h"
#include "tests/support/clitest.h"

#include <cstring>

using CommandTable = CliMessages;

// The table pins a shortest accepted spelling for each command rather than a plain unique-prefix
// rule. S and SE give SELECTIVE although SET, SCHEDULE and others share the letter, while SC is
// refused and SCH gives SCHEDULE. RES and REST mean RESTORE and RESTA means RESTART, so RE decides
// nothing. LOOP has to be written out, since L and LOO are refused, and surplus letters fail too,
// as in INCREMENTALS. Case does not matter.
TEST_F(CommandTable, Abbreviations)
{
    struct { const char* token; int code; } cases[] = {
        { "QU", CMD_QUERY }, { "q", CMD_QUERY }, { "QUI", CMD_QUIT }, { "QUIT", CMD_QUIT },
        { "SE", CMD_SELECTIVE }, { "SET", CMD_SET }, { "s", CMD_SELECTIVE }, { "SCH", CMD_SCHEDULE },
        { "SC", CMD_NONE }, { "RES", CMD_RESTORE }, { "REST", CMD_RESTORE }, { "RESTA", CMD_RESTART },
        { "RE", CMD_NONE }, { "RET", CMD_RETRIEVE }, { "L", CMD_NONE }, { "LOO", CMD_NONE },
        { "loop", CMD_LOOP }, { "M", CMD_NONE }, { "MA", CMD_MACRO }, { "?", CMD_HELP },
        { "h", CMD_HELP }, { "d", CMD_DELETE }, { "CAN", CMD_CANCEL }, { "CA", CMD_NONE },
        { "i", CMD_INCREMENTAL }, { "INCREMENTALS", CMD_NONE }, { "a", CMD_ARCHIVE },
        { "\x1b", CMD_ESCAPE }, { "\x1bxyz", CMD_ESCAPE }, { "", CMD_NONE }, { "foo", CMD_NONE },
    };
    for (auto& c : cases) {
        int index;
        EXPECT_EQ(ParseCommand(c.token, &index), c.code) << c.token;
        // The escape character gives a command code without a table row, so its index is negative
        // just as for an unknown word. Because index starts uninitialised, ParseCommand has to
        // store it on the failing paths as well.
        EXPECT_EQ(index >= 0, c.code != CMD_NONE && c.code != CMD_ESCAPE) << c.token;
    }
}

TEST_F(CommandTable, Subcommands)
{
    // A code of 0 means no match. The same token depends on the command before it: "a" is ACCESS
    // under SET but too short under QUERY, where AC and AR part. A gap may also lie between two
    // accepted forms: T and TR give TRACESTATUS, TS gives nothing, and TSA is a subcommand of its
    // own.
    struct { int command; const char* token; int code; } cases[] = {
        { CMD_QUERY, "D", SUB_FILESPACE }, { CMD_QUERY, "DEV", 0 }, { CMD_QUERY, "DEVELOPERS", SUB_DEVELOPERS },
        { CMD_QUERY, "S", 0 }, { CMD_QUERY, "SC", SUB_SCHEDULE }, { CMD_QUERY, "SE", SUB_SESSION },
        { CMD_QUERY, "A", 0 }, { CMD_QUERY, "ac", SUB_ACCESS }, { CMD_QUERY, "AR", SUB_ARCHIVE },
        { CMD_QUERY, "ba", SUB_BACKUP }, { CMD_QUERY, "T", SUB_TRACESTATUS }, { CMD_QUERY, "TS", 0 }, { CMD_QUERY, "TR", SUB_TRACESTATUS },
        { CMD_QUERY, "TSA", SUB_TSA }, { CMD_QUERY, "INCL", 0 }, { CMD_QUERY, "INCLEXCL", SUB_INCLEXCL },
        { CMD_QUERY, "V", SUB_FILESPACE }, { CMD_QUERY, "O", SUB_OPTIONS },
        { CMD_DELETE, "D", SUB_FILESPACE }, { CMD_DELETE, "A", 0 }, { CMD_DELETE, "AR", SUB_ARCHIVE },
        { CMD_SET, "P", SUB_PASSWORD }, { CMD_SET, "a", SUB_ACCESS },
        { CMD_CANCEL, "R", SUB_RESTORE }, { CMD_RESTART, "RESTORE", SUB_RESTORE }, { CMD_RESTART, "X", 0 },
    };
    for (auto& c : cases) {
        const cmdSubTable* t = clcSubTable(c.command);
        // ASSERT rather than EXPECT, because t is dereferenced two lines further on.
        ASSERT_NE(t, nullptr);
        int index;
        EXPECT_EQ(ParseSubCommand(c.token, t->rows, t->count, &index), c.code) << c.command << " " << c.token;
    }
    // A command without subcommands has no table at all, so callers must test for null before they
    // use rows or count.
    EXPECT_EQ(clcSubTable(CMD_INCREMENTAL), nullptr);
}

namespace {

// The parser over the process's option object and the built messages,
// with a fresh control block for every case.
class Parser : public CliMessages {
protected:
    void SetUp() override
    {
        CliMessages::SetUp();
        // The option object belongs to the process and is made once for a whole test, unlike the
        // control block, which parseArgs resets for each parse. Values in it therefore pass from
        // one parse to the next unless the parser clears them. TearDown deletes it again.
        optNewProcessObject(ctCLBackup);
        InitZqvcCB(&zqvcCB);
    }
    void TearDown() override
    {
        clcFreeOperands();
        optDeleteProcessObject();
    }
    struct Result {
        int rc;
        std::string out, err;
    };
    // One parse of the program's arguments (program name first).
    Result parseArgs(std::vector<std::string> args)
    {
        // Resetting here gives several parses in one test the same starting point. parse() leaves
        // the control block alone, so a test that needs state to carry over, such as loop mode,
        // calls that instead.
        InitZqvcCB(&zqvcCB);
        args.insert(args.begin(), "zqvc");
        // Each argument gets a writable, terminated buffer of its own, since argv is passed as
        // char** and string::data of a const text would not do for code that overwrites passwords
        // in place.
        std::vector<std::vector<char>> store;
        std::vector<char*> argv;
        for (auto& a : args) {
            store.emplace_back(a.begin(), a.end());
            store.back().push_back('\0');
        }
        for (auto& s : store) argv.push_back(s.data());
        // As for main, a null pointer ends the vector and is not part of the count. args.size()
        // already includes the program name inserted above.
        argv.push_back(nullptr);
        return parse((int)args.size(), argv.data());
    }
    // With argc 0 and a null argv the parser takes its next line from standard input, which is how
    // the loop test drives it. Both streams are captured apart because the tests check on which of
    // the two a message appears.
    Result parse(int argc, char** argv)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Result r;
        r.rc = clcParseCmdLine(argc, argv, nullptr);
        fflush(stdout);
        r.out = testing::internal::GetCapturedStdout();
        r.err = testing::internal::GetCapturedStderr();
        return r;
    }
    // The operands are copied into strings, so the result can be compared without holding pointers
    // into the control block.
    std::vector<std::string> operands()
    {
        std::vector<std::string> v;
        for (int i = 0; i < zqvcCB.operandCount; i++) v.push_back(zqvcCB.operands[i]);
        return v;
    }
};

bool has(const std::string& text, const char* id) { return text.find(id) != std::string::npos; }

}  // namespace

TEST_F(Parser, CommandsOperandsAndRefusals)
{
    using V = std::vector<std::string>;
    // Both id lists use a fixed layout: eight characters for an id and one blank between two ids.
    // The checking loops below rely on it.
    struct Case {
        V args;
        int rc;
        int command;
        V operands;
        const char* outIds;   // message ids on standard output, blank-separated
        const char* errIds;   // and on standard error
    };
    // The result code tells the kinds of refusal apart: 177 for a quote left open or misplaced, 1
    // for two options that exclude each other, 400 for an unknown option, and -1 for wrong
    // operands or subcommands. Bad option values are split: an impossible date or a 65-character
    // node name gives -1, while -subdir=maybe and -pp=bogus give 400. An option the command does
    // not take gives -1 when there is a list to check against and 400 when there is none.
    Case cases[] = {
        { { "q", "ba", "/x/*" }, 0, CMD_QUERY, { "ba", "/x/*" }, "", "" },
        { { "Q", "s" }, -1, CMD_QUERY, {}, "QEL1139E", "" },
        { { "q", "-detail" }, -1, CMD_QUERY, {}, "QEL1138E", "" },
        { { "q", "ba", "a", "b" }, -1, CMD_QUERY, {}, "", "QEL1102E QEL1133E" },
        { { "q", "tr", "x" }, -1, CMD_QUERY, {}, "QEL1038E QEL1820E", "" },
        { { "sel", "a b", "c" }, 0, CMD_SELECTIVE, { "a b", "c" }, "", "" },
        { { "sel", "'x'" }, 0, CMD_SELECTIVE, { "x" }, "", "" },
        { { "sel", "\"abc" }, 177, CMD_SELECTIVE, {}, "", "QEL1125E" },
        { { "sel", "ab\"c" }, 177, CMD_SELECTIVE, {}, "", "QEL1125E" },
        { { "foo" }, -1, CMD_LOOP, {}, "QEL1038E QEL1820E", "" },   // the default command LOOP
        { {}, 0, CMD_LOOP, {}, "", "" },
        { { "loop", "x" }, -1, CMD_LOOP, {}, "QEL1038E QEL1820E", "" },
        { { "macro", "a", "b" }, -1, CMD_MACRO, {}, "", "QEL1102E QEL1133E" },
        { { "res", "a", "b" }, 0, CMD_RESTORE, { "a", "b" }, "", "" },
        { { "res", "a", "b", "c" }, -1, CMD_RESTORE, {}, "", "QEL1102E" },
        { { "set", "password", "a", "b", "c" }, 0, CMD_SET, { "password", "a", "b", "c" }, "", "" },
        { { "set", "password", "a", "b", "c", "d" }, -1, CMD_SET, {}, "", "QEL1102E" },
        { { "d", "ar", "x", "y" }, -1, CMD_DELETE, {}, "", "QEL1102E" },
        { { "d", "fi", "x" }, -1, CMD_DELETE, {}, "QEL1038E", "" },
        { { "can", "res", "x" }, -1, CMD_CANCEL, {}, "QEL1038E", "" },
        { { "i", "-bogus" }, 400, CMD_INCREMENTAL, {}, "", "QEL1107E" },
        { { "i", "-language=en_US" }, 400, CMD_INCREMENTAL, {}, "", "QEL1107E" },
        { { "q", "ba", "-latest" }, -1, CMD_QUERY, {}, "", "QEL1108E" },      // the subcommand has a list
        { { "macro", "-subdir=yes" }, 400, CMD_MACRO, {}, "", "QEL1108E" },   // no list at all
        { { "sel", "-latest", "a" }, -1, CMD_SELECTIVE, {}, "", "QEL1108E" },
        { { "res", "-latest", "-pick", "a" }, 1, CMD_RESTORE, {}, "", "QEL1117E" },
        { { "sel", "-dirsonly", "-filesonly", "a" }, 1, CMD_SELECTIVE, {}, "", "QEL1143E" },
        { { "res", "-pp=bogus", "a" }, 400, CMD_RESTORE, {}, "QEL1038E", "" },
        { { "res", "-fromnode=" + std::string(65, 'N'), "a" }, -1, CMD_RESTORE, {}, "", "QEL1107E" },
        { { "res", "-fromdate=13/45/2020", "a" }, -1, CMD_RESTORE, {}, "", "QEL1107E" },
        { { "\x1b", "ignored", "-x" }, 0, CMD_ESCAPE, {}, "", "" },
        { { "i", "-subdir=maybe", "a" }, 400, CMD_INCREMENTAL, {}, "", "QEL1107E" },
    };
    for (auto& c : cases) {
        std::string shown;
        for (auto& a : c.args) shown += a + " ";
        Result r = parseArgs(c.args);
        EXPECT_EQ(r.rc, c.rc) << shown << r.out << r.err;
        // The command code is checked for refused lines too: it is set before the operands and
        // options are judged, so "q ba a b" fails and still leaves CMD_QUERY.
        EXPECT_EQ(zqvcCB.command, c.command) << shown;
        // Operands are compared for accepted lines alone. The empty lists in the refused rows are
        // placeholders and assert nothing.
        if (c.rc == 0) {
            EXPECT_EQ(operands(), c.operands) << shown;
        }
        for (std::string id : { std::string(c.outIds) }) {
            // Steps of 9 skip an id and its blank: "QEL1038E QEL1820E" has 17 characters, so p
            // takes 0 and 9 and then stops. An empty list runs no check, which means it does not
            // claim that the stream stayed silent.
            for (size_t p = 0; p < id.size(); p += 9) EXPECT_TRUE(has(r.out, id.substr(p, 8).c_str())) << shown << r.out;
        }
        std::string e = c.errIds;
        for (size_t p = 0; p < e.size(); p += 9) EXPECT_TRUE(has(r.err, e.substr(p, 8).c_str())) << shown << r.err;
    }
    // 20 operands of INCREMENTAL are taken, the twenty-first is refused.
    std::vector<std::string> many = { "i" };
    for (int i = 1; i <= 20; i++) many.push_back("f" + std::to_string(i));
    EXPECT_EQ(parseArgs(many).rc, 0);
    EXPECT_EQ(zqvcCB.operandCount, 20);
    many.push_back("f21");
    Result r = parseArgs(many);
    EXPECT_EQ(r.rc, -1);
    EXPECT_TRUE(has(r.err, "QEL1102E") && has(r.err, "QEL1133E"));
}

TEST_F(Parser, OptionsTheParserKeeps)
{
    Result r = parseArgs({ "ar", "-desc=two words", "-deletefiles", "-archmc=gold", "f" });
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_STREQ(zqvcCB.description, "two words");
    EXPECT_EQ(zqvcCB.deleteFiles, 1);
    // The management class goes to the thread's option object, not to the control block, and is
    // stored in upper case.
    EXPECT_STREQ(optGetThreadOptionP()->archMC.mcName, "GOLD");
    // The next parse forgets them.
    EXPECT_EQ(parseArgs({ "sel", "f" }).rc, 0);
    EXPECT_EQ(zqvcCB.deleteFiles, 0);
    // parseArgs resets the control block but not the option object, so this null shows that the
    // class name is cleared between parses.
    EXPECT_EQ(optGetThreadOptionP()->archMC.mcName, nullptr);

    // Several spellings share a code: "all" and "c" both give 2, "n" and "flat" both give 0. The
    // option name itself may be cut to -pp.
    struct { const char* opt; int pp; } pp[] = {
        { "-pp=all", 2 }, { "-preservepath=c", 2 }, { "-pp=subtree", 1 }, { "-pp=n", 0 },
        { "-pp=flat", 0 }, { "-pp=nobase", 3 },
    };
    for (auto& c : pp) {
        EXPECT_EQ(parseArgs({ "res", c.opt, "a" }).rc, 0) << c.opt;
        EXPECT_EQ(zqvcCB.preservePath, c.pp) << c.opt;
    }
    EXPECT_EQ(parseArgs({ "q", "tr", "-on" }).rc, 0);
    EXPECT_EQ(zqvcCB.traceStatusMode, 'e');
    EXPECT_EQ(parseArgs({ "res", "-todate=12/31/2020", "-totime=10:11:12", "a" }).rc, 0);
    EXPECT_EQ(zqvcCB.toDateGiven, 1);
    // The date and the time come from two options but end up in one field, so the time must not be
    // lost when the date is stored: 10:11:12 gives hour 10 and second 12.
    EXPECT_EQ(zqvcCB.toDate.b[NFD_HOUR], 10);
    EXPECT_EQ(zqvcCB.toDate.b[NFD_SEC], 12);
    EXPECT_EQ(parseArgs({ "res", "-pitdate=12/31/2020", "a" }).rc, 0);
    EXPECT_EQ(zqvcCB.pitDate.b[NFD_HOUR], 23);   // a date alone ends its day
}

TEST_F(Parser, LoopLinesKeepPersistentOptionsToThemselves)
{
    clientOptions* o = optGetThreadOptionP();
    int subdirDefault = o->subdir;
    int modeDefault = o->msgMode;
    // Six lines for the six parse(0, nullptr) calls below, the last one empty. The order matters,
    // because each option line is followed by a plain one that shows what was carried over.
    feedStdin("i -subdir=yes a\ni a\ni -quiet a\ni a\ni -tcpport=1500 a\n\n");
    EXPECT_EQ(parseArgs({ "loop" }).rc, 0);
    // The flag is set by hand since no loop is running here. From now on parse() is used, as
    // parseArgs would reset the control block between the lines.
    zqvcCB.loopMode = 1;
    EXPECT_EQ(parse(0, nullptr).rc, 0);
    EXPECT_EQ(o->subdir, 1);                 // SUBDIR yes for this line
    EXPECT_EQ(parse(0, nullptr).rc, 0);
    EXPECT_EQ(o->subdir, subdirDefault);     // and not for the next
    EXPECT_EQ(parse(0, nullptr).rc, 0);
    EXPECT_NE(o->msgMode, modeDefault);
    EXPECT_EQ(zqvcCB.verbose, 0);
    EXPECT_EQ(parse(0, nullptr).rc, 0);
    EXPECT_NE(o->msgMode, modeDefault);      // QUIET carries over
    EXPECT_EQ(zqvcCB.verbose, 0);
    Result r = parse(0, nullptr);            // no server options in loop mode
    EXPECT_EQ(r.rc, 400);
    EXPECT_TRUE(has(r.err, "QEL1808E"));
    EXPECT_EQ(parse(0, nullptr).rc, 1);      // an empty line
}

TEST_F(Parser, PasswordsLeaveTheArgumentVector)
{
    // Writable arrays, because remakeCmdLine blanks the password in the caller's own memory.
    char a0[] = "zqvc", a1[] = "q", a2[] = "ba", a3[] = "-PASSW=secret9", a4[] = "/x";
    char* argv[] = { a0, a1, a2, a3, a4, nullptr };
    EXPECT_EQ(remakeCmdLine(5, argv, zqvcCB.commandLine), 0);
    // The rebuilt line leaves out the program name, ends every argument with a blank and keeps the
    // password, which from here on is gone from argv.
    EXPECT_STREQ(zqvcCB.commandLine, "q ba -PASSW=secret9 /x ");
    EXPECT_STREQ(a3, "-PASSW=");
    // STREQ stops at the first zero byte, so this compares the full 14 characters: seven of
    // "-PASSW=" and seven zeros, one for each letter of the old value.
    EXPECT_EQ(std::string(a3, sizeof a3 - 1), std::string("-PASSW=\0\0\0\0\0\0\0", sizeof a3 - 1));

    char b0[] = "zqvc", b1[] = "set", b2[] = "pass", b3[] = "oldpw", b4[] = "newpw", b5[] = "-quiet";
    char* argv2[] = { b0, b1, b2, b3, b4, b5, nullptr };
    EXPECT_EQ(remakeCmdLine(6, argv2, zqvcCB.commandLine), 0);
    // After SET PASSWORD the passwords are plain operands with no keyword to mark them, so they
    // are found by position. The option behind them stays whole.
    EXPECT_EQ(std::string(b3, 5), std::string(5, '\0'));
    EXPECT_EQ(std::string(b4, 5), std::string(5, '\0'));
    EXPECT_STREQ(b5, "-quiet");
    EXPECT_STREQ(zqvcCB.commandLine, "set pass oldpw newpw -quiet ");

    char masked[256];
    clcMaskLine("set password oldpw newpw -quiet", masked, sizeof masked);
    // The mask is four asterisks whatever the length, so "oldpw" and "x" look alike and the length
    // is not shown.
    EXPECT_STREQ(masked, "set password **** **** -quiet");
    clcMaskLine("q ba -pass=x /y", masked, sizeof masked);
    EXPECT_STREQ(masked, "q ba -pass=**** /y");
    // "pass" counts as the password word only after SET; here it is a file operand and nothing is
    // hidden.
    clcMaskLine("sel pass word", masked, sizeof masked);
    EXPECT_STREQ(masked, "sel pass word");

    // A blank in a value: only the value is quoted.
    char c0[] = "zqvc", c1[] = "ar", c2[] = "-desc=a b", c3[] = "x y";
    char* argv3[] = { c0, c1, c2, c3, nullptr };
    EXPECT_EQ(remakeCmdLine(4, argv3, zqvcCB.commandLine), 0);
    // An operand has no keyword part, so "x y" is quoted as a whole.
    EXPECT_STREQ(zqvcCB.commandLine, "ar -desc=\"a b\" \"x y\" ");
    // A line over the limit is refused.
    std::string big(3000, 'x');
    char* argv4[] = { c0, big.data(), nullptr };
    testing::internal::CaptureStderr();
    EXPECT_EQ(remakeCmdLine(2, argv4, zqvcCB.commandLine), -1);
    EXPECT_TRUE(has(testing::internal::GetCapturedStderr(), "QEL1592E"));
}

TEST_F(Parser, PreScanTakesItsOptionsOnly)
{
    // The last number of a row agrees with the shortest keyword accepted: -nod has three letters
    // and NODENAME's row says 3, while -optf has four against OPTFILE's 7. The row with a null
    // name ends the table.
    clPreScanRow table[] = {
        { "OPTFILE", "", 0, 7 }, { "NODENAME", "", 0, 3 }, { "TRACEFILE", "", 0, 7 },
        { nullptr, "", 0, 0 },
    };
    EXPECT_EQ(clPreScan(table, "q ba -optfile=\"/a b/zqv.opt\" -nod=mine -optf=short -tracefile=/t x"), 0);
    EXPECT_STREQ(table[0].value, "/a b/zqv.opt");   // the shorter keyword refused
    EXPECT_STREQ(table[1].value, "mine");
    EXPECT_STREQ(table[2].value, "/t");
    // An open quote: the parser reports the token with 1125.
    char* argv[] = { (char*)"zqvc", (char*)"q", (char*)"-optfile=\"/a", nullptr };
    testing::internal::CaptureStderr();
    // With a pre-scan table the open quote gives 1, not the 177 that the same fault gives without
    // one.
    EXPECT_EQ(clcParseCmdLine(3, argv, table), 1);
    EXPECT_TRUE(has(testing::internal::GetCapturedStderr(), "QEL1125E"));
}

TEST_F(Parser, ScheduledMacroNeverOutlivesItsCall)
{
    // A scheduled MACRO whose second line fails: its file is closed, so the
    // next schedule runs its own command.
    zqtWriteFile(dir.file("m"), "loop\nnot-a-command\nquit\n");
    std::string cmd = "macro " + dir.file("m");
    // The flag sits in a global object that is not rebuilt here, so it is put back to 0 at the end
    // of the test.
    getNlsGlobalObjectHandle()->schedCopy = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = schCallBack(cmd.c_str());
    // The text is dropped, but the captures must end before the checks, or their failure reports
    // would be swallowed.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(zqvcCB.macroDepth, 0);
    EXPECT_EQ(zqvcCB.input, stdin);
    getNlsGlobalObjectHandle()->schedCopy = 0;
}

TEST(ExitStatus, LowBitsNeverZeroForAFailure)
{
    // A parent process sees just the low eight bits of an exit status, so 256 would look like
    // success and becomes -1. 400 leaves 144 there and may stay. 65537 shrinks to 1, and 0x18000,
    // whose low byte is zero, becomes -1.
    struct { int rc, status; } cases[] = {
        { 0, 0 }, { 4, 4 }, { -1, -1 }, { 400, 400 }, { 256, -1 }, { 512, -1 }, { 65536, -1 },
        { 65537, 1 }, { 0x18000, -1 }, { 2014, 2014 },
    };
    for (auto& c : cases) EXPECT_EQ(clcExitStatus(c.rc), c.status) << c.rc;
}

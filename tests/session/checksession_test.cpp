// CheckSession against the loopback test server: the sign-on when the
// session is not connected, the server's option set (forced values, the
// INCLEXCL conversion, command options only from a server that proved
// itself) and the policy set with the classes the options name; a policy
// query failure closes the session. Then event logging to the server.
#include "session/cusignon.h"
#include "session/eventlog.h"
#include "session/optquery.h"
#include "session/policy.h"
#include "runtime/msgrepo.h"
#include "runtime/msgout.h"
#include "tests/support/signontest.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optserver.h"
#include "runtime/options/optvalidate.h"

namespace {

size_t entries(const OptDirExcl* e, uint8_t source)
{
    size_t n = 0;
    for (; e; e = e->next) n += (e->source & source) != 0;
    return n;
}

struct Check : Scenario {
    Sess_o* signedOn(const std::string& config, int passwordAccess = 0)
    {
        start(config);
        Sess_o* s = session(passwordAccess);
        snprintf(options(s)->curVerifier, OPT_NAME_LEN, "secret1");
        return s;
    }
    uint8_t source(int id)
    {
        uint8_t b = 0;
        optGetSourceEntry(optGetThreadOptionObjectP(), id, &b);
        return b;
    }
    // A value as an options file gives it.
    void local(const char* text)
    {
        ASSERT_EQ(optValidateAnyOptionStr(optGetThreadOptionObjectP(), text, OPT_STORE, SRC_FILE), 0) << text;
    }
};

} // namespace

TEST_F(Check, FetchesTheOptionSetAndThePolicySet)
{
    Sess_o* s = signedOn(scenarioConfig());
    clientOptions* o = options(s);
    ASSERT_EQ(CheckSession(s, 1), 0);
    EXPECT_TRUE(s->sessIsSignedOn(s));
    EXPECT_EQ(o->compression, 1);                        // "149 1 yes"
    EXPECT_EQ(source(149), SRC_SERVERFORCE);
    EXPECT_EQ(entries(o->dirExList, SRC_SERVER), 1u);    // INCLEXCL "exclude.dir /tmp/cache"
    EXPECT_EQ(o->domainList, nullptr);                   // "DOMAIN /home" is no INCLEXCL keyword
    EXPECT_STREQ(o->preScheduleCmd, "/usr/bin/true");    // a command: the server proved itself
    EXPECT_EQ(source(309), SRC_SERVER);

    PolicyObject* p = s->sessGetPolicy(s);
    pmPolicyHdr* h = p->psqGetPolHdr(p, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->domain, "STANDARD");
    EXPECT_STREQ(p->psqGetMC(p, nullptr, 0)->name, "DEFAULT");
    EXPECT_EQ(p->psqGetMC(p, nullptr, 0)->number, 1u);
    ASSERT_NE(p->psqGetMC(p, "MC_ARCH", 0), nullptr);
    // Without DIRMC directories take the class with a backup group.
    EXPECT_EQ(o->dirMC.mcP, p->psqGetMC(p, "MC_DEF", 0));
    EXPECT_TRUE(journalHas("IN 162 OptQry"));
    EXPECT_TRUE(journalHas("IN 160 PSQry"));

    // Again, connected: a Ping, then both queries again; the server's
    // earlier values went first, so its exclude is there once.
    ASSERT_EQ(CheckSession(s, 1), 0);
    EXPECT_EQ(journalCount("IN 160 PSQry", 2), 2u);
    EXPECT_EQ(journalCount("IN 24 Ping", 1), 1u);
    EXPECT_EQ(entries(o->dirExList, SRC_SERVER), 1u);
    // Without the flag only the connection is made sure of.
    ASSERT_EQ(CheckSession(s, 0), 0);
    EXPECT_EQ(journalCount("IN 160 PSQry"), 2u);
}

TEST_F(Check, ForcedServerOptionsOverrideLocalOnes)
{
    Sess_o* s = signedOn(scenarioConfig("", "option = 356 0 no\n"));
    local("COMPRESSION NO");
    local("SUBDIR YES");
    ASSERT_EQ(CheckSession(s, 1), 0);
    EXPECT_EQ(options(s)->compression, 1);   // forced by the server
    int forced = 0;
    optIsOptServerForced(optGetThreadOptionObjectP(), 149, &forced);
    EXPECT_EQ(forced, 1);
    EXPECT_EQ(options(s)->subdir, 1);        // not forced: the local value stays
    EXPECT_EQ(source(356), SRC_FILE);
}

TEST_F(Check, CommandOptionsComeOnlyFromAServerThatProvedItself)
{
    Sess_o* s = signedOn(scenarioConfig("authentication = off\n"));
    LogCapture log;
    ASSERT_EQ(CheckSession(s, 1), 0);
    EXPECT_EQ(options(s)->compression, 1);
    EXPECT_STREQ(options(s)->preScheduleCmd, "");
    EXPECT_EQ(log.message(20449, "names a command"), 1u);
}

TEST_F(Check, OptionSetsInSeveralVerbsAndNodesWithoutOne)
{
    Sess_o* s = signedOn(scenarioConfig("optionsperverb = 1\n"));
    ASSERT_EQ(Logon(s), 0);
    EXPECT_EQ(optSendQuery(s), 0);
    EXPECT_EQ(journalCount("OUT 163 OptQryResp", 4), 4u);
    EXPECT_EQ(options(s)->compression, 1);
    EXPECT_STREQ(options(s)->preScheduleCmd, "/usr/bin/true");
    end(s);
    server.stop();

    std::string cfg = scenarioConfig("", "[node DELTA]\npassword = d1\npolicy = STANDARD\n");
    start(cfg);
    Sess_o* d = session(0, "DELTA");
    snprintf(options(d)->curVerifier, OPT_NAME_LEN, "d1");
    ASSERT_EQ(Logon(d), 0);
    EXPECT_EQ(optSendQuery(d), RC_ABORT_NO_MATCH);
    EXPECT_EQ(options(d)->compression, 0);
    // CheckSession takes the missing option set as no failure.
    EXPECT_EQ(CheckSession(d, 1), 0);
}

TEST_F(Check, APolicyQueryFailureClosesTheSession)
{
    struct Case { const char* what; std::string more; int rc; } cases[] = {
        {"item of length 0", "[faults]\npolicyitems = len0\n", RC_INVALID_VERB},
        {"item below its header", "[faults]\npolicyitems = len3\n", RC_INVALID_VERB},
        {"item past its run", "[faults]\npolicyitems = overlong\n", RC_INVALID_VERB},
        {"short number", "[faults]\npolicyitems = shortnumber\n", RC_INVALID_VERB},
        {"two backup groups", "[faults]\npolicyitems = twobackup\n", RC_POLICY_TWO_GROUPS},
        {"no default class", "[faults]\npolicyitems = nodefault\n", RC_POLICY_NO_DEFAULT},
        {"a bad vchar", "[faults]\nbadvchar = PSQryResp\n", RC_INVALID_VERB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sess_o* s = signedOn(scenarioConfig("", c.more));
        EXPECT_EQ(CheckSession(s, 1), c.rc);
        EXPECT_TRUE(s->sessIsInit(s));   // closed
        PolicyObject* p = s->sessGetPolicy(s);
        EXPECT_EQ(p->psqGetPolHdr(p, 0), nullptr);
        EXPECT_EQ(options(s)->dirMC.mcP, nullptr);
        end(s);
        server.stop();
    }
}

TEST_F(Check, ANodeWithoutPolicyGives188)
{
    Sess_o* s = signedOn(scenarioConfig("", "[node DELTA]\npassword = d1\n"));
    snprintf(options(s)->machineName, OPT_NAME_LEN, "DELTA");
    snprintf(options(s)->curVerifier, OPT_NAME_LEN, "d1");
    EXPECT_EQ(CheckSession(s, 1), RC_NO_POLICY);
    EXPECT_TRUE(s->sessIsInit(s));
}

TEST_F(Check, ClassesThatTheOptionsName)
{
    struct Case { const char* dirmc; int rc; const char* cls; } cases[] = {
        {"mc_def", 0, "MC_DEF"},                           // names are upper-cased
        {"nosuch", RC_DIRMC_NOT_FOUND, nullptr},
        {"MC_ARCH", RC_DIRMC_NO_BACKUP_GROUP, nullptr},    // no backup copy group
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dirmc);
        Sess_o* s = signedOn(scenarioConfig());
        char name[16];
        snprintf(name, sizeof name, "%s", c.dirmc);
        options(s)->dirMC.mcName = name;
        LogCapture log;
        EXPECT_EQ(CheckSession(s, 1), c.rc);
        PolicyObject* p = s->sessGetPolicy(s);
        if (c.cls) {
            EXPECT_EQ(options(s)->dirMC.mcP, p->psqGetMC(p, c.cls, 0));
        } else {
            EXPECT_EQ(log.message(20305, "(DIRMC) is not in the policy set"), 1u);
            EXPECT_TRUE(s->sessIsInit(s));
        }
        options(s)->dirMC.mcName = nullptr;
        end(s);
        server.stop();
    }
}

TEST_F(Check, ArchiveOverrideAndArchivedDirectories)
{
    // With capability 9 the default class has an archive group: it is taken.
    Sess_o* s = signedOn(scenarioConfig());
    ASSERT_EQ(CheckSession(s, 1), 0);
    PolicyObject* p = s->sessGetPolicy(s);
    EXPECT_EQ(options(s)->dirArchMC.mcP, p->psqGetMC(p, nullptr, 0));
    end(s);
    server.stop();

    // Without capability 9 the class of the largest value 4080 (MC_ARCH, 9).
    s = signedOn(scenarioConfig("functions = 3 5 6 12\n"));
    ASSERT_EQ(CheckSession(s, 1), 0);
    p = s->sessGetPolicy(s);
    EXPECT_EQ(options(s)->dirArchMC.mcP, p->psqGetMC(p, "MC_ARCH", 0));
    end(s);
    server.stop();

    // An archive override that names no class: 187, after the other steps ran.
    s = signedOn(scenarioConfig());
    char name[] = "nosuch";
    options(s)->archMC.mcName = name;
    EXPECT_EQ(CheckSession(s, 1), RC_ARCHMC_NOT_FOUND);
    options(s)->archMC.mcName = nullptr;
    char arch[] = "mc_arch";
    options(s)->archMC.mcName = arch;
    ASSERT_EQ(CheckSession(s, 1), 0);
    p = s->sessGetPolicy(s);
    EXPECT_EQ(options(s)->archMC.mcP, p->psqGetMC(p, "MC_ARCH", 0));
    EXPECT_EQ(options(s)->dirArchMC.mcP, options(s)->archMC.mcP);
    options(s)->archMC.mcName = nullptr;
}

TEST_F(Check, IncludeStatementsNamingUnknownClassesBindToTheDefault)
{
    // The server's second session gets a broken policy set.
    Sess_o* s = signedOn(scenarioConfig("", "[faults 2]\npolicyitems = len0\n"));
    char known[] = "MC_ARCH", unknown[] = "NOSUCH";
    OptInclExcl second{};
    second.mode = IE_INCLUDE;
    second.mcName = unknown;
    second.lineNumber = 12;
    OptInclExcl first{};
    first.mode = IE_INCLUDE;
    first.mcName = known;
    first.next = &second;
    OptInclExcl exclude{};
    exclude.mode = IE_EXCLUDE;
    exclude.next = &first;
    options(s)->fileInExList = &exclude;
    LogCapture log;
    ASSERT_EQ(CheckSession(s, 1), 0);
    PolicyObject* p = s->sessGetPolicy(s);
    EXPECT_EQ(first.mcP, p->psqGetMC(p, "MC_ARCH", 0));
    EXPECT_EQ(second.mcP, p->psqGetMC(p, nullptr, 0));
    EXPECT_EQ(exclude.mcP, nullptr);
    EXPECT_EQ(log.message(20306, "is not in the policy set; the default class is used"), 1u);
    // A failing query leaves no class pointing into the dropped set.
    Logoff(s);
    EXPECT_EQ(CheckSession(s, 1), RC_INVALID_VERB);
    EXPECT_EQ(first.mcP, nullptr);
    options(s)->fileInExList = nullptr;
}

TEST_F(Check, AnotherNodesPolicySetKeepsTheOwn)
{
    Sess_o* s = signedOn(scenarioConfig());
    ASSERT_EQ(CheckSession(s, 1), 0);
    PolicyObject* p = s->sessGetPolicy(s);
    pmPolicyHdr* own = p->psqGetPolHdr(p, 0);
    ASSERT_EQ(p->psqSendQuery(p, s, "beta"), 0);
    EXPECT_EQ(p->psqGetPolHdr(p, 0), own);
    ASSERT_NE(p->psqGetPolHdr(p, 1), own);
    EXPECT_NE(p->psqGetPolHdr(p, 1), nullptr);
    ASSERT_EQ(p->psqSendQuery(p, s, "ALPHA"), 0);   // the own node again drops the other set
    EXPECT_EQ(p->psqGetPolHdr(p, 1), p->psqGetPolHdr(p, 0));
}

TEST_F(Check, ALostSessionSignsOnAgain)
{
    Sess_o* s = signedOn(scenarioConfig());
    ASSERT_EQ(CheckSession(s, 0), 0);
    ASSERT_TRUE(server.restartOnSamePort());
    EXPECT_EQ(CheckSession(s, 0), 0);   // the Ping failed: a new sign-on
    EXPECT_TRUE(s->sessIsSignedOn(s));
}

TEST_F(Check, APingAnsweredWithAnotherVerbClosesAndSignsOnAgain)
{
    // The first session's server answers Ping with an EndTxn: that
    // connection is out of step and must not stay signed on.
    Sess_o* s = signedOn(scenarioConfig("", "\n[faults 1]\nunexpected = Ping EndTxn\n"));
    ASSERT_EQ(CheckSession(s, 0), 0);
    EXPECT_FALSE(IsConnected(s));
    EXPECT_FALSE(s->sessIsTransErr(s));
    EXPECT_EQ(CheckSession(s, 0), 0);
    EXPECT_TRUE(s->sessIsSignedOn(s));
    EXPECT_TRUE(IsConnected(s));
    EXPECT_TRUE(journalHas("S2 NOTE authenticated ALPHA"));
}

// ---- Events ----

namespace {

// The record length nlLogPrintf gives message 14999 with an insert of n bytes.
int recordLength(size_t n)
{
    static char out[EVENT_FORMAT_LEN];
    std::string insert(n, 'x');
    NlsLogEventCtl ctl{};
    ctl.msgNum = EVENT_TOO_LONG_MSG;
    ctl.flags = EVENT_SEND;
    auto call = [&](const char* s, ...) {
        va_list a;
        va_start(a, s);
        int r = nlLogPrintf(&ctl, out, sizeof out, a);
        va_end(a);
        return r;
    };
    return call(nullptr, insert.c_str());
}

struct Events : Check {
};

} // namespace

TEST_F(Events, SentCachedAndTooLong)
{
    Sess_o* s = signedOn(scenarioConfig());
    ASSERT_EQ(Logon(s), 0);
    ASSERT_EQ(cuLogEvent(EVENT_SEND, s, EVENT_TOO_LONG_MSG, "first"), 0);
    ASSERT_EQ(cuLogEvent(EVENT_SEND | EVENT_CACHE, s, EVENT_TOO_LONG_MSG, "cached"), 0);
    ASSERT_EQ(cuPing(s), 0);
    EXPECT_TRUE(journalHas("EVENT msg=14999"));
    EXPECT_TRUE(journalLacks("cached"));
    ASSERT_EQ(s->sessFlushEvent(s), 0);
    ASSERT_EQ(cuPing(s), 0);
    EXPECT_TRUE(journalHas("cached"));

    // The longest record that fits 3000 bytes goes out; one byte more does not.
    size_t n = 1;
    while (recordLength(n + 1) <= int(EVENT_RECORD_MAX)) ++n;
    ASSERT_LE(recordLength(n), int(EVENT_RECORD_MAX));
    std::string fits(n, 'f'), over(n + 1, 'o');
    EXPECT_EQ(cuLogEvent(EVENT_SEND, s, EVENT_TOO_LONG_MSG, fits.c_str()), 0);
    EXPECT_EQ(cuLogEvent(EVENT_SEND, s, EVENT_TOO_LONG_MSG, over.c_str()), RC_EVENT_TOO_LONG);
    ASSERT_EQ(cuPing(s), 0);
    EXPECT_TRUE(journalHas(fits.substr(0, 40)));
    EXPECT_TRUE(journalLacks(over.substr(0, 40)));
}

TEST_F(Events, NotSentWhereTheServerDoesNotAskForThem)
{
    Sess_o* s = signedOn(scenarioConfig("eventvector = 14000-14010\n"));
    ASSERT_EQ(Logon(s), 0);
    EXPECT_EQ(cuLogEvent(EVENT_SEND, s, EVENT_TOO_LONG_MSG, "unwanted"), 0);
    EXPECT_EQ(cuLogEvent(EVENT_SEND, nullptr, EVENT_TOO_LONG_MSG, "no session"), 0);
    ASSERT_EQ(cuPing(s), 0);
    EXPECT_TRUE(journalLacks("EVENT"));
}

TEST(ClearPasswordChange, AnOptionOfTheSystemFileThatNoServerSets)
{
    clientOptions rec{};
    optStubSetRecord(&rec);
    optionObject* obj = optGetThreadOptionObjectP();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(rec.clearPswdChange, 0);
    ASSERT_EQ(optValidateAnyOptionStr(obj, "CLEARPASSWORDCHANGE YES", OPT_STORE, SRC_FILE), 0);
    EXPECT_EQ(rec.clearPswdChange, 1);
    ASSERT_EQ(optValidateAnyOptionStr(obj, "CLEAR no", OPT_STORE, SRC_FILE), 0);
    EXPECT_EQ(rec.clearPswdChange, 0);
    EXPECT_EQ(optApplyServerOption(obj, 120, "yes", 1), RC_OPT_NOT_ADMINISTERED);
    EXPECT_EQ(rec.clearPswdChange, 0);
    optStubSetRecord(nullptr);
    optNewProcessObject(ctCLBackup);
}

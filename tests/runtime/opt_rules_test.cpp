// Rules, limits and transforms: one table of (option text, return code,
// stored value), run through the real validation path; and ${VAR} expansion.
#include "runtime/options/optobject.h"
#include "runtime/options/optenvstr.h"
#include "runtime/options/optvalidate.h"
#include "runtime/retcodes.h"

#include "tests/support/opttest.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// All values are compared as text, so that numbers, strings and pairs of fields fit one table
// column. A single character goes through this overload and shows its code: the default '*' of
// MatchAllChar appears as 42 and the disposition 'D' as 68.
std::string str(long v) { return std::to_string(v); }
template <size_t N> std::string str(const char (&a)[N]) { return std::string(a, strnlen(a, N)); }
// Building a std::string from a null pointer is undefined, so null gets a visible text of its own.
std::string str(const char* p) { return p ? p : "(null)"; }

using Getter = std::function<std::string(const clientOptions&)>;
// Turns a field into a getter; the type of the field picks the str overload. Members of members
// and array elements work too, as in dirMC.mcName and ipxServerNet[0]. Rows that must look at two
// fields write out their own lambda.
#define F(expr) [](const clientOptions& r) { return str(r.expr); }

// One option line and its outcome. For a refused line, stored must be the default that a new
// backup-client record holds for the field, so changing a default in the option table also changes
// the failing rows here.
struct Case {
    const char* text;
    int         rc;
    Getter      get;
    const char* stored;   // the value after the call; on failure it must be unchanged
};

// Limits sit on both sides of each boundary. TCPWINDOWSIZE counts in units of 1024: 2048 gives
// 2097152. TCPBUFFSIZE 512 would give 524288 and is stored as 524287, while 32 gives a plain
// 32768. TXNBYTELIMIT 2097151 times 1024 is 2147482624; one more would be 2147483648, too large
// for a signed 32-bit field. CONFIRMFILESIZE adds 1 before multiplying, so 0 gives 1024 and its
// largest value is 2097150. SCHEDRUNS N stores 10000, a number that is refused when typed as
// digits.
const Case cases[] = {
    // Numbers with limits and unit conversions; results that overflow their field are refused.
    {"TCPWINDOWSIZE 2048", 0, F(tcpWindowSize), "2097152"},
    {"TCPWINDOWSIZE 0", 400, F(tcpWindowSize), "32768"},
    {"TCPWINDOWSIZE 2049", 400, F(tcpWindowSize), "32768"},
    {"TCPWINDOWSIZE 1x", 400, F(tcpWindowSize), "32768"},
    {"TCPBUFFSIZE 512", 0, F(tcpBuffSize), "524287"},
    {"TCPBUFFSIZE 32", 0, F(tcpBuffSize), "32768"},
    {"TCPBUFFSIZE 0", 400, F(tcpBuffSize), "31744"},
    {"TCPBUFFSIZE many", 400, F(tcpBuffSize), "31744"},
    {"TXNBYTELIMIT 299", 400, F(maxTxnByteLimit), "2097152"},
    {"TXNBYTELIMIT 300", 0, F(maxTxnByteLimit), "307200"},
    {"TXNBYTELIMIT 2097151", 0, F(maxTxnByteLimit), "2147482624"},
    {"TXNBYTELIMIT 2097152", 400, F(maxTxnByteLimit), "2097152"},
    {"TRACEMAX 0", 0, F(maxTraceLength), "0"},
    {"TRACEMAX 9", 400, F(maxTraceLength), "0"},
    {"TRACEMAX 10", 0, F(maxTraceLength), "10240"},
    {"CONFIRMFILESIZE 0", 0, F(comfirmFileSize), "1024"},
    {"CONFIRMFILESIZE 2097150", 0, F(comfirmFileSize), "2147482624"},
    {"CONFIRMFILESIZE 2097151", 400, F(comfirmFileSize), "2097152"},
    {"CONFIRMFILESIZE 99999999999999999999", 400, F(comfirmFileSize), "2097152"},
    {"CONFIRMBTWDATAVERB 65535", 0, F(confirmBtwDataVerb), "65535"},
    {"CONFIRMBTWDATAVERB 65536", 400, F(confirmBtwDataVerb), "0"},
    {"QUERYSCHEDPERIOD 0", 400, F(querySchedPeriod), "12"},
    {"QUERYSCHEDPERIOD 9999", 0, F(querySchedPeriod), "9999"},
    {"QUERYSCHEDPERIOD 10000", 400, F(querySchedPeriod), "12"},
    {"COMMRESTARTINTERVAL 65535", 0, F(commRestartInterval), "65535"},
    {"TCPPORT 999", 400, F(tcpPortNum), "1500"},
    {"TCPPORT 32767", 0, F(tcpPortNum), "32767"},
    {"HTTPSPORT 0", 0, F(httpsPort), "0"},
    {"HTTPSPORT 999", 400, F(httpsPort), "0"},
    {"HTTPSPORT 1543", 0, F(httpsPort), "1543"},
    {"NFSTIMEOUT 0", 0, F(NFStimeout), "0"},
    {"NFSTIMEOUT -1", 400, F(NFStimeout), "10"},
    {"CHANGINGRETRIES 5", 400, F(maxRetries), "4"},
    {"CPICBUFFERSIZE 31", 0, F(dCPICBufSize), "31744"},
    {"SCHEDRUNS N", 0, F(scheduledRuns), "10000"},
    {"SCHEDRUNS 9999", 0, F(scheduledRuns), "9999"},
    {"SCHEDRUNS 10000", 400, F(scheduledRuns), "10000"},
    {"SCHEDRUNS -1", 400, F(scheduledRuns), "10000"},
    {"DATEFORMAT 0", 0, F(date_format), "0"},
    {"DATEFORMAT 5", 0, F(date_format), "5"},
    {"DATEFORMAT 6", 400, F(date_format), "0"},
    {"TIMEFORMAT 5", 400, F(time_format), "0"},
    {"NUMBERFORMAT 0", 400, F(number_format), "0"},
    {"NUMBERFORMAT 6", 0, F(number_format), "6"},
    // Choice words.
    {"REPLACE prompt", 0, F(replace), "1"},
    {"REPLACE all", 0, F(replace), "4"},
    {"REPLACE yes", 0, F(replace), "2"},
    {"REPLACE no", 0, F(replace), "3"},
    {"REPLACE maybe", 400, F(replace), "1"},
    {"COMPRESSION BOGUS", 0, F(compression), "0"},
    {"COMPRESSION yes", 0, F(compression), "1"},
    {"COMPRESSION MAYBE", 400, F(compression), "0"},
    {"FOLLOWSYMBOLIC yes", 0, F(followsym), "1"},
    {"SUBDIR no", 0, F(subdir), "2"},
    {"PASSWORDACCESS G", 0, F(passwordAccess), "1"},
    {"PASSWORDACCESS prompt", 0, F(passwordAccess), "0"},
    {"PASSWORDACCESS x", 400, F(passwordAccess), "0"},
    {"QUIET", 0, F(msgMode), "0"},
    {"VERBOSE", 0, F(msgMode), "4"},
    {"SCHEDMODE po", 0, F(schedMode), "1"},
    {"SCHEDMODE PROMPTED", 0, F(schedMode), "2"},
    {"SCHEDMODE p", 400, F(schedMode), "1"},
    {"SCHEDCOMPLETEACTION q", 0, F(schedCompleteAction), "1"},
    {"SCHEDCOMPLETEACTION shut", 0, F(schedCompleteAction), "2"},
    {"SCHEDCOMPLETEACTION sh", 400, F(schedCompleteAction), "0"},
    {"OPTIONFORMAT sh", 0, F(ShortOptForm), "1"},
    {"OPTIONFORMAT s", 400, F(ShortOptForm), "0"},
    {"GUIFILESYSINFO l", 0, F(guiStatistics), "1"},
    {"COMMMETHOD tcp", 0, F(commMethod), "1"},
    {"COMMMETHOD SLIP", 0, F(tcpOverSLIP), "1"},
    {"COMMMETHOD netbios", 400, F(commMethod), "1"},
    {"COMMMETHOD xyz", 400, F(commMethod), "1"},
    // Retention: N, a number, and an S that saves the pruned lines.
    {"ERRORLOGRETENTION N", 0, F(errorLogRetDays), "10000"},
    {"ERRORLOGRETENTION 30,S", 0, [](const clientOptions& r) { return str(r.errorLogRetDays) + str(r.errorLogDisposition); }, "3083"},
    {"ERRORLOGRETENTION 30 D", 0, [](const clientOptions& r) { return str(r.errorLogRetDays) + str(r.errorLogDisposition); }, "3068"},
    {"SCHEDLOGRETENTION 10000", 400, F(schedLogRetDays), "10000"},
    {"SCHEDLOGRETENTION x", 400, F(schedLogRetDays), "10000"},
    // Texts: length limits, upper-casing, padding, paths.
    {"SERVERNAME alpha beta", 0, F(serverName), "ALPHA"},
    {"SERVERNAME 12345678901234567890123456789012345678901234567890123456789012345", 400, F(serverName), ""},
    {"CPICMODENAME abc", 0, F(modeName), "ABC"},
    {"NETBIOSNAME abc", 0, F(netbiosName), "abc             "},
    {"TCPSERVERADDRESS Host.Example", 0, F(tcpServerAddr), "Host.Example"},
    {"MAILPROG mail", 400, F(mailprog), ""},
    {"MAILPROG", 0, F(mailprog), ""},
    {"MAILPROG /usr/bin/mail -s x", 0, F(mailprog), "/usr/bin/mail -s x"},
    {"ERRORPROG /aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 400, F(errorprog), ""},
    {"INCLEXCL   /etc/ie.list  ", 0, F(inclExcl), "/etc/ie.list"},
    {"DIRMC MgmtA", 0, F(dirMC.mcName), "MgmtA"},
    {"ERRORLOGNAME ''", 0, F(error_log), ""},
    {"ERRORLOGNAME '/var/log/my log'", 0, F(error_log), "/var/log/my log"},
    {"SCHEDLOGNAME \"/tmp/s", 402, F(schedLogName), "zqvsched.log"},
    {"PRESCHEDULECMD \"echo hi\"", 0, [](const clientOptions& r) { return str(r.preScheduleCmd) + "|" + str(r.waitforPreCmd); }, "echo hi|1"},
    {"PRENSCHEDULECMD ''", 0, [](const clientOptions& r) { return str(r.blockCmd) + str(r.waitforPreCmd) + str(r.preNScheduleCmd); }, "10"},
    {"LANGUAGE German", 0, F(msgRepositoryName), "zqcdeu.txt"},
    {"LANGUAGE klingon", 400, F(msgRepositoryName), ""},
    {"IPXSERVERADDRESS 0123456789abcdefABCD", 0, [](const clientOptions& r) {
         // The 20 hex digits fill 4 network bytes and then 6 node bytes, in either letter case.
         // Only the first and last node byte are printed: of 89 ab cd ef AB CD that leaves 89 and
         // cd. In the socket row below, 8534 splits in the same way into 0x85 and 0x34, which is
         // 133 and 52.
         char b[32]; snprintf(b, sizeof b, "%02x%02x%02x%02x-%02x%02x", r.ipxServerNet[0], r.ipxServerNet[1],
                              r.ipxServerNet[2], r.ipxServerNet[3], r.ipxServerNode[0], r.ipxServerNode[5]);
         return std::string(b); }, "01234567-89cd"},
    {"IPXSERVERADDRESS 0123456789abcdefABCG", 400, F(ipxServerNet[0]), "0"},
    {"IPXSOCKET 8534", 0, [](const clientOptions& r) { return str(r.ipxServerSock[0]) + "," + str(r.ipxServerSock[1]); }, "133,52"},
    {"REVOKEREMOTEACCESS access", 0, F(revokeRemoteAccess), "4294967294"},
    {"REVOKEREMOTEACCESS other", 400, F(revokeRemoteAccess), "4294967295"},
    {"NODENAME a*b", 407, F(machineName), ""},
    {"NODENAME node7", 0, F(machineName), "NODE7"},
    // Keywords: unknown, of another system, command-only, OPTFILE.
    {"BLAH x", 109, F(tcpPortNum), "1500"},
    {"MATCHALLCHAR %", 0, F(MatchAllChar), "42"},
    {"TCPNODELAY yes", 0, F(tcpDelay), "0"},
    {"DETAIL", 400, F(tcpPortNum), "1500"},
    {"FROMNODE other", 400, F(fromNode), ""},
    {"OPTFILE /tmp/o", 292, F(optFileName), ""},
};

TEST(OptRules, RuleLimitTransformTable)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row gets a new object, so a value stored by one row cannot become the starting
        // value of another, and the rows may stand in any order.
        optionObject* obj = new_optionObject(ctCLBackup, nullptr);
        ASSERT_NE(obj, nullptr);
        // With every client type and every mode allowed, a line is not turned away for the client
        // or the file it belongs to, and most return codes come from the option's own rule. DETAIL
        // is still refused, as its row has no valid mode at all.
        obj->optSetClientTypeAny(obj);
        obj->optSetValidMode(obj, VALID_ANY);
        // Taken through the row's own getter before the call, so that a refused line can be shown
        // to have left the field as it was.
        std::string before = c.get(*obj->options);
        EXPECT_EQ(obj->optValidateOptionStr(obj, c.text, OPT_STORE, SRC_APPL), c.rc);
        EXPECT_EQ(c.get(*obj->options), c.rc == 0 ? std::string(c.stored) : before);
        // For a refused line the expected column is checked as well. Otherwise a wrong text there
        // would go unnoticed, since the comparison above uses only the earlier value.
        if (c.rc != 0) {
            EXPECT_EQ(before, c.stored);
        }
        delete_optionObject(obj);
    }
}

// A later retention line with D stops the saving that an earlier S line
// (the global part before a stanza) turned on; without a word it stays.
TEST(OptRules, RetentionDispositionFollowsTheLastWord)
{
    // Each entry follows a line with 30 S on the same object. A second line with D, in either
    // case, switches back; a number alone or N changes the days and leaves the S in force.
    struct { const char* second; int disposition; } cases[] = {{"7 D", 'D'}, {"7 d", 'D'}, {"7", 'S'}, {"N", 'S'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        optionObject* obj = new_optionObject(ctCLBackup, nullptr);
        ASSERT_NE(obj, nullptr);
        obj->optSetValidMode(obj, VALID_ANY);
        // Both logs are exercised on one object because each has its own disposition field. Both
        // lines must succeed before the final values mean anything, hence the fatal assertions.
        for (const char* kw : {"ERRORLOGRETENTION ", "SCHEDLOGRETENTION "}) {
            ASSERT_EQ(obj->optValidateOptionStr(obj, (std::string(kw) + "30 S").c_str(), OPT_STORE, SRC_APPL), 0);
            ASSERT_EQ(obj->optValidateOptionStr(obj, (std::string(kw) + c.second).c_str(), OPT_STORE, SRC_APPL), 0);
        }
        EXPECT_EQ(obj->options->errorLogDisposition, c.disposition);
        EXPECT_EQ(obj->options->schedLogDisposition, c.disposition);
        delete_optionObject(obj);
    }
}

// Check-only calls (kind 0) accept and refuse as storing calls do, and store nothing.
TEST(OptRules, CheckOnlyStoresNothing)
{
    optionObject* obj = new_optionObject(ctCLBackup, nullptr);
    obj->optSetValidMode(obj, VALID_ANY);
    // A check-only call runs the same limits: 2000 passes, and 20 gets the 400 it would get when
    // stored. The port must still be 1500 after both.
    EXPECT_EQ(obj->optValidateOptionStr(obj, "TCPPORT 2000", OPT_CHECK_ONLY, SRC_APPL), 0);
    EXPECT_EQ(obj->optValidateOptionStr(obj, "TCPPORT 20", OPT_CHECK_ONLY, SRC_APPL), 400);
    // Returning 0 for an unclosed bracket means that a clean check-only result does not promise
    // that the pattern will compile when it is stored.
    EXPECT_EQ(obj->optValidateOptionStr(obj, "EXCLUDE /a/[b", OPT_CHECK_ONLY, SRC_APPL), 0);   // not compiled
    EXPECT_EQ(obj->options->tcpPortNum, 1500);
    EXPECT_EQ(obj->options->fileInExList, nullptr);
    uint8_t s;
    // The source entry is part of what a storing call changes, so it too must still say default.
    obj->optGetSourceEntry(obj, 367, &s);
    EXPECT_EQ(s, SRC_DEFAULT);
    delete_optionObject(obj);
}

TEST(OptRules, PlatformValidModeAndClientChecks)
{
    optionObject* obj = new_optionObject(ctCLBackup, nullptr);
    // Valid mode: COMPRESSION is a system-file option, SERVERNAME a user-file one.
    obj->optSetValidMode(obj, VALID_USER);
    // A wrong mode is an error, 400, in contrast to the wrong client type further down, which is
    // passed over quietly.
    EXPECT_EQ(obj->optValidateOptionStr(obj, "COMPRESSION yes", 1, SRC_FILE), 400);
    EXPECT_EQ(obj->optValidateOptionStr(obj, "SERVERNAME s1", 1, SRC_FILE), 0);
    obj->optSetValidMode(obj, VALID_ANY);
    EXPECT_EQ(obj->optValidateOptionStr(obj, "DETAIL", 1, SRC_FILE), 400);   // mode 0 rows never
    // Client mask: CHECKTHRESHOLDS serves the space-management client only.
    EXPECT_EQ(obj->optValidateOptionStr(obj, "CHECKTHRESHOLDS 30", 1, SRC_FILE), 0);
    // The line returned 0 but stored nothing, because the backup client is not in the option's
    // mask. A caller cannot tell from the return code alone whether a value was taken; the same
    // line stores 30 once the client type is set to any.
    EXPECT_EQ(obj->options->checkThresholds, 5);
    obj->optSetClientTypeAny(obj);
    EXPECT_EQ(obj->optValidateOptionStr(obj, "CHECKTHRESHOLDS 30", 1, SRC_FILE), 0);
    EXPECT_EQ(obj->options->checkThresholds, 30);
    uint8_t s;
    obj->optGetSourceEntry(obj, 142, &s);
    EXPECT_EQ(s, SRC_FILE);
    obj->optValidateOptionStr(obj, "CHECKTHRESHOLDS 31", 1, SRC_APPL);
    obj->optGetSourceEntry(obj, 142, &s);
    // Sources add up: the second call puts its bit beside SRC_FILE instead of replacing it, so the
    // entry tells everywhere the option was given and not just who gave it last.
    EXPECT_EQ(s, SRC_FILE | SRC_APPL);
    // The any-form lifts the client and mode checks for one call only.
    optSetClientType(obj, ctCLBackup);
    obj->optSetValidMode(obj, VALID_USER);
    // The same line got 400 in user mode at the top of this test. The checks after it make sure
    // that the mode and the client type are back at their earlier values, since a later ordinary
    // call depends on them.
    EXPECT_EQ(obj->optValidateAnyOptionStr(obj, "COMPRESSION yes", 1, SRC_SERVER), 0);
    EXPECT_EQ(obj->options->compression, 1);
    uint32_t m;
    obj->optGetValidMode(obj, &m);
    EXPECT_EQ(m, VALID_USER);
    EXPECT_EQ(obj->priv->clientType, CLIENT_BACKUP);
    delete_optionObject(obj);
}

TEST(OptRules, NodeNameRules)
{
    optionObject* obj = new_optionObject(ctCLBackup, nullptr);
    // Written directly so that the next line has a node name to collide with. The given hosta is
    // compared regardless of case and refused with 408, as a virtual node may not carry the
    // machine's own name.
    strcpy(obj->options->machineName, "HOSTA");
    obj->optSetValidMode(obj, VALID_USER);
    EXPECT_EQ(obj->optValidateOptionStr(obj, "VIRTUALNODENAME hosta", 1, SRC_FILE), 408);
    EXPECT_EQ(obj->optValidateOptionStr(obj, "VIRTUALNODENAME virt1", 1, SRC_FILE), 0);
    EXPECT_EQ(obj->options->virtualMachine, 1);
    // Accepted with 0, yet the stored value stays at prompting because virtualMachine was set by
    // the line before. With no virtual node the same option stores 1.
    EXPECT_EQ(obj->optValidateOptionStr(obj, "PASSWORDACCESS generate", 1, SRC_FILE), 0);
    EXPECT_EQ(obj->options->passwordAccess, 0);   // a virtual node prompts
    obj->optSetValidMode(obj, VALID_SYSTEM);
    // The system file may still give a node name without an error, but it does not replace the
    // virtual one: the record keeps VIRT1.
    EXPECT_EQ(obj->optValidateOptionStr(obj, "NODENAME sysnode", 1, SRC_FILE), 0);
    EXPECT_STREQ(obj->options->machineName, "VIRT1");
    // A node name from the pre-scan is not overwritten by any file.
    obj->optSetPreparsedNodename(obj);
    // Clearing the flag takes away the other reason for keeping the name, so what follows depends
    // on the pre-scan mark alone. It also lets the last check show that a passed-over
    // VIRTUALNODENAME does not set the flag again.
    obj->options->virtualMachine = 0;
    EXPECT_EQ(obj->optValidateOptionStr(obj, "NODENAME other", 1, SRC_FILE), 0);
    EXPECT_EQ(obj->optValidateOptionStr(obj, "MACHINENAME other", 1, SRC_FILE), 0);
    // The attempts are repeated in user mode, because MACHINENAME is accepted in both modes and
    // must leave the name alone in each.
    obj->optSetValidMode(obj, VALID_USER);
    EXPECT_EQ(obj->optValidateOptionStr(obj, "VIRTUALNODENAME other", 1, SRC_FILE), 0);
    EXPECT_EQ(obj->optValidateOptionStr(obj, "MACHINENAME other", 1, SRC_FILE), 0);
    EXPECT_STREQ(obj->options->machineName, "VIRT1");
    EXPECT_EQ(obj->options->virtualMachine, 0);
    // This check answers 0 for a good name and 1 for a bad one, not with a return code; a bad
    // NODENAME in an option line is reported as 407.
    EXPECT_EQ(obj->optCheckNodeName(obj, "ok-name.1"), 0);
    EXPECT_EQ(obj->optCheckNodeName(obj, "tab\tname"), 1);
    EXPECT_EQ(obj->optCheckNodeName(obj, "x#"), 1);
    delete_optionObject(obj);
}

TEST(OptRules, PasswordIsUpperCasedAndBounded)
{
    optionObject* obj = new_optionObject(ctCLBackup, nullptr);
    obj->optSetValidMode(obj, VALID_ANY);
    EXPECT_EQ(obj->optValidateOptionStr(obj, "PASSWORD secret1", 1, SRC_APPL), 0);
    EXPECT_STREQ(obj->options->curVerifier, "SECRET1");
    char pw[100];
    // 90 letters and a zero set by hand, as memset adds none. The setter cuts the text to 64
    // characters and still returns 0, whereas an overlong SERVERNAME is refused. The caller
    // therefore gets no sign that the rest was dropped.
    memset(pw, 'a', 90);
    pw[90] = '\0';
    EXPECT_EQ(obj->optSetVerifier(obj, pw), 0);
    EXPECT_EQ(strlen(obj->options->curVerifier), 64u);
    EXPECT_EQ(obj->options->curVerifier[0], 'A');
    delete_optionObject(obj);
}

TEST(OptRules, EnvironmentReferences)
{
    // The flag 1 replaces a value inherited from the shell, and unsetenv removes one, so the
    // result does not depend on where the test runs. The variables stay set for the rest of the
    // process.
    setenv("ZQT_A", "alpha", 1);
    unsetenv("ZQT_UNSET");
    std::string big(1500, 'b');
    setenv("ZQT_BIG", big.c_str(), 1);
    char out[4096];
    // A doubled dollar sign gives one, and a lone one disappears. An unset variable gives 144 but
    // still leaves a usable result, here /z. A missing closing brace gives 400, and so does the
    // 64-character name, which is refused for its length before being unset could matter.
    struct { const char* in; int rc; const char* out; } cases[] = {
        {"/x/${ZQT_A}/y", 0, "/x/alpha/y"},
        {"${ZQT_A}${ZQT_A}", 0, "alphaalpha"},
        {"cost $$5", 0, "cost $5"},
        {"a$b", 0, "ab"},
        {"${ZQT_UNSET}/z", 144, "/z"},
        {"${ZQT_A", 400, nullptr},
        {"${ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCD}", 400, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(optGetEnvString(c.in, out, sizeof out), c.rc);
        // A null expected text marks the refused inputs, after which the contents of the buffer
        // are not relied upon.
        if (c.out) {
            EXPECT_STREQ(out, c.out);
        }
    }
    // The value has 1500 characters and the buffer holds 4096, so the cut comes from the limit for
    // one variable and not from lack of room. It is not reported: the code is still 0.
    EXPECT_EQ(optGetEnvString("${ZQT_BIG}", out, sizeof out), 0);
    EXPECT_EQ(strlen(out), 1024u);                        // one variable gives at most 1024
    // The value ends after a variable that was cut: nothing after it is copied.
    EXPECT_EQ(optGetEnvString("/a/${ZQT_BIG}/rest/${ZQT_A}", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), "/a/" + std::string(1024, 'b'));
    // alpha needs 6 bytes with its closing zero, and only 4 are offered, although the array itself
    // is larger.
    EXPECT_EQ(optGetEnvString("${ZQT_A}", out, 4), 400);   // no room: refused, not cut
}

}  // namespace

// A bounded random run over options files, command-line options and server
// options: lines of every keyword at random abbreviations with values made
// of numbers at the field limits, quotes, commas, ${NAME} references,
// patterns, odd and NUL bytes and long runs; over-long lines and secret
// lines among them. Nothing may crash or leak (the sanitizer build checks),
// and no secret may reach the trace, the option dump or the error record.
#include "runtime/options/optdisplay.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "tests/support/opttest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// The fixed seed makes a failing iteration number reproducible: with one build and one keyword
// table, every run draws the same sequence. Adding or removing a single draw shifts all the later
// ones.
std::mt19937 rng(20251);
// Gives 0 to n - 1, so n must be above zero; with n 0 the remainder would divide by zero.
int rnd(int n) { return (int)(rng() % (unsigned)n); }

const char* const kPieces[] = {
    "0", "1", "9", "10", "99999999999999999999", "2097150", "2097151", "2097152", "65535", "65536",
    "-1", "+5", "4294967295", "4294967296", "yes", "no", "P", "A", "\"", "'", "\"a b\"", "'x'", ",",
    "${HOME}", "${ZQT_FUZZ_UNSET}", "${", "$", "$$", "}", "/usr/bin/x", "*", "?", "[", "[a-", "\\",
    "ALL-LOCAL", "ALL-LOFS", "/tmp", "PROMPT", "GENERATE", "SHORT", "N", "S", "30,S", "QUIT", "POLLING",
    "TCPIP", "SLIP", "german", "0123456789abcdef", "hQhQhQhQ", "\t", "...", "/home/.../*.o", "mgmt"};

std::string randValue()
{
    std::string v;
    // At most five pieces are joined, and none at all leaves an empty value.
    for (int i = rnd(6); i > 0; i--) {
        switch (rnd(10)) {
        case 0:  v += std::string(rnd(1500), (char)('a' + rnd(26))); break;
        // A NUL stays inside the std::string, but a caller that passes c_str() hands on only what
        // precedes it. A newline drawn here splits the line once it is in a file.
        case 1:  v += (char)rnd(256); break;
        default: v += kPieces[rnd(sizeof kPieces / sizeof kPieces[0])]; break;
        }
        // One time in three there is no blank, so neighbouring pieces fuse: a lone quote followed
        // by yes becomes a quoted word that never closes.
        if (rnd(3)) v += ' ';
    }
    return v;
}

// A keyword at a random length from its minimum on, sometimes one shorter,
// in either case. TRACEFILE and TESTFLAGS stay out: they act on the process.
std::string randKeyword()
{
    for (;;) {
        const optKeywordEntry& e = optSharedOptionTable[rnd(optSharedOptionTableRows)];
        if (e.id == 374 || e.id == 370) continue;
        std::string k = e.keyword;
        // A minimum can exceed the keyword's length; without the clamp the next line could call
        // rnd with zero or less. For 8 letters and a minimum of 3, rnd(6) adds 0 to 5, giving
        // lengths 3 to 8.
        int least = std::min<int>(e.minLen, (int)k.size());
        int len = least + rnd((int)k.size() - least + 1);
        // The result is too short only when the length drawn was the minimum itself; at least one
        // letter is left.
        if (rnd(10) == 0 && len > 1) len--;
        k = k.substr(0, len);
        if (rnd(2))
            for (char& c : k) c = (char)tolower((unsigned char)c);
        return k;
    }
}

// randLine picks from these with rnd(6), so that number must follow the size of this array.
const char* const kSecretKeywords[] = {"PASSWORD", "pas", "CRYPTKEY", "cryptv", "KEYRINGPASSWORD", "CRYPTVECTOR"};

std::string randLine()
{
    switch (rnd(20)) {
    case 0:  return "";
    case 1:  return "* comment " + randValue();
    case 2:  return std::string(rnd(3000), 'x');
    case 3:  return "SERVERNAME " + randValue();
    case 4:
        // The mark comes first in the value, so even a message that shows only the start of an
        // over-long line would reveal it. The run of q after it is what makes some of these lines
        // over-long.
        return std::string(kSecretKeywords[rnd(6)]) + " " + (rnd(2) ? "secretmark" : "'secretmark") +
               (rnd(2) ? std::string(rnd(1200), 'q') : "") + " " + randValue();
    default: return (rnd(3) ? "  " : "") + randKeyword() + " " + randValue();
    }
}

std::string lower(std::string s)
{
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

TEST(OptFuzz, RandomFilesCommandLinesAndServerOptions)
{
    TempDir d;
    for (const char* v : {"ZQV_LOG", "ZQV_FUZZ_UNSET"}) unsetenv(v);
    setenv("ZQV_DIR", d.path().c_str(), 1);
    setenv("ZQV_CONFIG", d.file("user.opt").c_str(), 1);
    zqtWriteFile(d.file("ie.list"), "EXCLUDE /a/*\nINCLUDE /b/* mc\n");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(d.path().c_str()), 0);   // files the options name land here
    Trace[TR_CONFIG] = 1;
    for (int iter = 0; iter < 300; iter++) {
        std::string user, sys;
        for (int i = rnd(8); i > 0; i--) user += randLine() + "\n";
        // Counts real newlines, not calls of randLine, because a random byte in a value may add
        // lines.
        uint32_t userLines = (uint32_t)std::count(user.begin(), user.end(), '\n');
        for (int i = rnd(4); i > 0; i--) sys += randLine() + "\n";
        // One complete server entry is present in every system file, with random lines both ahead
        // of it and after it.
        sys += "SERVERNAME A\nTCPSERVERADDRESS x\n";
        for (int i = rnd(8); i > 0; i--) sys += randLine() + "\n";
        if (rnd(4) == 0) sys += "INCLEXCL " + d.file("ie.list") + "\n";
        zqtWriteFile(d.file("user.opt"), user);
        zqtWriteFile(d.file("zqv.sys"), sys);

        // Capture starts before the object exists and is read after its deletion, so output from
        // setup and teardown is searched too.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        optionObject* o = new_optionObject((cliType_t)rnd(9), nullptr);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->optEnvVarInit(o), 0);
        optError err;
        optErrorReset(&err);
        std::string errors;
        for (int pass = 0; pass < 2; pass++) {   // the second pass reads everything again
            char name[OPT_LONGPATH_LEN] = "";
            int rc = o->optProcessOptions(o, rnd(2) ? OPT_FILE_USER : OPT_FILE_COMBINED, name, SRC_FILE, &err);
            // The bound holds only for errors recorded against the user file; one found in the
            // system file has a line number unrelated to userLines.
            if (rc != RC_OK && std::string(err.file) == d.file("user.opt")) {
                EXPECT_LE(err.lineNumber, userLines) << iter;
            }
            // Kept at once, since the next optProcessOptions call gets the same err and may write
            // over it.
            errors += std::string(err.keyword) + err.line;
            for (int i = rnd(5); i > 0; i--) {
                // Seven in eight are an ordinary option; the rest come from randLine and may be
                // empty, a comment or a secret.
                std::string text = rnd(8) ? randKeyword() + " " + randValue() : randLine();
                o->optValidateOptionStr(o, text.c_str(), rnd(2), SRC_APPL);
            }
            name[0] = '\0';
            o->optProcessOptions(o, OPT_FILE_SYSTEM, name, SRC_FILE, &err);
            errors += std::string(err.keyword) + err.line;
            // The ids run from 100 to 444, so numbers that belong to no keyword are tried as well.
            for (int i = rnd(5); i > 0; i--)
                o->optApplyServerOption(o, 100 + rnd(345), randValue().c_str(), rnd(2));
            o->optTypeFreeOptions(o, SRC_SERVER | SRC_SERVERFORCE);
            o->optCheckUser(o);
        }
        o->optDisplay(o);
        FILE* f = fopen(d.file("dump").c_str(), "w");
        ASSERT_NE(f, nullptr);
        o->optPrintOptions(o, f);
        fclose(f);
        delete_optionObject(o);
        // Everything is folded to lower case so that a mark the option code has upper-cased is
        // still found.
        std::string out = lower(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr() +
                                zqtReadFile(d.file("dump")) + errors);
        size_t at = out.find("secretmark");
        // The excerpt is built only on failure, so npos never reaches substr. It begins up to 200
        // characters before the mark: a hit at 350 shows 150 to 549.
        ASSERT_EQ(at, std::string::npos) << iter << ": " << out.substr(at > 200 ? at - 200 : 0, 400);
    }
    // Trace flag, working directory and environment belong to the whole process, so later tests
    // would inherit them.
    Trace[TR_CONFIG] = 0;
    ASSERT_EQ(chdir(cwd), 0);
    unsetenv("ZQV_DIR");
    unsetenv("ZQV_CONFIG");
}

}  // namespace

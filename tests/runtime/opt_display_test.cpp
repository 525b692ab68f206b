// Showing options: the headings and source tags of the option display, and
// that no display, dump or trace shows the PASSWORD value.
#include "runtime/options/optdisplay.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optserver.h"
#include "runtime/options/optvalidate.h"
#include "runtime/options/opttable.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "tests/support/opttest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace {

// Builds an options object from several sources, shows it once with tracing on, then writes the
// debugging dumps to a file. Each check is a substring search over the collected text, so line
// order and unrelated lines do not matter.
TEST(OptDisplay, HeadingsSourcesAndNoPassword)
{
    optionObject* o = new_optionObject(ctCLBackup, nullptr);
    o->optSetValidMode(o, VALID_ANY);
    ASSERT_EQ(o->optValidateOptionStr(o, "PASSWORD topsecret9", OPT_STORE, SRC_APPL), 0);
    ASSERT_EQ(o->optValidateOptionStr(o, "COMPRESSION yes", OPT_STORE, SRC_FILE), 0);
    // Forcing the server's "no" over the file's "yes" leaves both origins in the source byte: file
    // 1 | forced 4 = 0x05, which is displayed as Multi.
    ASSERT_EQ(o->optApplyServerOption(o, 149, "no", 1), 0);
    ASSERT_EQ(o->optValidateOptionStr(o, "DOMAIN /home /usr", OPT_STORE, SRC_FILE), 0);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Tracing goes on only after both streams are captured, so that trace lines are searched for
    // the secret along with the display itself.
    Trace[TR_CONFIG] = 1;
    o->optDisplay(o);
    o->optApplyServerOption(o, 302, "TOPSECRET9", 1);   // refused, and not traced with its value
    Trace[TR_CONFIG] = 0;
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    for (const char* h : {"##### COMMUNICATIONS OPTIONS #####", "##### SCHEDULE OPTIONS #####",
                          "##### GENERAL OPTIONS #####", "##### FILE SPACE OPTIONS #####",
                          "##### DOMAIN OPTIONS #####", "##### HSM OPTIONS #####",
                          "##### CAD/DIAGENT OPTIONS #####",
                          "##### PRIVILEGE CLASSES ALLOWED REMOTE CLIENT ACCESS #####"})
        EXPECT_NE(out.find(h), std::string::npos) << h;
    EXPECT_NE(out.find("SrvCanOvrRde(Y) Src(0x05=Multi  )          COMPRESSION No"), std::string::npos) << out;
    // Nothing above sets TCPPORT, so this line shows an untouched option: source 0 and the default
    // value.
    EXPECT_NE(out.find("SrvCanOvrRde(N) Src(0x00=Default)              TCPPORT 1500"), std::string::npos);
    // The statement stored was "DOMAIN /home /usr", which does not contain this text. A match
    // shows that the second name is printed with a keyword of its own.
    EXPECT_NE(out.find("DOMAIN /usr"), std::string::npos);
    // The option must still be listed. Otherwise the next check would pass just because the
    // display left it out.
    EXPECT_NE(out.find("PASSWORD"), std::string::npos);
    EXPECT_EQ(out.find("TOPSECRET9"), std::string::npos) << out;

    // The debugging dumps do not show it either.
    TempDir d;
    FILE* f = fopen(d.file("dump").c_str(), "w");
    ASSERT_NE(f, nullptr);
    o->optPrintOptions(o, f);
    o->optPrintPrivateData(o, f);
    optPrintTableEntry(f, optFindTableRow(302));
    // Closing flushes the buffered output, which has to be in the file before it is read back.
    fclose(f);
    std::string dump = zqtReadFile(d.file("dump"));
    // These three headings show that each dump really wrote something, so the missing value below
    // means more than an empty file.
    EXPECT_NE(dump.find("Client Options: "), std::string::npos);
    EXPECT_NE(dump.find("optionObject Private Data: "), std::string::npos);
    EXPECT_NE(dump.find("Option Entry id = 302"), std::string::npos);
    EXPECT_EQ(dump.find("TOPSECRET9"), std::string::npos);
    delete_optionObject(o);
}

// A secret shows only whether it is set, also when a caller hands its value
// to optPrintToScreen.
TEST(OptDisplay, SecretsShowOnlyWhetherTheyAreSet)
{
    optionObject* o = new_optionObject(ctCLBackup, nullptr);
    // CRYPTKEY, CRYPTVECTOR and KEYRINGPASSWORD are refused in user mode, so the system file's
    // mode is needed to store them.
    o->optSetValidMode(o, VALID_SYSTEM);
    // Each call opens and ends its own capture, so the text returned belongs to that one print and
    // reflects what the object holds at that moment.
    auto shown = [&](int id, const char* value) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        o->optPrintToScreen(o, id, value, 0);
        return testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    };
    // The values have to pass validation to be stored: CRYPTKEY takes exactly 16 hexadecimal
    // digits and CRYPTVECTOR exactly 8 characters.
    struct { int id; const char* keyword; const char* value; } secrets[] = {
        {OPT_ID_PASSWORD, "PASSWORD", "topsecret9"},
        {OPT_ID_CRYPTKEY, "CRYPTKEY", "9f3e71c2a05bd846"},
        {OPT_ID_CRYPTVECTOR, "CRYPTVECTOR", "Vx4q-Zk9"},
        {OPT_ID_KEYRINGPASSWORD, "KEYRINGPASSWORD", "Ring.Secret-77"},
    };
    for (auto& c : secrets) {
        SCOPED_TRACE(c.keyword);
        // A value is handed in although nothing is stored yet. "not set" therefore has to come
        // from the object's state, not from the argument.
        std::string before = shown(c.id, c.value);
        EXPECT_NE(before.find(std::string(c.keyword) + " not set"), std::string::npos) << before;
        ASSERT_EQ(o->optValidateOptionStr(o, (std::string(c.keyword) + " " + c.value).c_str(), OPT_STORE, SRC_FILE), 0);
        std::string after = shown(c.id, c.value);
        // "PASSWORD not set" does not contain "PASSWORD set", so this cannot match the unset form.
        EXPECT_NE(after.find(std::string(c.keyword) + " set"), std::string::npos) << after;
        EXPECT_EQ(after.find(c.value), std::string::npos) << after;
    }
    delete_optionObject(o);
}

// The source is a byte of flag bits. A single bit has its own name, 255 has a special one, and a
// mixture such as 9 = 8 | 1 gives Multi. Names are padded to seven characters, and the comparison
// includes the trailing blanks.
TEST(OptDisplay, SourceNames)
{
    struct { uint8_t s; const char* name; } cases[] = {
        {0, "Default"}, {1, "File   "}, {2, "Server "}, {4, "SrvFrce"}, {8, "Appl   "},
        {16, "Editor "}, {32, "Upd Usr"}, {64, "Upd Sys"}, {255, "Any    "}, {9, "Multi  "}};
    for (auto& c : cases) EXPECT_STREQ(optSourceName(c.s), c.name);
    EXPECT_STREQ(optFirstKeyword(421), "PP");
    EXPECT_STREQ(optFirstKeyword(422), "BOGUS");
}

}  // namespace

namespace {

// Lists the statements twice, first with none defined and then with one of each kind, to check
// both the messages for empty lists and the form in which patterns are shown.
TEST(OptDisplay, IncludeExcludeListing)
{
    optionObject* o = new_optionObject(ctCLBackup, nullptr);
    o->optSetValidMode(o, VALID_ANY);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    o->optDispInclExclList(o, nullptr);
    std::string empty = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    // Directory excludes and the other statements each have their own message when empty, so both
    // must appear.
    EXPECT_NE(empty.find("No exclude directory statements defined."), std::string::npos);
    EXPECT_NE(empty.find("No include/exclude statements defined."), std::string::npos);

    ASSERT_EQ(o->optValidateOptionStr(o, "EXCLUDE.DIR /tmp/cache", OPT_STORE, SRC_FILE), 0);
    ASSERT_EQ(o->optValidateOptionStr(o, "EXCLUDE.BACKUP /tmp/[a-c]x", OPT_STORE, SRC_FILE), 0);
    ASSERT_EQ(o->optValidateOptionStr(o, "INCLUDE *.keep", OPT_STORE, SRC_FILE), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    o->optDispInclExclList(o, nullptr);
    // Passing a pattern also prints its compiled form. This output joins the plain listing in the
    // same capture.
    o->optDispInclExclList(o, "/x/[b-d]");
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Mode Function  Pattern (match from top down)"), std::string::npos);
    EXPECT_NE(out.find("Excl Directory /tmp/cache"), std::string::npos) << out;
    EXPECT_NE(out.find("Incl All       /.../*.keep"), std::string::npos) << out;
    // Ranges are listed expanded: [a-c] is shown as [abc].
    EXPECT_NE(out.find("Excl Backup    /tmp/[abc]x"), std::string::npos) << out;
    EXPECT_LT(out.find("Incl All"), out.find("Excl Backup"));   // top down: last read first
    // The compiled form is expanded and also in upper case, so /x/[b-d] becomes /X/[BCD], while
    // the listed statements above keep their lower case.
    EXPECT_NE(out.find("compiled pattern: /X/[BCD]"), std::string::npos) << out;
    delete_optionObject(o);
}

}  // namespace

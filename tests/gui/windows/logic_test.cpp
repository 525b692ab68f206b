// The pieces of zqv's windows that need no display: geometry in thousandths
// of the screen, the settings file's place, the help locale, the help key
// file, and the help files the build makes.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/windows/geometry.h"
#include "gui/windows/helpkeys.h"
#include "gui/windows/unxhelp.h"
#include "gui/windows/zqvapp.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

namespace {

TEST(WindowGeometry, ThousandthsOfTheScreenBothWays)
{
    // A 640 x 512 window at (128, 102) on 1280 x 1024, reopened on 1024 x 768.
    EXPECT_EQ(geoToPermille(640, 1280), 500);
    EXPECT_EQ(geoToPermille(512, 1024), 500);
    EXPECT_EQ(geoToPermille(128, 1280), 100);
    EXPECT_EQ(geoToPermille(102, 1024), 100);
    EXPECT_EQ(geoFromPermille(500, 1024, GEO_MIN_SIZE), 512);
    EXPECT_EQ(geoFromPermille(500, 768, GEO_MIN_SIZE), 384);
    EXPECT_EQ(geoFromPermille(100, 1024, GEO_MIN_POS), 102);
    EXPECT_EQ(geoFromPermille(100, 768, GEO_MIN_POS), 77);
    // Bounds: at least the minimum, at most the screen; no screen: unchanged.
    EXPECT_EQ(geoFromPermille(2000, 1024, GEO_MIN_SIZE), 1024);
    EXPECT_EQ(geoFromPermille(0, 1024, GEO_MIN_SIZE), 20);
    EXPECT_EQ(geoFromPermille(0, 768, GEO_MIN_POS), 1);
    EXPECT_EQ(geoToPermille(333, 0), 333);
}

TEST(WindowSettings, TheFileFollowsHomeWithinItsLimit)
{
    char name[1200];
    struct Case { const char* home; std::string want; };
    std::string longHome(1023, 'h'), fitting(1022, 'h');
    const Case cases[] = {
        {"/home/ann", "/home/ann/.oryxrc"}, {nullptr, ".oryxrc"}, {"", ".oryxrc"},
        {longHome.c_str(), ".oryxrc"}, {fitting.c_str(), fitting + "/.oryxrc"},
    };
    for (const Case& c : cases) {
        DZqvApplication::settingsFileName(c.home, name, sizeof name);
        EXPECT_EQ(std::string(name), c.want) << (c.home ? std::strlen(c.home) : 0);
    }
}

TEST(HelpLocale, LangValuesGiveTheHelpLocale)
{
    const char* cases[][2] = {
        {nullptr, "en_US"}, {"de", "de_DE"}, {"de_DE.ISO8859-1", "de_DE"}, {"C", "C"}, {"C.UTF-8", "C"},
        {"ja", "ja_JP"}, {"Ja", "Ja_JP"}, {"pt", "pt_BR"}, {"xx", "xx"}, {"fr_CA", "fr_CA"},
    };
    for (auto& c : cases) {
        char out[HELP_LOCALE_LEN];
        DUnxHelp::mapLocale(c[0], out, sizeof out);
        EXPECT_STREQ(out, c[1]) << (c[0] ? c[0] : "(unset)");
    }
    char out[8];
    DUnxHelp::mapLocale("abcdefghijklmnop", out, sizeof out);
    EXPECT_STREQ(out, "abcdefg") << "a long value is cut to the field";
}

TEST(HelpKeys, KeyLinesGiveIndexEntriesAndOthersArePassedOver)
{
    TempDir dir;
    zqtWriteFile(dir.file("k.key"), "1:RES30011:1: Getting Started\n"
                                    "not a key line\n"
                                    "12:RES24103:3: Deep topic\r\n"
                                    "7:RES5:2:\n"
                                    "9:XYZ1:1: wrong letters\n"
                                    "30:RES24100:2: Second level\n");
    FILE* f = std::fopen(dir.file("k.key").c_str(), "r");
    ASSERT_TRUE(f);
    std::vector<HelpKey> keys = helpReadKeys(f);
    std::fclose(f);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].entry, "Getting Started");
    EXPECT_EQ(keys[1].entry, "        Deep topic") << "level 3: eight blanks, no line end";
    EXPECT_EQ(keys[1].line, 12u);
    EXPECT_EQ(keys[2].entry, "    ");
    EXPECT_EQ(keys[3].section, 24100u);
    EXPECT_EQ(helpFindSection(keys, 24103), 1);
    EXPECT_EQ(helpFindSection(keys, 99), -1);
}

// The help files the build makes: every key line parses, each topic begins
// at its title in the text, and sections are not given twice.
TEST(HelpFiles, KeysPointAtTheirTopicsInTheText)
{
    std::string keyText = zqtReadFile(std::string(ZQ_HELP_DIR) + "/zqvhelp.key");
    std::vector<std::string> text;
    std::istringstream t(zqtReadFile(std::string(ZQ_HELP_DIR) + "/zqvhelp.text"));
    for (std::string l; std::getline(t, l);) text.push_back(l);
    FILE* f = std::fopen((std::string(ZQ_HELP_DIR) + "/zqvhelp.key").c_str(), "r");
    ASSERT_TRUE(f);
    std::vector<HelpKey> keys = helpReadKeys(f);
    std::fclose(f);
    size_t lines = 0;
    for (char c : keyText) lines += c == '\n';
    EXPECT_EQ(keys.size(), lines) << "no line of the key file is passed over";
    std::set<unsigned> seen;
    for (const HelpKey& k : keys) {
        EXPECT_TRUE(seen.insert(k.section).second) << k.section;
        ASSERT_LE(k.line, text.size());
        std::string title = k.entry.substr(k.entry.find_first_not_of(' '));
        EXPECT_EQ(text[k.line - 1], title) << k.section;
    }
    for (unsigned needed : {30011u, 30000u, 30006u, 2000u, 2100u, 2200u, 2800u, 3700u, 3900u, 1033u, 30503u})
        EXPECT_TRUE(seen.count(needed)) << needed;
}

}   // namespace

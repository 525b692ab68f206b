// The icon set built into the program: every name and size the client asks
// for, drawn in the palette's indices, and the same bytes as the library
// file the tool wrote.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/icon.h"
#include "tests/gui/support/tempcwd.h"

#include <map>
#include <string>
#include <unistd.h>

extern "C" {
// Declared without a length, so sizeof cannot be used on it; icon_memory_size gives the number of
// bytes, the added zero included.
extern const unsigned char icon_memory_datei[];
extern const unsigned long icon_memory_size;
}

namespace {

// Maps each name to its width and height. The map is filled on the first call and the same one is
// returned afterwards, so references into it stay valid.
const std::map<std::string, std::pair<int, int>>& expectedIcons()
{
    static std::map<std::string, std::pair<int, int>> all;
    if (!all.empty()) return all;
    const char* bySize[][2] = {
        {"12", "selecta selectp selectf selectn inact12 descrip drive file machine network qivfold1 qivfold2"},
        {"24", "tbinfo tbmagnif tbsel tbdesel tbactiv tbinact activ24 point24 option24 inact24 rest24 arch24 adel24 "
               "bkup24 est24 ret24 filton24 fltoff24"},
        {"32", "password passold option32 filedel rdest uview32 plcyinf info32 search alist coninfo prompt rrest "
               "descrp32 drive32 file32 machin32 netwrk32 fexist qivfld32 lightneu lightrcv lightsnd point32"},
        {"40", "bkup bkupp bkupx rest restp restx arch archp archx ret retp retx start startp archive backup retriev "
               "restore startup archivex backupx retrievx restorex startupx"},
        {"48", "bkarch"},
    };
    for (auto& row : bySize) {
        int side = std::stoi(row[0]);
        std::string names = row[1];
        // Splits the row at single blanks. For the last name find returns npos, so e becomes the
        // string's size and p = e + 1 ends the loop.
        for (size_t p = 0; p < names.size();) {
            size_t e = names.find(' ', p);
            if (e == std::string::npos) e = names.size();
            all[names.substr(p, e - p)] = {side, side};
            p = e + 1;
        }
    }
    // The one icon that is not square, so it cannot go into the table by side length.
    all["qivsplsh"] = {412, 90};
    return all;
}

}  // namespace

TEST(IconSet, EveryIconAtItsSize)
{
    // A name entered twice would collapse into one map entry, so this count also guards the table
    // above.
    ASSERT_EQ(expectedIcons().size(), 80u);
    for (const auto& [name, size] : expectedIcons()) {
        Icon icon(name.c_str(), 0);
        EXPECT_EQ(icon.kind, ICON_KIND_INDEX) << name;
        EXPECT_EQ(icon.width, size.first) << name;
        EXPECT_EQ(icon.height, size.second) << name;
        int background = 0, drawn = 0;
        for (int y = 0; y < icon.height; ++y)
            for (int x = 0; x < icon.width; ++x) {
                uint32_t v = icon.GetIconPoint(x, y);
                // Index 19 is the highest the set may use.
                ASSERT_LE(v, 19u) << name;
                ASSERT_NE(v, 1u) << name;   // the dialog foreground is never drawn with
                (v == 0 ? background : drawn) += 1;
            }
        // For a 12 by 12 icon the limit is 144 / 10 = 14, so at least 15 pixels must differ from
        // index 0.
        EXPECT_GT(drawn, icon.width * icon.height / 10) << name << ": hardly anything drawn";
    }
    // The loop above shows that each expected icon exists; this search goes the other way and
    // finds built-in records that nobody expects.
    IconLibrary* h = IconLibrary::IconLibSearchOpen(0);
    ASSERT_NE(h, nullptr);
    char name[ICON_NAME_MAX];
    int type, size, count = 0;
    while (IconLibrary::IconLibSearchNext(h, name, sizeof name, &type, &size)) {
        EXPECT_EQ(expectedIcons().count(name), 1u) << name;
        EXPECT_EQ(type, ICON_TYPE_INDEX);
        ++count;
    }
    IconLibrary::IconLibSearchClose(h);
    EXPECT_EQ(count, 80);
}

TEST(IconSet, BuiltInBytesAreTheLibraryFileAndAZero)
{
    std::string file = zqtReadFile(ZQ_ICON_LIBRARY);
    // An empty library is exactly 12 bytes, so this makes sure that there are records to compare.
    ASSERT_GT(file.size(), 12u);
    ASSERT_EQ(icon_memory_size, file.size() + 1);
    EXPECT_EQ(std::string((const char*)icon_memory_datei, icon_memory_size), file + '\0');
}

// Reads come from the built-in copy unless the file is asked for.
TEST(IconSet, BuiltInCopyIsPreferredOverTheFile)
{
    TempCwd cwd;
    Icon fromMemory("bkup", 0);
    EXPECT_EQ(fromMemory.width, 40);
    Icon fromFile("bkup", 1);
    EXPECT_EQ(fromFile.width, 0);   // no icons.ncc here
    // Now a valid but empty icons.ncc exists. "bkup" is still found, so the mere presence of a
    // file does not turn the lookup away from memory.
    ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
    Icon stillMemory("bkup", 0);
    EXPECT_EQ(stillMemory.width, 40);
}

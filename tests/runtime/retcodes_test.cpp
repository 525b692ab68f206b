// The one return-code table: each value under one name, each name once, and
// no module keeping codes of its own beside it.
#include "runtime/retcodes.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Code {
    std::string name;
    long        value;
    int         line;
};

// The entries "NAME = value," of the header's table, in order.
std::vector<Code> tableOf(const std::string& text)
{
    std::vector<Code> codes;
    static const std::regex entry(R"(^\s*(RC_[A-Z0-9_]+)\s*=\s*(-?[0-9]+)\s*,)");
    std::istringstream in(text);
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
        std::smatch m;
        if (std::regex_search(line, m, entry)) codes.push_back({m[1], std::stol(m[2]), no});
    }
    return codes;
}

// Lines that give a value or a name a second time.
std::string repeats(const std::vector<Code>& codes)
{
    std::map<long, const Code*> byValue;
    std::map<std::string, const Code*> byName;
    std::string out;
    for (const Code& c : codes) {
        auto [v, newValue] = byValue.emplace(c.value, &c);
        if (!newValue)
            out += "line " + std::to_string(c.line) + ": " + c.name + " repeats " + std::to_string(c.value) +
                   " of " + v->second->name + "\n";
        auto [n, newName] = byName.emplace(c.name, &c);
        if (!newName) out += "line " + std::to_string(c.line) + ": " + c.name + " is named twice\n";
    }
    return out;
}

TEST(ReturnCodes, TheCheckFindsARepeatedValueAndARepeatedName)
{
    auto codes = tableOf("enum : int {\n    RC_OK = 0,\n    RC_A = 144,   // one\n"
                         "    RC_B = 144,\n    RC_A = 7,\n    RC_C = -58,\n};\n");
    ASSERT_EQ(codes.size(), 5u);
    EXPECT_EQ(codes[4].value, -58);
    EXPECT_EQ(repeats(codes), "line 4: RC_B repeats 144 of RC_A\nline 5: RC_A is named twice\n");
}

TEST(ReturnCodes, EachValueHasOneNameAndEachNameOneValue)
{
    auto codes = tableOf(zqtReadFile(std::string(ZQ_SOURCE_DIR) + "/runtime/retcodes.h"));
    ASSERT_GT(codes.size(), 100u);
    EXPECT_EQ(repeats(codes), "");
    // The parsed table is the one the compiler sees.
    EXPECT_EQ(codes.front().name, "RC_OK");
    EXPECT_EQ(RC_REQUEST_REFUSED, 113);
    EXPECT_EQ(RC_SKIP_DELETE_OR_ENV_UNSET, 144);
}

// A module's own return codes: a name with "_RC_" in it (a message's name
// aside), or an RC_ name outside the table given a value the table holds
// (small values below 100, the sizes and flags of the restore core's "rc"
// prefix, are left alone).
TEST(ReturnCodes, ModulesUseTheSharedNames)
{
    std::map<long, std::string> table;
    for (const Code& c : tableOf(zqtReadFile(std::string(ZQ_SOURCE_DIR) + "/runtime/retcodes.h")))
        table[c.value] = c.name;
    static const std::regex def(R"(\b([A-Z0-9]*_?RC_[A-Z0-9_]+)\s*=\s*(-?[0-9]+)\b)");
    std::string found;
    for (const std::string& rel : zqtCodeFiles()) {
        if (rel == "runtime/retcodes.h") continue;
        std::string text = zqtReadFile(std::string(ZQ_SOURCE_DIR) + "/" + rel);
        for (std::sregex_iterator m(text.begin(), text.end(), def), end; m != end; ++m) {
            std::string name = (*m)[1];
            long value = std::stol((*m)[2]);
            bool moduleCode = name.find("_RC_") != std::string::npos && name.rfind("MSG_", 0) != 0;
            bool shared = table.count(value) && (value >= 100 || value < 0);
            if (moduleCode || (shared && name.rfind("RC_", 0) == 0))
                found += rel + ": " + name + " = " + std::to_string(value) +
                         (table.count(value) ? " (" + table[value] + ")" : "") + "\n";
        }
    }
    EXPECT_EQ(found, "");
}

}   // namespace

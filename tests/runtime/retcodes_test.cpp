// The one return-code table: each value under one name, each name once, and
// no module keeping codes of its own beside it.
#include "runtime/retcodes.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Code {
    std::string name;
    long        value;
    int         line;
};

bool nameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool wordChar(char c) { return nameChar(c) || (c >= 'a' && c <= 'z'); }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// "NAME = value" at text[at] (blanks around the sign, the value a whole
// word): its name, value and end.
bool assignmentAt(const std::string& t, size_t at, std::string* name, long* value, size_t* end)
{
    size_t i = at;
    while (i < t.size() && nameChar(t[i])) ++i;
    if (i == at) return false;
    *name = t.substr(at, i - at);
    while (i < t.size() && blank(t[i])) ++i;
    if (i >= t.size() || t[i] != '=') return false;
    for (++i; i < t.size() && blank(t[i]);) ++i;
    size_t number = i;
    if (i < t.size() && t[i] == '-') ++i;
    size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == digits || (i < t.size() && wordChar(t[i]))) return false;
    *value = std::stol(t.substr(number, i - number));
    *end = i;
    return true;
}

// The entries "RC_NAME = value," of the header's table, in order.
std::vector<Code> tableOf(const std::string& text)
{
    std::vector<Code> codes;
    std::istringstream in(text);
    std::string line, name;
    for (int no = 1; std::getline(in, line); ++no) {
        size_t at = line.find_first_not_of(" \t"), end = 0;
        long value = 0;
        if (at == std::string::npos || line.compare(at, 3, "RC_") != 0) continue;
        if (!assignmentAt(line, at, &name, &value, &end)) continue;
        end = line.find_first_not_of(" \t", end);
        if (end != std::string::npos && line[end] == ',') codes.push_back({name, value, no});
    }
    return codes;
}

// A code's name: "RC_" after at most a word of capitals and digits and one
// underscore, with more after it.
bool codeName(const std::string& name)
{
    size_t k = name.find("RC_");
    if (k == std::string::npos || k + 3 >= name.size()) return false;
    size_t word = name.find('_');
    return word >= k || (word == k - 1);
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
    std::string found;
    for (const std::string& rel : zqtCodeFiles()) {
        if (rel == "runtime/retcodes.h") continue;
        std::string text = zqtReadFile(std::string(ZQ_SOURCE_DIR) + "/" + rel);
        std::string name;
        long value = 0;
        for (size_t at = 0, end = 0; at < text.size(); at = end > at ? end : at + 1) {
            end = 0;
            if (!nameChar(text[at]) || (at > 0 && wordChar(text[at - 1]))) continue;
            if (!assignmentAt(text, at, &name, &value, &end)) {
                while (at < text.size() && nameChar(text[at])) ++at;   // past the word
                end = at;
                continue;
            }
            if (!codeName(name)) continue;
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

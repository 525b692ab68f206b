// The help key file: one topic a line, "LINE:RESnnnnn:LEVEL: Title".
#pragma once
#include <cstdio>
#include <string>
#include <vector>

constexpr int HELP_KEY_LINE_LEN = 1024;   // lines are read with 1022 characters
constexpr int HELP_INDENT = 4;            // blanks for each level above 1

struct HelpKey {
    unsigned    line;      // line of the text file where the topic begins (first is 1)
    unsigned    section;   // the help section number
    std::string entry;     // the index entry: indented title
};

// The keys of an open key file in file order; lines without the three
// numbers are passed over.
std::vector<HelpKey> helpReadKeys(FILE* file);
// The index of the key of section in keys, or -1.
int helpFindSection(const std::vector<HelpKey>& keys, unsigned section);

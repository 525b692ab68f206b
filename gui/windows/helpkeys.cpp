// Reading the help key file.
#include "gui/windows/helpkeys.h"

#include <cstring>

std::vector<HelpKey> helpReadKeys(FILE* file)
{
    std::vector<HelpKey> keys;
    if (!file) return keys;
    char line[HELP_KEY_LINE_LEN];
    while (std::fgets(line, sizeof line - 1, file)) {
        int number = 0, section = 0, level = 0, title = 0;
        // sscanf does not count %n, so 3 means that all the numbers were read. The title offset
        // stays 0 when the colon after the level is missing, and such a line is skipped too.
        if (std::sscanf(line, "%d:RES%d:%d: %n", &number, &section, &level, &title) < 3 || title == 0) continue;
        if (number < 1 || section < 0) continue;
        char* end = std::strpbrk(line + title, "\r\n");
        if (end) *end = 0;
        // Level 3 gives 8 blanks; level 1 and anything below it give none.
        std::string entry(size_t(level > 1 ? (level - 1) * HELP_INDENT : 0), ' ');
        entry += line + title;
        keys.push_back({unsigned(number), unsigned(section), entry});
    }
    return keys;
}

int helpFindSection(const std::vector<HelpKey>& keys, unsigned section)
{
    for (size_t i = 0; i < keys.size(); i++)
        if (keys[i].section == section) return int(i);
    return -1;
}

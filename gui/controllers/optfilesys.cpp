// The system options file's stanzas: one per server, opened by a
// SERVERNAME line.
#include "gui/controllers/optfile.h"
#include "gui/controllers/optline.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optids.h"
#include "runtime/options/optkeywords.h"

#include <cstring>

namespace {
// Narrows the option editing of the base class to one server's stanza, which runs from its
// SERVERNAME line up to the next such line or the end of the file. locateServer finds the opening
// line, locateOption searches the lines below it, and setOptionString replaces the line found or
// inserts a new one, appending the stanza first if there is none.
constexpr size_t SERVER_NAME_MAX = 255;   // a longer name names no stanza
}

FILE* optionSystemFileClass::openFile(const char* mode)
{
    return openWith(options ? options->optOpenSystemOptionFile : nullptr, mode);
}

bool optionSystemFileClass::isStanzaLine(int index) const
{
    std::string token = oflToken(store.getLine(index), 0);
    return !token.empty() && token[0] != '*' &&
           options->shTab->optSTAbbrev(options->shTab, oflUpper(token).c_str(), OPT_ID_SERVERNAME);
}

int optionSystemFileClass::locateServer(const char* server) const
{
    if (!optObjOk(options) || !server || !*server || std::strlen(server) > SERVER_NAME_MAX) return -1;
    // Names compare without regard to case, and the first stanza with the name wins.
    std::string name = oflUpper(server);
    for (int i = 0; i < store.getNumberOfLines(); i++)
        if (isStanzaLine(i) && oflUpper(oflToken(store.getLine(i), 1)) == name) return i;
    return -1;
}

int optionSystemFileClass::locateOption(const char* server, const char* keyword, zqBool_t* found) const
{
    if (found) *found = 0;
    if (!server || !*server || !keyword || !*keyword) return -1;
    int id = oflOptionId(options, keyword);
    if (found) *found = id >= 0;
    int stanza = id < 0 ? -1 : locateServer(server);
    if (stanza < 0) return -1;
    int end = stanza + 1;
    while (end < store.getNumberOfLines() && !isStanzaLine(end)) end++;
    return lastMatch(id, stanza + 1, end);
}

const char* optionSystemFileClass::getOptionString(const char* server, const char* keyword) const
{
    return store.getLine(locateOption(server, keyword, nullptr));
}

int optionSystemFileClass::setOptionString(const char* server, const char* line)
{
    // locateServer finds no name longer than this, so accepting one would append another stanza on
    // each call.
    if (!server || !*server || std::strlen(server) > SERVER_NAME_MAX) return 0;
    bool cleared;
    if (checkLine(line, &cleared) < 0) return 0;
    int at = locateOption(server, oflToken(line, 0).c_str(), nullptr);
    if (at >= 0) return replaceOptionString(at, line);
    // Tested before a stanza is looked for, so that clearing never creates one.
    if (cleared) return 1;
    int stanza = locateServer(server);
    if (stanza < 0) {
        // The new stanza's line ends in a newline: an empty line follows it.
        store.addLine(("servername " + std::string(server) + "\n").c_str());
        stanza = store.getNumberOfLines() - 1;
    }
    store.insertLine(stanza + 1, line);
    return 1;
}

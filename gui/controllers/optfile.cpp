// Loading, editing and writing the lines of an options file.
#include "gui/controllers/optfile.h"
#include "gui/controllers/optline.h"
#include "jur/psfio.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optids.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optvalidate.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Holds an options file as lines in a text store, edits single option lines and writes the whole
// back. getFile calls the subclass's openFile, which goes through openWith to get the stream and
// the path name, and then loads the lines; the edit methods change the store, and prepareFile and
// commitFile save it. Saving needs the path name that getFile left, because freeResources empties
// it along with the store. Lookups go through lastMatch, so of several lines for one option the
// last is found and edited.
optionFileClass::optionFileClass(optionObject* options) : options(options) {}

optionFileClass::~optionFileClass()
{
    freeResources();
}

void optionFileClass::freeResources()
{
    if (stream) std::fclose(stream);
    stream = nullptr;
    store.deleteAllLines();
    linesRead = 0;
    pathName.clear();
}

FILE* optionFileClass::openWith(FILE* (*open)(optionObject*, char*, const char*), const char* mode)
{
    if (!optObjOk(options) || !open) return nullptr;
    char name[OPT_LONGPATH_LEN] = "";
    stream = open(options, name, mode);
    // A name the open operation filled in is kept even if the open failed; getFile clears it in
    // that case.
    if (name[0]) pathName = name;
    return stream;
}

int optionFileClass::getFile(const char* mode)
{
    if (!options || !mode) return 0;
    freeResources();
    if (!openFile(mode)) {
        freeResources();   // nothing loaded: nothing to write back
        return 0;
    }
    char* line = nullptr;
    size_t size = 0;
    ssize_t n;
    // getline returns -1 both at the end of the file and on an error, so ferror has to tell them
    // apart afterwards.
    while ((n = getline(&line, &size, stream)) >= 0) {
        if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
        store.addLine(line);
        linesRead++;
    }
    bool failed = std::ferror(stream) != 0;
    std::free(line);
    if (failed) {
        // Half a file must not stay loaded, or a later write would replace the whole one with it.
        freeResources();
        return 0;
    }
    return 1;
}

int optionFileClass::setFile()
{
    std::string tmp;
    return prepareFile(&tmp) && commitFile(tmp);
}

int optionFileClass::prepareFile(std::string* tmp)
{
    // The stream getFile left open is closed here, so getFileP gives null from now on.
    if (stream) std::fclose(stream);
    stream = nullptr;
    if (pathName.empty()) return 0;
    return store.prepareSave(pathName.c_str(), tmp) == 0 ? 1 : 0;
}

int optionFileClass::commitFile(const std::string& tmp)
{
    // pathName must still be the one prepareFile used; freeResources between the two calls would
    // empty it.
    return TextStoreClass::commitSave(tmp, pathName.c_str()) == 0 ? 1 : 0;
}

int optionFileClass::getPathFileName(char* buffer, size_t size) const
{
    if (pathName.empty() || !buffer || size == 0) return 0;
    std::snprintf(buffer, size, "%s", pathName.c_str());
    return 1;
}

bool optionFileClass::replaceable() const
{
    if (pathName.empty()) return false;
    size_t slash = pathName.rfind('/');
    // The folder's rights decide, not the file's, because a write creates a new file there and
    // renames it. For "opt.txt" the folder is ".", for "/opt.txt" it is "/".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : pathName.substr(0, slash);
    return psFioAccess(folder.c_str(), W_OK | X_OK) == 0;
}

int optionFileClass::lastMatch(int id, int from, int to) const
{
    int found = -1;
    for (int i = from; i < to; i++) {
        std::string token = oflToken(store.getLine(i), 0);
        // Blank lines and lines that open with an asterisk hold no option.
        if (token.empty() || token[0] == '*') continue;
        if (options->shTab->optSTAbbrev(options->shTab, oflUpper(token).c_str(), id)) found = i;
    }
    return found;
}

int optionFileClass::locateOption(const char* keyword, zqBool_t* found) const
{
    int id = oflOptionId(options, keyword);
    if (found) *found = id >= 0;
    return id < 0 ? -1 : lastMatch(id, 0, store.getNumberOfLines());
}

const char* optionFileClass::getOptionString(const char* keyword) const
{
    return store.getLine(locateOption(keyword, nullptr));
}

int optionFileClass::replaceOptionString(int index, const char* newLine)
{
    const char* old = store.getLine(index);
    if (!old || !newLine) return 0;
    if (std::strcmp(newLine, OPTF_CLEAR_NODENAME) == 0) {
        store.deleteLine(index);
        return 1;
    }
    std::string indent, comment;
    oflLayout(old, &indent, &comment);
    // The same option text again leaves the line as it is, so that writing
    // a step twice does not move its comment.
    std::string was(old);
    // Compares what lies between indentation and comment: in "  TCPPORT 1500 * note" that is the
    // 12 characters "TCPPORT 1500".
    if (was.compare(indent.size(), was.size() - indent.size() - comment.size(), newLine) == 0) return 1;
    std::string text = indent + newLine;
    if (!comment.empty()) text += " " + comment;
    store.changeLine(index, text.c_str());
    return 1;
}

int optionFileClass::checkLine(const char* line, bool* cleared) const
{
    *cleared = false;
    if (!optObjOk(options) || !line || !*line) return -1;
    // A line break would put a second line into the file.
    if (std::strpbrk(line, "\r\n")) return -1;
    std::string token = oflToken(line, 0);
    if (token.empty() || token[0] == '*') return -1;
    int id = oflOptionId(options, token.c_str());
    if (id < 0) return -1;
    // Matched exactly, trailing blank included, and before the validation. The id is still
    // returned so that the caller can find the line to remove.
    if (std::strcmp(line, OPTF_CLEAR_NODENAME) == 0) {
        *cleared = true;
        return id;
    }
    if (options->optValidateAnyOptionStr(options, line, OPT_CHECK_ONLY, SRC_EDITOR) != 0) return -1;
    return id;
}

int optionFileClass::setOptionString(const char* line)
{
    bool cleared;
    int id = checkLine(line, &cleared);
    if (id < 0) return 0;
    int at = lastMatch(id, 0, store.getNumberOfLines());
    if (at >= 0) return replaceOptionString(at, line);
    // Clearing an option that has no line is already done, so nothing is added and the call
    // succeeds.
    if (!cleared) store.addLine(line);
    return 1;
}

FILE* optionUserFileClass::openFile(const char* mode)
{
    return openWith(options ? options->optOpenUserOptionFile : nullptr, mode);
}

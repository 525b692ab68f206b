// The text store: lines in memory, read in bounded pieces, written beside
// the old file and renamed over it.
#include "gui/controllers/textstore.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

// Holds a text file as a list of strings that are read, altered by index and written back whole.
// Saving has two steps: prepareSave writes a complete temporary file, then commitSave renames it
// over the old one, or dropSave removes it. A failure in either step leaves the old file in place.
// Pointers from getLine go stale once the lines change.
const char* TextStoreClass::getLine(int index) const
{
    if (index < 0 || index >= int(lines.size())) return nullptr;
    return lines[index].c_str();
}

void TextStoreClass::addLine(const char* text)
{
    lines.emplace_back(text ? text : "");
}

void TextStoreClass::insertLine(int index, const char* text)
{
    if (index < 0) return;
    // An index past the end appends: with 3 lines, index 7 becomes 3. A negative one is ignored.
    if (index >= int(lines.size())) index = int(lines.size());
    lines.emplace(lines.begin() + index, text ? text : "");
}

void TextStoreClass::changeLine(int index, const char* text)
{
    if (index >= 0 && index < int(lines.size())) lines[index] = text ? text : "";
}

void TextStoreClass::deleteLine(int index)
{
    if (index >= 0 && index < int(lines.size())) lines.erase(lines.begin() + index);
}

int TextStoreClass::loadFromFile(const char* fileName)
{
    if (!fileName) return 0;
    FILE* f = psOpenRegularStream(fileName, "r", 0, 0);
    if (!f) return 0;
    char piece[TS_PIECE_LEN + 1];
    // Lines are added to those already held. One of TS_PIECE_LEN + 10 characters becomes two
    // entries, the second holding the last 10.
    while (std::fgets(piece, sizeof piece, f)) {
        size_t n = std::strlen(piece);
        while (n > 0 && (piece[n - 1] == '\n' || piece[n - 1] == '\r')) piece[--n] = '\0';
        lines.emplace_back(piece);
    }
    // Must be asked before the stream is closed. The lines read up to an error stay in the store.
    int rc = std::ferror(f) ? -1 : 0;
    std::fclose(f);
    return rc;
}

int TextStoreClass::saveToFile(const char* fileName) const
{
    std::string tmp;
    if (prepareSave(fileName, &tmp) != 0) return -1;
    return commitSave(tmp, fileName);
}

int TextStoreClass::prepareSave(const char* fileName, std::string* tmpName) const
{
    if (!fileName || !*fileName || !tmpName) return -1;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";

    // The new file keeps the old one's permissions and, where the writer
    // may give it, its owner; a first file is the user's alone.
    mode_t mode = 0600;
    struct stat st;
    bool existed = psStatPath(fileName, 1, &st) == 0 && S_ISREG(st.st_mode);
    if (existed) mode = st.st_mode & 07777;
    // The temporary name extends the target's, which keeps both in one directory, so the rename
    // does not have to cross file systems.
    std::string tmp = fileName;
    tmp += ".XXXXXX";
    int fd = psOpenTemp(tmp.data(), mode);
    if (fd < 0) {
        TRACE(TR_GENERAL, "TextStoreClass::saveToFile(%s): no temporary file, errno = %d\n", fileName, errno);
        return -1;
    }
    if (existed) psFioFchown(fd, st.st_uid, st.st_gid);   // refused to others than root: the file is the writer's
    int rc = psWriteAll(fd, text.data(), text.size()) == ssize_t(text.size()) ? 0 : -1;
    // The data is flushed before commitSave can rename the file, so that the final name does not
    // come to stand for unwritten contents.
    if (rc == 0 && psFioFsync(fd) != 0) rc = -1;
    // Closed after a failed write too, and an error reported only at the close also fails the
    // save.
    if (psFioClose(fd) != 0) rc = -1;
    if (rc != 0) {
        TRACE(TR_GENERAL, "TextStoreClass::saveToFile(%s): not written, errno = %d\n", fileName, errno);
        psFioUnlink(tmp.c_str());
        return -1;
    }
    *tmpName = tmp;
    return 0;
}

int TextStoreClass::commitSave(const std::string& tmp, const char* fileName)
{
    if (psFioRename(tmp.c_str(), fileName) == 0) return 0;
    TRACE(TR_GENERAL, "TextStoreClass::saveToFile(%s): not put in place, errno = %d\n", fileName, errno);
    psFioUnlink(tmp.c_str());
    return -1;
}

void TextStoreClass::dropSave(const std::string& tmp)
{
    // An empty name means that no file was prepared, as prepareSave sets the name only on success.
    if (!tmp.empty()) psFioUnlink(tmp.c_str());
}

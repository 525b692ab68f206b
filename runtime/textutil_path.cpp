// strCheckRoot, strCompressPathName and strStripTrailingSpaces.
#include "runtime/textutil_path.h"
#include "runtime/nlsinfo.h"

#include <cstring>

// Shortens and trims texts for display, working in the caller's buffer except in strCheckRoot,
// which hands back either its argument or a constant empty text.
const char* strCheckRoot(const char* path, const char* fsName)
{
    if ((fsName == nullptr || fsName[0] == '\0' || fsName[0] == '/') &&
        path != nullptr && strcmp(path, "/") == 0)
        return "";
    return path;
}

char* strCompressPathName(char* path, size_t maxLen)
{
    static const char kEllipsis[] = "...";
    size_t len = strlen(path);
    if (len <= maxLen || len < 2)
        return path;
    const char* first = strchr(path + 1, '/');
    if (first == nullptr)
        return path;
    size_t f = (size_t)(first - path);
    size_t cut = 0;
    for (size_t k = f + 1; k < len; k++) {
        if (path[k] != '/')
            continue;
        cut = k;                            // the last one, when none fits
        // The tail from this slash, the first directory and the four characters "/..." must fit.
        // For "/home/user/docs/file.txt" and maxLen 18, the second slash needs 14+5+4=23, the
        // third 9+5+4=18, giving "/home/.../file.txt".
        if ((len - k) + f + 4 <= maxLen)
            break;
    }
    if (cut <= f)
        return path;
    size_t tail = len - cut;
    if (f + 1 + 3 + tail >= len)            // would not shorten it
        return path;
    // The two ranges can overlap, and the extra byte takes the zero byte along.
    memmove(path + f + 4, path + cut, tail + 1);
    memcpy(path + f + 1, kEllipsis, 3);
    return path;
}

char* strStripTrailingSpaces(char* text)
{
    if (text == nullptr || *text == '\0')
        return text;
    char* lastKept = text;                  // white space only keeps the first
    for (char* p = text; *p; p = nls.CharAdv(p))
        if (!nls.IsSpace(p))
            lastKept = p;
    // Cuts behind the whole character, which may be several bytes long.
    lastKept[nls.CharSize(lastKept)] = '\0';
    return text;
}

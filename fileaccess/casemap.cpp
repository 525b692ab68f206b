// Case maps: a name upper-cased for a case-insensitive server, with the
// bits that give it its case back.
#include "fileaccess/opparse.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"

#include <cctype>
#include <cstring>

namespace {
// How the map is to be read, kept in the two low bits of its first byte.
enum : unsigned char { MAP_UPPER = 0, MAP_BITS = 1, MAP_LOWER = 2 };
constexpr int FIRST_BIT = 2;   // letter bits begin at bit 2 of the first byte

// A two-byte character cut off by the end of the string counts as one byte, so the loops never
// step over the terminator.
int charSize(const char* p) { return nls.CharSize(p) == 2 && p[1] ? 2 : 1; }
bool isLetter(unsigned char c) { return isalpha(c) != 0; }
}   // namespace

int UpperCase(char* name, unsigned char* map, size_t mapSize, size_t* mapLength)
{
    if (!name || !map || mapSize == 0) return RC_INVALID_KEYWORD;
    memset(map, 0, mapSize);
    size_t bit = FIRST_BIT, letters = 0, lower = 0;
    for (char* p = name; *p;) {
        int n = charSize(p);
        unsigned char c = (unsigned char)*p;
        if (n == 1 && isLetter(c)) {
            if (islower(c)) {
                *p = (char)toupper(c);
                lower++;
                // Letters beyond the map's capacity lose their bit.
                if (bit / 8 < mapSize) map[bit / 8] |= (unsigned char)(1u << (bit % 8));
            }
            letters++;
            bit++;
        }
        p += n;
    }
    if (letters && lower == letters) {
        map[0] = MAP_LOWER;
        *mapLength = 1;
    } else if (letters && lower == 0) {
        map[0] = MAP_UPPER;
        *mapLength = 1;
    } else {
        // Mixed case, or no letters at all. "aBc" sets bits 2 and 4 (20), and the mode makes it
        // 21; bit ends at 5, so one byte is used.
        map[0] = (unsigned char)((map[0] & ~3u) | MAP_BITS);
        size_t used = (bit + 7) / 8;
        *mapLength = used < mapSize ? used : mapSize;
        if (*mapLength == 0) *mapLength = 1;
    }
    return RC_OK;
}

// Undoes UpperCase. Both must count the same characters as letters, or the bits would apply to the
// wrong ones.
int MixCase(char* name, const unsigned char* map)
{
    if (!name || !map) return RC_INVALID_KEYWORD;
    int mode = map[0] & 3;
    if (mode == MAP_UPPER) return RC_OK;
    size_t bit = FIRST_BIT;
    for (char* p = name; *p;) {
        int n = charSize(p);
        unsigned char c = (unsigned char)*p;
        if (n == 1 && isLetter(c)) {
            // All-lower maps are one byte long, so the mode is tested before any letter bit is
            // read.
            if (mode == MAP_LOWER || (map[bit / 8] & (1u << (bit % 8)))) *p = (char)tolower(c);
            bit++;
        } else if (mode == MAP_LOWER) {
            *p = (char)tolower(c);
        }
        p += n;
    }
    return RC_OK;
}

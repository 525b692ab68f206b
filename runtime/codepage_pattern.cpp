// EncodePattern, SelectiveEncodePattern and the server-pattern matcher Match.
#include "runtime/codepage_pattern.h"
#include "runtime/codepage.h"
#include "runtime/nlsinfo.h"

void EncodePattern(char* buffer, size_t length)
{
    size_t i = 0;
    while (i < length) {
        int size = nls.CharSize(buffer + i);
        if (size == 1) {
            if (buffer[i] == '*')
                buffer[i] = (char)SRV_MATCH_ALL;
            else if (buffer[i] == '?')
                buffer[i] = (char)SRV_MATCH_ONE;
        }
        i += size > 0 ? size : 1;
    }
}

void SelectiveEncodePattern(char* buffer, size_t length)
{
    if (length >= 1 && buffer[length - 1] == '*' &&
        (length == 1 || buffer[length - 2] == '/'))
        buffer[length - 1] = (char)SRV_MATCH_ALL;
}

static int charSize(const char* p, int left)
{
    int size = nls.CharSize(p);
    return size < 1 ? 1 : (size > left ? left : size);
}

// Greedy scan with one resume point: after a mismatch the last 0x18 takes one
// more name character and the rest of the pattern is tried again from there.
// Any later 0x18 subsumes an earlier one, so this finds a match exactly when
// the recursive definition does, without its exponential cost.
int Match(const char* name, int n, const char* pattern, int m)
{
    if (m < 1)
        return n == 0;
    int ni = 0, pi = 0;
    int starPi = -1, starNi = 0;
    while (ni < n) {
        if (pi < m && (unsigned char)pattern[pi] == SRV_MATCH_ALL) {
            while (pi < m && (unsigned char)pattern[pi] == SRV_MATCH_ALL)
                pi++;
            if (pi == m)
                return 1;
            starPi = pi;
            starNi = ni;
            continue;
        }
        int size = charSize(name + ni, n - ni);
        if (pi < m) {
            unsigned char pc = (unsigned char)pattern[pi];
            int psize = pc == SRV_MATCH_ONE ? 1 : charSize(pattern + pi, m - pi);
            if (pc == SRV_MATCH_ONE ||
                (psize == size && nls.StrNCmp(pattern + pi, name + ni, size) == 0)) {
                pi += psize;
                ni += size;
                continue;
            }
        }
        if (starPi < 0)
            return 0;
        starNi += charSize(name + starNi, n - starNi);
        ni = starNi;
        pi = starPi;
    }
    while (pi < m && (unsigned char)pattern[pi] == SRV_MATCH_ALL)
        pi++;
    return pi == m;
}

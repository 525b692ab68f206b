/*
 * Scans and rewrites command lines held in the caller's buffers. A quoted string runs to the next
 * quote of the same kind, and the other kind inside it is plain text. The redirection search, the
 * %n substitution and the rebuilding all fetch tokens by number from one tokenizer, which rescans
 * the text from its start on each call and keeps no state. Functions that build text check the
 * room before each copy.
 */
#include "admin/admparse.h"

#include <cctype>
#include <cstdio>
#include <cstring>

static bool admIsQuote(char c) { return c == '\'' || c == '"'; }

int admParseString(char* dst, const char* src, bool inMacro)
{
    char quote = 0;
    bool comment = false;
    size_t o = 0;
    for (const char* p = src; *p; ++p) {
        if (comment) {
            if (p[0] == '*' && p[1] == '/') {
                comment = false;
                ++p;
            }
            continue;
        }
        // Quotes are tested before comments, so a comment opener inside a quoted string is copied
        // as text.
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (admIsQuote(*p)) {
            quote = *p;
        } else if (inMacro && p[0] == '/' && p[1] == '*') {
            comment = true;
            ++p;
            continue;
        }
        dst[o++] = *p;
    }
    dst[o] = '\0';
    if (quote) return -1;
    if (comment) return -2;
    return (int)o;
}

void admUpperCase(char* text)
{
    char quote = 0;
    for (char* p = text; *p; ++p) {
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (admIsQuote(*p)) {
            quote = *p;
        } else {
            *p = (char)toupper((unsigned char)*p);
        }
    }
}

static bool admTokenChar(unsigned char c) { return c > ' ' && c != 0x7F && !admIsQuote((char)c); }

// A token is either a quoted string with its quotes or a run of other visible characters. A quote
// also ends a run, so a"b c"d is three tokens. A token too long for out is cut to size - 1
// characters.
char* admGetAToken(char* out, const char* text, int n, size_t size)
{
    if (size == 0) return out;
    out[0] = '\0';
    const char* p = text;
    for (int k = 1;; ++k) {
        while (*p == ' ') ++p;
        if (!*p) return out;
        const char* start = p;
        bool open = false;
        if (admIsQuote(*p)) {
            const char* close = strchr(p + 1, *p);
            if (close) p = close + 1;
            else {
                p += strlen(p);
                open = true;
            }
        } else if (admTokenChar((unsigned char)*p)) {
            while (*p && admTokenChar((unsigned char)*p)) ++p;
        } else {
            ++p;   // a control character stands for nothing
            // Undoes the loop's increment, so a control character separates tokens without
            // counting as one.
            --k;
            continue;
        }
        if (k == n) {
            // A string without its closing quote is returned as empty, just like a missing token.
            if (open) return out;
            size_t len = (size_t)(p - start);
            if (len > size - 1) len = size - 1;
            memcpy(out, start, len);
            out[len] = '\0';
            return out;
        }
    }
}

// Stops at the first blank from the end, so blanks before the newline stay.
void admTrimControl(char* line)
{
    size_t n = strlen(line);
    while (n > 0 && (unsigned char)line[n - 1] < ' ') line[--n] = '\0';
}

bool admCutContinuation(char* line)
{
    size_t n = strlen(line);
    while (n > 0 && line[n - 1] == ' ') --n;
    if (n == 0 || (line[n - 1] != '-' && line[n - 1] != '\\')) return false;
    line[n - 1] = '\0';
    return true;
}

int admJoinLine(char* cmd, size_t cap, const char* line)
{
    size_t have = strlen(cmd);
    const char* lead = line;
    while (*lead == ' ') ++lead;
    size_t end = have;
    while (end > 0 && cmd[end - 1] == ' ') --end;
    const char* piece = line;
    // The command set 'ab' and the line 'cd' join to set 'abcd', with the blanks around the two
    // quotes dropped. Any other line is appended as it stands, with no blank put in between.
    if (admIsQuote(*lead) && end > 0 && cmd[end - 1] == *lead) {
        // The quoted string goes on: drop the closing and the opening quote.
        have = end - 1;
        piece = lead + 1;
    }
    size_t add = strlen(piece);
    // Checked before the copy, so a refused line leaves the command unchanged.
    if (have + add >= (size_t)ADM_CMD_MAX || have + add + 1 > cap) return -1;
    memcpy(cmd + have, piece, add + 1);
    return 0;
}

int admFindRedirection(const char* cmd, char* file, size_t size)
{
    char tok[ADM_TOKEN_MAX + 1];
    // Starts at the second token, so a ">" in first place is no redirection. A quoted ">" keeps
    // its quotes as a token and does not match either.
    for (int n = 2;; ++n) {
        admGetAToken(tok, cmd, n, sizeof tok);
        if (!tok[0]) return 0;
        int kind = strcmp(tok, ">") == 0 ? 1 : strcmp(tok, ">>") == 0 ? 2 : 0;
        if (!kind) continue;
        admGetAToken(tok, cmd, n + 1, sizeof tok);
        if (!tok[0]) return -1;
        snprintf(file, size, "%.*s", ADM_FILENAME_MAX, tok);
        return kind;
    }
}

void admCutRedirection(char* cmd)
{
    long len = (long)strlen(cmd);
    // Runs from the end to the start, so of several redirections the leftmost one makes the final
    // cut. Only a ">" followed by a blank or a quote is looked at: "q f > out" becomes "q f".
    for (long i = len - 1; i >= 0; --i) {
        if (cmd[i] != '>' || i + 1 >= len || !(cmd[i + 1] == ' ' || admIsQuote(cmd[i + 1]))) continue;
        long j = i;
        if (j > 0 && cmd[j - 1] == '>') --j;   // ">>" is one redirection
        if (j > 0 && cmd[j - 1] == ' ') {
            cmd[j - 1] = '\0';
            len = j - 1;
        } else if (j > 0 && cmd[j - 1] == '\\') {
            cmd[j - 1] = ' ';
        }
        i = j;
    }
}

int admSubstitute(char* out, size_t size, const char* text, const char* macroLine)
{
    size_t limit = size < (size_t)ADM_CMD_MAX ? size : (size_t)ADM_CMD_MAX;
    size_t o = 0;
    char quote = 0;
    char tok[ADM_TOKEN_MAX + 1];
    for (const char* p = text; *p;) {
        const char* piece = p;
        size_t len = 1;
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (admIsQuote(*p)) {
            quote = *p;
        } else if (*p == '%' && isdigit((unsigned char)p[1])) {
            int n = 0;
            const char* q = p + 1;
            while (isdigit((unsigned char)*q)) {
                // The cap keeps a long digit string from overflowing; the remaining digits are
                // still skipped.
                if (n < 100000) n = n * 10 + (*q - '0');
                ++q;
            }
            // With the line "macro f a b", %1 is token 3, a, and %0 is token 2, f. All digits
            // count, so %12 is one number. A missing token puts in nothing.
            admGetAToken(tok, macroLine, n + 2, sizeof tok);
            piece = tok;
            len = strlen(tok);
            // Goes on after the digits without scanning the inserted token, so quotes or percent
            // signs in it have no effect here.
            p = q;
            if (o + len >= limit) return -1;
            memcpy(out + o, piece, len);
            o += len;
            continue;
        }
        if (o + len >= limit) return -1;
        out[o++] = *piece;
        ++p;
    }
    out[o] = '\0';
    return 0;
}

int admRebuildTokens(char* out, size_t size, const char* text)
{
    char tok[ADM_TOKEN_MAX + 1];
    size_t o = 0;
    bool blank = false;
    for (int n = 1;; ++n) {
        admGetAToken(tok, text, n, sizeof tok);
        if (!tok[0]) break;
        size_t len = strlen(tok);
        if (o + (blank ? 1 : 0) + len + 1 > size) return -1;
        if (blank) out[o++] = ' ';
        memcpy(out + o, tok, len);
        o += len;
        // The tokenizer splits name="x y" after the equals sign; leaving out the blank there puts
        // it together again.
        blank = tok[len - 1] != '=';
    }
    if (size) out[o] = '\0';
    return 0;
}

bool admMatchKeyword(const char* word, const char* keyword, int minLen, int maxValue, char* value,
                     size_t valueSize)
{
    char part[ADM_TOKEN_MAX + 1];
    const char* eq = strchr(word, '=');
    size_t klen = eq ? (size_t)(eq - word) : strlen(word);
    if (klen >= sizeof part) return false;
    memcpy(part, word, klen);
    part[klen] = '\0';
    // Only the copy before "=" is upper-cased, so the value keeps its case and the keyword itself
    // must be given in capitals.
    admUpperCase(part);
    // For COMMA with a minimum of 3, "com" matches, but "co" and "commas" do not.
    if ((int)klen < minLen || klen > strlen(keyword) || strncmp(part, keyword, klen) != 0) return false;
    if (maxValue == 0) return eq == nullptr;
    if (!eq) return false;
    size_t vlen = strlen(eq + 1);
    if (vlen == 0 || (int)vlen > maxValue) return false;
    if (value) snprintf(value, valueSize, "%s", eq + 1);
    return true;
}

bool admMatchVerb(const char* word, const char* keyword, int minLen)
{
    size_t n = strlen(word);
    if ((int)n < minLen || n > strlen(keyword)) return false;
    for (size_t i = 0; i < n; ++i)
        if (toupper((unsigned char)word[i]) != toupper((unsigned char)keyword[i])) return false;
    return true;
}

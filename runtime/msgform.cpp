// Conversions of message texts, the signature of a plain printf body and
// the bounded decoder of the ordered-insert layout.
#include "runtime/msgform.h"

#include <cstring>

// Searched with strchr, which also finds the terminating zero, so a zero byte has to be ruled out
// separately.
static const char convLetters[] = "cdeEfgGiopsuxX";

const char* nlFormErrorText(int error)
{
    switch (error) {
    case NL_FORM_OK:         return "no error";
    case NL_FORM_BAD_CONV:   return "unsupported or malformed conversion";
    case NL_FORM_POSITIONAL: return "positional conversion where the form does not allow it";
    case NL_FORM_TOO_MANY:   return "too many arguments or inserts";
    case NL_FORM_LAYOUT:     return "ordered-insert layout is inconsistent";
    default:                 return "unknown error";
    }
}

// Takes a plain char: the library's isdigit is undefined for the negative values that bytes above
// 127 can have.
static bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one conversion whose percent sign is at text[at], in printf order: position, flags, width,
// precision, length, letter. It reads nothing at or past end, and *out is written only on success,
// with end one past the letter.
int nlParseConversion(const char* text, size_t end, size_t at, bool allowPositional,
                      NlConversion* out)
{
    NlConversion c{};
    c.start = at;
    size_t i = at + 1;

    // "N$": digits followed by a dollar sign; otherwise the digits are a width.
    size_t j = i;
    // The limit of 1000 keeps num from overflowing on a long run of digits.
    int num = 0;
    while (j < end && isDigit(text[j]) && num < 1000) num = num * 10 + (text[j++] - '0');
    // In "%2$s" the digits are position 2 and parsing goes on behind the dollar sign. In "%08d" no
    // dollar sign follows, so i has not moved and the same digits are read again as flag 0 and
    // width 8.
    if (j < end && j > i && text[j] == '$') {
        if (!allowPositional) return NL_FORM_POSITIONAL;
        if (num < 1) return NL_FORM_BAD_CONV;
        c.position = num;
        i = j + 1;
    }

    while (i < end && strchr("-+ #0'", text[i]) && text[i] != '\0') ++i;

    // A written width or precision: digits, at most NL_MAX_FIELD_WIDTH.
    auto field = [&]() {
        long v = 0;
        while (i < end && isDigit(text[i])) {
            // Once v is over the limit it stops growing, so it cannot overflow, while the
            // remaining digits are still skipped. No digits at all give 0 and are accepted, as in
            // "%.f".
            if (v <= NL_MAX_FIELD_WIDTH) v = v * 10 + (text[i] - '0');
            ++i;
        }
        return v <= NL_MAX_FIELD_WIDTH;
    };
    if (i < end && text[i] == '*') { ++c.stars; ++i; }
    else if (!field()) return NL_FORM_BAD_CONV;

    if (i < end && text[i] == '.') {
        ++i;
        if (i < end && text[i] == '*') { ++c.stars; ++i; }
        else if (!field()) return NL_FORM_BAD_CONV;
    }
    // A star may not name its own position ("*N$"): the digits would read as a letter.

    if (i < end) {
        switch (text[i]) {
        case 'h':
            ++i;
            // The two-letter lengths are folded into one character: H for "hh", q for "ll".
            if (i < end && text[i] == 'h') { c.length = 'H'; ++i; } else c.length = 'h';
            break;
        case 'l':
            ++i;
            if (i < end && text[i] == 'l') { c.length = 'q'; ++i; } else c.length = 'l';
            break;
        case 'z': case 'j': case 't':
            c.length = text[i++];
            break;
        default:
            break;
        }
    }

    if (i >= end || text[i] == '\0' || !strchr(convLetters, text[i])) return NL_FORM_BAD_CONV;
    c.letter = text[i++];
    c.end = i;

    switch (c.letter) {
    case 'c': case 's': case 'p':
        if (c.length) return NL_FORM_BAD_CONV;          // no wide characters
        break;
    case 'e': case 'E': case 'f': case 'g': case 'G':
        if (c.length && c.length != 'l') return NL_FORM_BAD_CONV;   // "%lf" is a double
        break;
    default:
        break;
    }
    *out = c;
    return NL_FORM_OK;
}

char nlConversionClass(const NlConversion& c)
{
    // The class is that of the argument as passed through varargs, where char and short are
    // promoted to int. That is why "%c", "%hd" and "%hhd" count as int.
    switch (c.letter) {
    case 's': return NL_ARG_STRING;
    case 'p': return NL_ARG_POINTER;
    case 'c': return NL_ARG_INT;
    case 'e': case 'E': case 'f': case 'g': case 'G': return NL_ARG_DOUBLE;
    default:
        return (c.length == 'l' || c.length == 'q' || c.length == 'z' ||
                c.length == 'j' || c.length == 't') ? NL_ARG_LONG : NL_ARG_INT;
    }
}

// Lists the arguments a body consumes, one letter each in call order: "%*d of %s" gives int, int,
// string. sig needs room for NL_MAX_SIGNATURE characters and is terminated only on success.
int nlPlainSignature(const char* body, size_t len, char* sig)
{
    size_t n = 0;
    size_t end = strnlen(body, len);
    for (size_t i = 0; i < end; ++i) {
        if (body[i] != '%') continue;
        if (i + 1 < end && body[i + 1] == '%') { ++i; continue; }
        NlConversion c;
        int rc = nlParseConversion(body, end, i, false, &c);
        if (rc != NL_FORM_OK) return rc;
        // Counts the stars and the value before writing either, and keeps one place for the
        // terminator.
        if (n + (size_t)c.stars + 1 >= (size_t)NL_MAX_SIGNATURE) return NL_FORM_TOO_MANY;
        for (int s = 0; s < c.stars; ++s) sig[n++] = NL_ARG_INT;
        sig[n++] = nlConversionClass(c);
        // The loop's own step then lands just behind the conversion.
        i = c.end - 1;
    }
    sig[n] = '\0';
    return NL_FORM_OK;
}

// The one conversion of an insert's own format, checked against its kind.
static int checkInsertFormat(const char* fmt, size_t len, const NlOrderedInsert& ins)
{
    int found = 0;
    for (size_t i = 0; i < len; ++i) {
        if (fmt[i] != '%') continue;
        if (i + 1 < len && fmt[i + 1] == '%') { ++i; continue; }
        NlConversion c;
        if (nlParseConversion(fmt, len, i, false, &c) != NL_FORM_OK) return NL_FORM_LAYOUT;
        if (++found > 1 || c.stars != ins.stars) return NL_FORM_LAYOUT;
        char cls = nlConversionClass(c);
        // No kind stands for a long or a pointer, so "%ld" and "%p" are refused in an insert.
        bool fits = (ins.kind == NL_KIND_STRING && cls == NL_ARG_STRING) ||
                    (ins.kind == NL_KIND_SIGNED && cls == NL_ARG_INT) ||
                    (ins.kind == NL_KIND_UNSIGNED && cls == NL_ARG_INT) ||
                    (ins.kind == NL_KIND_DOUBLE && cls == NL_ARG_DOUBLE);
        if (!fits) return NL_FORM_LAYOUT;
        i = c.end - 1;
    }
    // A format without a conversion fails as well: its argument would be in the signature but be
    // used by nothing.
    return found == 1 ? NL_FORM_OK : NL_FORM_LAYOUT;
}

// A zero-terminated field starting at body[*at], wholly inside len.
static const char* takeString(const char* body, size_t len, size_t* at, size_t* fieldLen)
{
    if (*at >= len) return nullptr;
    const void* z = memchr(body + *at, '\0', len - *at);
    if (!z) return nullptr;
    const char* s = body + *at;
    *fieldLen = (size_t)((const char*)z - s);
    *at += *fieldLen + 1;
    // Points into body, nothing is copied; *at now stands behind the terminator, and an empty
    // field is valid with length 0.
    return s;
}

// Reads a zero byte, the insert count, one order byte per insert, then stars, kind and format of
// each insert, and last the text pieces. The form points into body, which must outlive it; *out is
// left alone on failure.
int nlDecodeOrdered(const char* body, size_t len, NlOrderedForm* out)
{
    NlOrderedForm f{};
    if (len < 2 || body[0] != '\0') return NL_FORM_LAYOUT;
    // Read as signed, so count bytes of 128 and more turn negative and are refused.
    int n = (signed char)body[1];
    if (n < 0 || n > NL_MAX_INSERTS) return NL_FORM_LAYOUT;
    f.count = n;
    size_t at = 2;
    if (at + (size_t)n > len) return NL_FORM_LAYOUT;
    bool used[NL_MAX_INSERTS] = {};
    for (int k = 0; k < n; ++k) {
        uint8_t p = (uint8_t)body[at++];
        // Distinct values below n make the order a permutation: each insert is fed by exactly one
        // argument group. Order bytes 1, 0 mean that the first group belongs to insert 1.
        if (p >= n || used[p]) return NL_FORM_LAYOUT;
        used[p] = true;
        f.order[k] = p;
    }
    for (int p = 0; p < n; ++p) {
        if (at + 2 > len) return NL_FORM_LAYOUT;
        f.insert[p].stars = (uint8_t)body[at++];
        f.insert[p].kind = (uint8_t)body[at++];
        if (f.insert[p].stars > NL_MAX_STARS || f.insert[p].kind > NL_KIND_DOUBLE)
            return NL_FORM_LAYOUT;
        size_t flen;
        f.insert[p].format = takeString(body, len, &at, &flen);
        if (!f.insert[p].format) return NL_FORM_LAYOUT;
        int rc = checkInsertFormat(f.insert[p].format, flen, f.insert[p]);
        if (rc != NL_FORM_OK) return rc;
    }
    // One piece more than inserts, so a form without inserts still has one.
    for (int p = 0; p <= n; ++p) {
        f.piece[p] = takeString(body, len, &at, &f.pieceLen[p]);
        if (!f.piece[p]) return NL_FORM_LAYOUT;
    }
    *out = f;
    return NL_FORM_OK;
}

void nlOrderedSignature(const NlOrderedForm& form, char* sig)
{
    size_t n = 0;
    for (int k = 0; k < form.count; ++k) {
        const NlOrderedInsert& ins = form.insert[form.order[k]];
        // Star arguments come before the value they format, as printf takes them.
        for (int s = 0; s < ins.stars; ++s) sig[n++] = NL_ARG_INT;
        sig[n++] = ins.kind == NL_KIND_STRING ? NL_ARG_STRING
                 : ins.kind == NL_KIND_DOUBLE ? NL_ARG_DOUBLE : NL_ARG_INT;
    }
    sig[n] = '\0';   // at most 15 x 3 letters: within NL_MAX_SIGNATURE
}

int nlBodySignature(const char* body, size_t len, char* sig)
{
    // A leading zero byte marks the ordered layout, since a plain body would end there. A body of
    // length 0 counts as plain and gets an empty signature.
    if (len > 0 && body[0] == '\0') {
        NlOrderedForm f;
        int rc = nlDecodeOrdered(body, len, &f);
        if (rc != NL_FORM_OK) return rc;
        nlOrderedSignature(f, sig);
        return NL_FORM_OK;
    }
    return nlPlainSignature(body, len, sig);
}

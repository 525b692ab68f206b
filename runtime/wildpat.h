// Wildcard patterns of file specifications: the special characters of each
// platform code, the compiler from pattern text to byte code, the
// backtracking matcher, and the display of a compiled pattern as text.
//
// Compiled form (in the caller's buffer): 16-bit minimum name length, 16-bit
// frame count (number of "*" and "..." operations), then the operations,
// ended by MX_OP_END. Lengths are in native byte order: a compiled pattern
// lives only in memory.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int MX_PLATFORM_LOCAL = 12;   // this build's file system: ? * / [ - ] ...

struct mxCharSet {
    char    matchOne;      // single-character wildcard
    char    matchAll;      // multi-character wildcard within one level
    char    dirSep;        // directory separator
    char    dirSep2;       // second separator (drive), or 0
    char    classOpen;
    char    classRange;
    char    classClose;
    char    classEscape;   // escape inside a class
    char    dirWild;       // three in a row match any levels, or 0
    char    netPrefix1;    // the two characters that open a network name
    char    netPrefix2;
    char    reserved;
    int32_t flag;          // 1: "..." on, relative patterns match in any directory
    int32_t platform;
};

// Operation codes of the compiled form.
enum : unsigned char {
    MX_OP_END       = 0x00,   // the name must end here
    MX_OP_LEVELS    = 0x04,   // any run, separators included ("...")
    MX_OP_RUN       = 0x08,   // any run within one level ("*")
    MX_OP_NETPREFIX = 0x10,   // network name prefix ("#"); never compiled here
    MX_OP_ONE       = 0x20,   // any one character but the separator ("?")
    MX_OP_CLASS     = 0x40,   // followed by a 32-byte bitmap
    MX_OP_LITERAL   = 0x80,   // followed by a 16-bit length and the bytes
};

constexpr size_t MX_HEADER_LEN = 4;
constexpr size_t MX_CLASS_LEN  = 32;   // bit n of byte n / 8 for character n
constexpr size_t MX_LIT_HEADER = 3;    // code and 16-bit length

// Fills the set for a platform code; 0, or RC_INVALID_KEYWORD (109) for an
// unknown code, the set unchanged.
int mxSetSpecialChars(int platform, mxCharSet* set);

// Compiles a pattern into out; 0 with *used set to the compiled length, or
// RC_PATTERN_TOO_LONG, RC_PATTERN_SYNTAX, RC_DIRWILD_NO_SEP_AFTER,
// RC_DIRWILD_NO_SEP_BEFORE or RC_PATTERN_DBCS_IN_CLASS (contents of out then
// undefined).
int mxCompile(const char* pattern, unsigned char* out, size_t outSize, size_t* used,
              const mxCharSet* set);

// 1 when the whole name matches the compiled pattern, else 0.
int mxMatch(const unsigned char* compiled, const char* name, const mxCharSet* set);

// The compiled pattern as text in the characters of the platform code; 0,
// RC_PATTERN_TOO_LONG, or RC_INVALID_KEYWORD for an unknown code or operation.
int mxDisplayPattern(const unsigned char* compiled, char* out, size_t outSize, int platform);

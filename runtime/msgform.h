// The two stored forms of a message text and their conversions: parsing a
// printf conversion, the argument signature of a plain printf body, and the
// bounded decoder of the ordered-insert layout. Shared by the repository
// compiler (tools/) and the message reader, so that both judge a text alike.
// Depends on nothing but the C library.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int NL_MSGBUF_LEN    = 3584; // a message with its identifier and zero byte
constexpr int NL_ID_LEN        = 9;    // "QEL%04u%c "
constexpr int NL_MAX_INSERTS   = 15;   // ordered form: inserts per message
constexpr int NL_MAX_STARS     = 2;    // "*" width and precision of one insert
// Largest width or precision written in a conversion: a field wider than the
// message buffer can never be shown, and huge ones cost seconds to format.
constexpr int NL_MAX_FIELD_WIDTH = 4096;
constexpr int NL_MAX_SIGNATURE = 48;   // argument letters of one message, with the zero

// Value kinds of an ordered-form insert.
enum NlValueKind : uint8_t {
    NL_KIND_STRING   = 0,   // char*
    NL_KIND_SIGNED   = 1,   // int
    NL_KIND_UNSIGNED = 2,   // unsigned int
    NL_KIND_DOUBLE   = 3,   // double
};

// Argument classes of a signature, one letter per argument the formatter reads.
//   I int-sized integer (also each "*"), L long-sized integer, D double,
//   S string, P pointer.
enum : char { NL_ARG_INT = 'I', NL_ARG_LONG = 'L', NL_ARG_DOUBLE = 'D',
              NL_ARG_STRING = 'S', NL_ARG_POINTER = 'P' };

// One conversion "%[N$][flags][width][.precision][length]letter".
struct NlConversion {
    size_t start;      // offset of the "%"
    size_t end;        // offset just past the letter
    int    position;   // N of "N$", 0 without
    int    stars;      // "*" in width and precision (0 to 2)
    char   length;     // 0, 'H' hh, 'h', 'l', 'q' ll, 'z', 'j', 't'
    char   letter;     // one of "cdeEfgGiopsuxX"
};

// Result of the parsers: 0, or one of these.
enum : int {
    NL_FORM_OK          = 0,
    NL_FORM_BAD_CONV    = 1,   // unknown letter, bad length, "%n", text ends inside, field too wide
    NL_FORM_POSITIONAL  = 2,   // "N$" where it is not allowed, or missing where needed
    NL_FORM_TOO_MANY    = 3,   // more arguments or inserts than the limits
    NL_FORM_LAYOUT      = 4,   // ordered layout inconsistent or cut short
};

const char* nlFormErrorText(int error);

// Parses the conversion whose "%" is at text[at] (not a "%%"); end is the
// text's length. Positional "N$" is accepted when allowPositional.
int  nlParseConversion(const char* text, size_t end, size_t at, bool allowPositional,
                       NlConversion* out);

// Argument class of a conversion's value (not counting its stars).
char nlConversionClass(const NlConversion& c);

// Signature of a plain printf body of len bytes (stops at a zero byte):
// the argument letters in order, zero-terminated in sig (NL_MAX_SIGNATURE).
int  nlPlainSignature(const char* body, size_t len, char* sig);

// The ordered-insert form, decoded in place (pointers into the body).
struct NlOrderedInsert {
    uint8_t     stars;
    uint8_t     kind;
    const char* format;   // printf format of this insert alone
};
struct NlOrderedForm {
    int             count;
    uint8_t         order[NL_MAX_INSERTS];    // argument k fills position order[k]
    NlOrderedInsert insert[NL_MAX_INSERTS];   // by position
    const char*     piece[NL_MAX_INSERTS + 1];
    size_t          pieceLen[NL_MAX_INSERTS + 1];
};

// Decodes an ordered body of len bytes, whose first byte is the format
// byte 0. Every field is checked against len: counts, a permutation for
// the order, star counts, kinds, and each insert's format must hold exactly
// one conversion of its kind with its number of stars.
int  nlDecodeOrdered(const char* body, size_t len, NlOrderedForm* out);

// Signature of an ordered form in argument order.
void nlOrderedSignature(const NlOrderedForm& form, char* sig);

// Signature of a stored body of either form.
int  nlBodySignature(const char* body, size_t len, char* sig);

// Signatures of the catalogued messages, generated from messages/*.msgs by
// the repository compiler and linked into the client library; sorted by
// number. The reader refuses a stored message whose signature differs.
struct NlMsgSignature {
    uint16_t    number;
    const char* signature;
};
extern const NlMsgSignature nlCatalogueSignatures[];
extern const unsigned       nlCatalogueSignatureCount;

// Object names in verb fields: the path and file name of an object put into
// a verb with the name split (the delimiter that begins the file name
// travels as the last byte of the path), and taken back from a received
// verb with the split undone, checked and never cut.
#pragma once
#include <cstddef>
#include <cstdint>

struct Sess_o;
struct fileSpec_t;

// No class or copy group bound.
constexpr uint32_t NULL_MGMTCLASS = 0;
constexpr uint32_t NULL_COPYGROUP = 0;

// Sizes of the callers' name buffers, the terminating zero included. A
// received name that does not fit is refused with 119, never cut.
constexpr size_t CU_PATH_LEN = 4096;
constexpr size_t CU_NAME_LEN = 1024;

// Object types whose names are split on the way to the server.
inline bool cuSplitsName(uint8_t objType) { return objType == 1 || objType == 2 || objType == 255; }

// Whether the names can go into one verb: 0; 109 when a split type has an
// empty file name below a path (nothing to move into the path; the
// file-space root has neither and goes unsplit); 119 when the two do
// not fit a 16-bit field together with extra bytes of the verb.
int cuCheckObjName(const char* hl, const char* ll, uint8_t objType, size_t extra);

// Appends path and file name at *dataEnd and writes their descriptors,
// split for cuSplitsName types. Checked with cuCheckObjName first.
void cuPutObjName(uint8_t* verb, uint32_t fixedLength, uint32_t pathDesc, uint32_t nameDesc,
                  uint16_t* dataEnd, const char* hl, const char* ll, uint8_t objType);

// Takes the path and file name of a received verb, the server's split
// undone: the last byte of the path field begins the file name. path or
// name may be null (checked, not copied). 0; 136 when a field lies outside
// the verb, the path field is empty before a name or a name holds a zero
// byte (both empty: the file-space root); 119 when a name does not fit
// its buffer (both buffers then hold the names cut to fit and ending in
// "...", for the report).
int cuGetObjName(const uint8_t* verb, uint32_t fixedLength, uint32_t pathDesc, uint32_t nameDesc,
                 char* path, size_t pathSize, char* name, size_t nameSize);

// A name cut for a report (a message holds a few thousand characters):
// at most CU_REPORT_NAME_MAX characters, the last three "..." when cut.
constexpr size_t CU_REPORT_NAME_MAX = 1000;
void cuCutForReport(char* name);

// Full name given as one field (MigrInsNorm): split at its last delimiter,
// the delimiter going with the file name. Same codes as cuGetObjName.
int cuGetFullObjName(const uint8_t* verb, uint32_t fixedLength, uint32_t desc, char delimiter,
                     char* path, size_t pathSize, char* name, size_t nameSize);

// The path and file name of a specification ("" when absent).
const char* cuSpecPath(const fileSpec_t* spec);
const char* cuSpecName(const fileSpec_t* spec);

// The checks an object verb makes before it writes a byte: a file space id
// (else 109), names that can go out whole (cuCheckObjName), and a verb of
// extra bytes plus the names that fits the verb buffer (else 119).
// Refusals are logged with the builder's name.
int cuCheckObjVerb(Sess_o* sess, const fileSpec_t* spec, uint8_t objType, size_t extra, const char* builder);

// A required argument is missing: logged, 109.
int cuMissingPart(const char* builder, const char* what);

// A received text that names something (node, owner, class, volume),
// converted to the client's code page (serverCodePage 0: copied as it is).
// dst may be null (checked, not copied). 0; 136 outside the verb or with a
// zero byte inside; 119 when it does not fit dstSize with its zero.
int cuGetName(const uint8_t* verb, uint32_t fixedLength, uint32_t desc, int serverCodePage, char* dst,
              size_t dstSize);

// Starts an object verb in the session's verb buffer: the fixed part
// cleared, the file space id at +4, the object type at +8, the path and
// file name at +9 and +13 (split); *dataEnd is where the data area goes on.
// Checked with cuCheckObjVerb first.
uint8_t* cuStartObjVerb(Sess_o* sess, uint32_t fixedLength, const fileSpec_t* spec, uint8_t objType,
                        uint16_t* dataEnd);

// The attributes of a restore list entry, kept small: the fields most
// objects of a tree have in common (owner, mode, platform, class, the high
// words of the sizes, ...) are held once per distinct set in a table of
// shapes in the list's pool; each entry keeps only what differs from file
// to file. Unpacking gives back the record as it came from the server,
// field for field.
#pragma once
#include "filedesc/fioattrib.h"
#include "runtime/zqtypes.h"

#include <cstdint>

struct RestoreObj;

struct RlAttrib {
    int32_t  mtime, ctime, atime;
    uint32_t inode;
    uint32_t sizeLo;       // the high word is the shape's
    uint16_t objType;
    uint8_t  kbFromSize;   // the size in KB is the size's, rounded up; else the shape's
};

// Packs attrib into *out and finds or adds its shape in the object's pool.
// RC_NO_MEMORY when the pool is full.
int      rlPackAttrib(RestoreObj* obj, const Attrib* attrib, RlAttrib* out, const Attrib** shape);
// The same for a record packed alone: its shape goes to *shape.
void     rlPackAttribAlone(const Attrib* attrib, Attrib* shape, RlAttrib* out);
// The whole record of a packed one and its shape (null: zero shared fields).
void     rlUnpackAttrib(const RlAttrib* packed, const Attrib* shape, Attrib* out);
// The 64-bit size of a packed record.
uint64_t rlSize(const RlAttrib* packed, const Attrib* shape);

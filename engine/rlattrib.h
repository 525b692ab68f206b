// The attributes of a restore list entry, kept small: the fields most
// objects of a tree have in common (owner, mode, platform, class, ...) are
// held once per distinct set in a table of shapes in the list's pool; each
// entry keeps only what differs from file to file. Unpacking gives back
// the record as it came from the server, field for field.
#pragma once
#include "filedesc/fioattrib.h"
#include "runtime/zqtypes.h"

#include <cstdint>

struct RestoreObj;

struct RlAttrib {
    uint16_t      objType;
    uint32_t      inode;
    zqUint64_t    size;
    int32_t       mtime, ctime, atime;
    uint32_t      kbSizeLo;
    const Attrib* shape;   // the shared fields; the entry's own ones are zero there
};

// Packs attrib into *out, its shape found or added in the object's pool.
// RC_NO_MEMORY when the pool is full.
int  rlPackAttrib(RestoreObj* obj, const Attrib* attrib, RlAttrib* out);
// The same for a record packed alone: its shape goes to *shape, which
// must live as long as *out.
void rlPackAttribAlone(const Attrib* attrib, Attrib* shape, RlAttrib* out);
// The whole record of a packed one (a null shape gives zero shared fields).
void rlUnpackAttrib(const RlAttrib* packed, Attrib* out);

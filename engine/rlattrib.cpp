// Shapes of restore list attributes: a hash of the distinct shared parts,
// made in the list's pool and freed with it.
#include "engine/rlattrib.h"
#include "engine/restobj.h"

#include "runtime/int64.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"

#include <cstring>

namespace {

constexpr uint32_t kShapeBuckets = 1024;

struct Shape {
    Shape* next;
    Attrib attrib;
};

struct ShapeTable {
    Shape* bucket[kShapeBuckets];
};

uint64_t kbOf(uint64_t bytes) { return bytes / 1024 + (bytes % 1024 != 0); }

// Records read in an older form carry the size in KB made from the size:
// a bit of the entry says so. Any other value, as the 0 of this client's
// records, is shared in the shape.
bool kbFromSize(const Attrib* a) { return pkTo64(a->kbSize) == kbOf(pkTo64(a->size)); }

// The shared fields of a, in a record whose padding and own fields are zero
// so that two shapes compare and hash by their bytes.
void shapeOf(const Attrib* a, Attrib* s)
{
    memset(s, 0, sizeof *s);
    s->platform = a->platform;
    s->fsType = a->fsType;
    s->attrVersion = a->attrVersion;
    s->mcP = a->mcP;
    s->mcNum = a->mcNum;
    s->cgNum = a->cgNum;
    s->insDate = a->insDate;
    s->flags = a->flags;
    s->flags2 = a->flags2;
    s->depKind = a->depKind;
    s->mode = a->mode;
    s->uid = a->uid;
    s->gid = a->gid;
    s->aclSize = a->aclSize;
    s->aclReserved = a->aclReserved;
    s->size.hi = a->size.hi;
    if (!kbFromSize(a)) s->kbSize = a->kbSize;
    memcpy(s->platformWords, a->platformWords, sizeof s->platformWords);
    s->aclChecksum = a->aclChecksum;
    s->rdevMajor = a->rdevMajor;
    s->rdevMinor = a->rdevMinor;
    s->localDev = a->localDev;
    s->localIno = a->localIno;
    s->localStat = a->localStat;
}

uint32_t hashOf(const Attrib* s)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < sizeof *s; ++i) h = (h ^ p[i]) * 16777619u;
    return h % kShapeBuckets;
}

// The entry's own fields.
void ownFields(const Attrib* a, RlAttrib* out)
{
    out->mtime = a->mtime;
    out->ctime = a->ctime;
    out->atime = a->atime;
    out->inode = a->inode;
    out->sizeLo = a->size.lo;
    out->objType = a->objType;
    out->kbFromSize = kbFromSize(a) ? 1 : 0;
}

} // namespace

int rlPackAttrib(RestoreObj* obj, const Attrib* a, RlAttrib* out, const Attrib** shape)
{
    if (!obj->attribShapes) {
        void* t = mpAlloc(obj->pool, sizeof(ShapeTable));
        if (!t) return RC_NO_MEMORY;
        memset(t, 0, sizeof(ShapeTable));
        obj->attribShapes = t;
    }
    ShapeTable* table = static_cast<ShapeTable*>(obj->attribShapes);
    Attrib s;
    shapeOf(a, &s);
    Shape** head = &table->bucket[hashOf(&s)];
    Shape* found = *head;
    while (found && memcmp(&found->attrib, &s, sizeof s) != 0) found = found->next;
    if (!found) {
        found = static_cast<Shape*>(mpAlloc(obj->pool, sizeof(Shape)));
        if (!found) return RC_NO_MEMORY;
        memcpy(&found->attrib, &s, sizeof s);
        found->next = *head;
        *head = found;
    }
    ownFields(a, out);
    *shape = &found->attrib;
    return RC_OK;
}

void rlPackAttribAlone(const Attrib* a, Attrib* shape, RlAttrib* out)
{
    shapeOf(a, shape);
    ownFields(a, out);
}

void rlUnpackAttrib(const RlAttrib* p, const Attrib* shape, Attrib* out)
{
    if (shape) *out = *shape;
    else *out = Attrib{};
    out->objType = p->objType;
    out->inode = p->inode;
    out->size.lo = p->sizeLo;
    out->mtime = p->mtime;
    out->ctime = p->ctime;
    out->atime = p->atime;
    if (p->kbFromSize) out->kbSize = pkFrom64(kbOf(pkTo64(out->size)));
}

uint64_t rlSize(const RlAttrib* p, const Attrib* shape) { return uint64_t(shape ? shape->size.hi : 0) << 32 | p->sizeLo; }

// The comparisons of file nodes by every sort key; each key gives a strict
// weak order, so that the quicksort always ends with a sorted list.
#include "gui/controllers/sortnode.h"
#include "gui/controllers/basetree.h"
#include "gui/controllers/fstree.h"
#include "runtime/dates.h"
#include "runtime/int64.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

int16_t sign(int v) { return (int16_t)((v > 0) - (v < 0)); }

template <class T>
int16_t cmpNum(T a, T b) { return (int16_t)((a > b) - (a < b)); }

// Missing records sort before present ones.
int16_t cmpPresence(const void* a, const void* b) { return (int16_t)((a != nullptr) - (b != nullptr)); }

int16_t cmpByKey(const DcgFsNode* a, const DcgFsNode* b, int key)
{
    if (key == SORT_INSERT_DATE) {
        if (!a->sattr || !b->sattr) return cmpPresence(a->sattr, b->sattr);
        return sign(dateCmp(&a->sattr->insDate, &b->sattr->insDate));
    }
    if (!a->attr || !b->attr) return cmpPresence(a->attr, b->attr);
    const Attrib* x = a->attr;
    const Attrib* y = b->attr;
    switch (key) {
    case SORT_SIZE: return cmpNum(pkTo64(x->size), pkTo64(y->size));
    case SORT_CHANGE_TIME: return cmpNum(attrCtime(x), attrCtime(y));
    case SORT_MOD_TIME: return cmpNum(attrMtime(x), attrMtime(y));
    case SORT_ACCESS_TIME: return cmpNum(attrAtime(x), attrAtime(y));
    case SORT_OWNER: return cmpNum(x->uid, y->uid);
    case SORT_GROUP: return cmpNum(x->gid, y->gid);
    default: return 0;
    }
}

// The path of the directory that holds a link: the names of its volume
// and directory ancestors, leaving out one named "/".
std::string holderPath(DcgBaseTree* tree, cgLink_t link)
{
    std::string path;
    for (cgLink_t l = tree->cgGetParent(link); l; l = tree->cgGetParent(l)) {
        int type = tree->cgGetNodeType(l);
        if (type != NODE_VOLUME && type != NODE_DIRECTORY && type != NODE_FILE) continue;
        const char* name = tree->cgGetNodeName(l);
        if (name && strcmp(name, "/") != 0) path.insert(0, name);
    }
    return path;
}

} // namespace

int16_t DSortNodeClass::CompareElements(DcgBaseNode* a, DcgBaseNode* b)
{
    int key = mode_ ? mode_->key : SORT_NAME;
    bool fa = a->type == NODE_FILE, fb = b->type == NODE_FILE;
    bool byName = key == SORT_NAME || key == SORT_PATH;
    int16_t r;
    if (key < SORT_NAME || key > SORT_PATH) {
        // Addresses compared as addresses: their difference cut to 16 bits would be no order.
        std::less<const void*> lt;
        r = lt(a, b) ? -1 : lt(b, a) ? 1 : 0;
    } else if (fa && fb && !byName) {
        r = cmpByKey(static_cast<DcgFsNode*>(a), static_cast<DcgFsNode*>(b), key);
        if (r == 0) r = sign(strcmp(a->name, b->name));
    } else if (fa != fb && !byName) {
        // Only files are compared by the key; in a mixed list the other
        // nodes come first, else the order would not be consistent.
        r = fa ? 1 : -1;
    } else {
        r = sign(strcmp(a->name, b->name));
    }
    return (mode_ && mode_->descending) ? (int16_t)-r : r;
}

int16_t DSortNodeClass::CompareElements(cgLink_t a, cgLink_t b, DcgBaseTree* tree)
{
    if (!mode_ || mode_->key != SORT_PATH) return CompareElements(tree->cgGetDataItem(a), tree->cgGetDataItem(b));
    int16_t r = sign(holderPath(tree, a).compare(holderPath(tree, b)));
    return mode_->descending ? (int16_t)-r : r;
}

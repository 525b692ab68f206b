// Deleting a local object after its archive copy was committed (the
// archive's delete-files setting), but only while it is still what was
// archived.
#include "engine/backup.h"

#include "fileaccess/fileprim.h"
#include "fileaccess/fioattrlocal.h"
#include "runtime/int64.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

int baDeleteArchived(const TxnBlock* item)
{
    if (!item || !item->spec) return RC_INVALID_KEYWORD;
    if (item->kind != TL_KIND_ARCH_FILE_DEL && item->kind != TL_KIND_ARCH_LINK_DEL) return RC_OK;
    // A send that saw the object change archived a copy that may not match
    // it: the local object stays.
    if (item->sawChange) return RC_FILE_CHANGED;
    Attrib now{};
    int rc = fioGetAttrib(item->spec, &now, 0);
    if (rc != RC_OK) return rc;
    const Attrib& was = item->attr;
    if (pkTo64(now.size) != pkTo64(was.size) || now.mtime != was.mtime || now.inode != was.inode ||
        attrKind(now.objType) != attrKind(was.objType) || attrSubtype(now.objType) != attrSubtype(was.objType)) {
        TRACE(TR_INCR, "baDeleteArchived: %s changed since it was read; it is kept\n", fmGetFullName(item->spec));
        return RC_FILE_CHANGED;
    }
    return fioDelete(item->spec);
}

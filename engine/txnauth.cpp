// Whether the session's owner may back up an object: a session without an
// owner may back up anything, an owner only what is its own.
#include "engine/txnlist.h"
#include "messages/msgnames.h"

#include "jur/psidentity.h"
#include "jur/psids.h"
#include "runtime/trace.h"

#include <cstring>

int AuthToBackup(Sess_o* sess, const TxnBlock* item)
{
    const char* owner = sess->sessGetString(sess, SI_OWNER);
    if (!owner || !owner[0]) return 1;
    const Attrib& a = item->attr;
    if ((uid_t)a.uid == psRealUid()) return 1;
    if (attrKind(a.objType) == ATTR_KIND_DIR && attrSubtype(a.objType) == 5 && (a.fsType == 4 || a.fsType == 7))
        return 1;
    char name[PS_ID_NAME_LEN];
    GetIDFromOS((uint32_t)a.uid, ID_KIND_USER, name);
    if (strcmp(name, owner) == 0) return 1;
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_TXN, MSG_OBJECT_OWNER_NOT_SESSION, name, owner);
    return 0;
}

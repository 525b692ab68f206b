// Access-rule validation: parse the operand and ask the server whether any
// backup version (active or not) or archive copy matches it.
#include "engine/buaccess.h"

#include "filespace/corrtabop.h"
#include "runtime/nlsinfo.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"
#include "session/cuobjname.h"
#include "session/cuqryresp.h"
#include "session/cutxn.h"
#include "runtime/dates.h"

#include <cstring>

namespace {

// Decides whether an access rule's operand names anything the server holds, by turning it into a
// file specification and running one query over backup versions or archive copies. The any-match
// text is accepted without a query. Otherwise the specification must exist and carry a nonzero
// fsID before a transaction is begun and the query sent. The answers are then read to their end,
// and the code that ends them gives the result.
constexpr uint8_t kAnyState = 255;   // active and inactive versions
constexpr uint8_t kQryFlag  = 2;

// The rows' contents are not looked at: a row, even one whose name is too long, just keeps the
// loop going. Whether something matched is told by the ending code, RC_NO_MORE_DATA or
// RC_ABORT_NO_MATCH.
int readAnswers(Sess_o* sess, bool backup)
{
    for (;;) {
        uint32_t fsID = 0;
        char path[CU_PATH_LEN], name[CU_NAME_LEN];
        ServerAttrib sattr;
        int rc = backup ? cuGetBackQryResp(sess, &fsID, path, name, nullptr, &sattr, nullptr)
                        : cuGetArchQryResp(sess, &fsID, path, name, nullptr, &sattr, nullptr, nullptr);
        if (rc == 0 || rc == RC_NAME_TOO_LONG) continue;
        if (rc == RC_NO_MORE_DATA) return BU_ACCESS_OK;
        if (rc == RC_ABORT_NO_MATCH) return BU_ACCESS_NO_MATCH;
        TRACE(TR_GENERAL, "buValidateAccess: the query ended with %d", rc);
        return BU_ACCESS_QRY_ERROR;
    }
}

} // namespace

int buValidateAccess(Sess_o* sess, int accessType, fileSpec_t** spec, int parseFlag, const char* operand)
{
    (void)parseFlag;
    const bool api = optProcessClientType() == ctCLAPI;   // its caller passes a parsed specification
    if (operand && (nls.StrCmp ? nls.StrCmp(operand, gStrOSAnyMatch) : strcmp(operand, gStrOSAnyMatch)) == 0) {
        if (!api) *spec = fmNewFileSpec(gStrOSAnyMatch, gStrOSAnyMatch, gStrOSAnyMatch);
        return BU_ACCESS_OK;
    }
    if (!api) {
        *spec = operand ? parseRestOperand(operand, sessGetString(sess, SI_FROM_NODE), nullptr, nullptr, sess)
                        : nullptr;
        if (!*spec) return BU_ACCESS_NO_SPEC;
    }
    if (!*spec) return BU_ACCESS_NO_SPEC;
    if ((*spec)->fsID == 0) return BU_ACCESS_NO_FS;

    const char* node = sessGetString(sess, SI_FROM_NODE);
    const char* owner = sessGetString(sess, SI_FROM_OWNER);
    const bool backup = accessType == BU_ACCESS_BACKUP;
    int rc = cuBeginTxn(sess);
    if (rc != 0) return BU_ACCESS_QRY_ERROR;
    if (backup) {
        rc = cuBackQry(sess, node, *spec, 1, 0, 0, owner, kAnyState, kQryFlag, nullptr);
    } else {
        // Both date ranges are left fully open, so no archive copy is ruled out by a date.
        nfDate low, high;
        dateSetMinusInfinite(&low);
        dateSetPlusInfinite(&high);
        const nfDate* open[4] = {&low, &high, &low, &high};
        rc = cuArchQry(sess, node, *spec, 1, 0, 0, owner, kQryFlag, open, gStrOSAnyMatch);
    }
    if (rc != 0) return BU_ACCESS_QRY_ERROR;
    return readAnswers(sess, backup);
}

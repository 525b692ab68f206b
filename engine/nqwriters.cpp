// The no-query restore's small files on writer threads (rcpool.h): a job
// taken back is named in the callback data by its path and name and ends
// as the receive loop ends an object.
#include "engine/nqwriters.h"

#include "engine/rcpool.h"
#include "engine/rcprivate.h"
#include "runtime/retcodes.h"
#include "session/curestream.h"

#include <cstdio>
#include <string>

namespace {

void show(RestoreObj* obj, RestoreSpec* spec, RcJob* j)
{
    nqShowObject(obj, spec, j->path.c_str(), j->name.c_str(), &j->rd);
}

int rewritten(RestoreObj* obj, RestoreSpec* spec, RcJob* j, int rc)
{
    if (rc) return nqMapObjectRC(obj, &j->rd, rc);
    return nqMapResult(nqEndData(obj, spec, &j->rd, OBJDATA_COMPLETE, j->path.c_str(), j->name.c_str()));
}

int answered(RestoreObj* obj, RestoreSpec*, RcJob* j, int rc) { return nqMapObjectRC(obj, &j->rd, rc); }

int restored(RestoreObj* obj, RestoreSpec*, RcJob*, int rc)
{
    int reply = rcAsk(obj, rc ? RM_CB_FAILED : RM_CB_RESTORED, rc);
    if (reply != RC_CONTINUE && reply != RC_OK) rc = reply;
    return nqMapResult(rc);
}

constexpr RcPoolRoad kRoad{show, rewritten, answered, restored};

}   // namespace

void nqStartWriters(RestoreObj* obj, RestoreSpec* spec, NqrData* nd) { nd->writing = new_RcPool(obj, spec, kRoad); }

int nqStopWriters(NqrData* nd, int rc, char* restartName)
{
    if (!nd->writing) return rc;
    rcPoolSettle(nd->writing, true);
    std::string at;
    if (int stop = rcPoolStopped(nd->writing, &at)) {
        rc = stop;
        snprintf(restartName, NQR_FULL_MAX + 1, "%s", at.c_str());
    }
    delete_RcPool(nd->writing);
    nd->writing = nullptr;
    return rc;
}

int nqGiveHeld(NqrData* nd) { return rcPoolGive(nd->writing, &nd->rd, nd->path, nd->name, nd->fullName, nullptr); }

// The option error record.
#include "runtime/options/opterror.h"
#include "runtime/memheap.h"

#include <cstring>

// Creates, resets and frees error records: new_optError passes fresh memory through optErrorReset,
// whose memset also wipes the four function slots, so they must be assigned after it.
void optErrorReset(optError* err)
{
    if (!err) return;
    memset(err, 0, sizeof *err);
    err->new_optError = new_optError;
    err->delete_optError = delete_optError;
    err->optErrorReset = optErrorReset;
    err->optErrorLog = optErrorLog;
}

optError* new_optError()
{
    optError* err = (optError*)ZQ_MALLOC(sizeof(optError));
    if (err) optErrorReset(err);
    return err;
}

void delete_optError(optError* err)
{
    if (err) ZQ_FREE(err);
}

void optErrorLog(optError*) {}

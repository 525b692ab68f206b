// Archive delete of a restore list built for operation RM_ARCHDELETE.
#pragma once
#include "engine/restbatch.h"
#include "engine/txnlist.h"

// Deletes every archive copy of the list through a transaction list made
// with the caller's callback and data: 0, RC_REQUEST_REFUSED, RC_NO_MEMORY, or the
// list's failure.
int rpDoArDel(RestoreObj* obj, RestoreSpec* spec, tlStatusCallback_t callback, void* userData);

// The defaults of the option record: each row's default from the option
// table, the client's password access and the fields no option sets.
#include "runtime/options/optdefaults.h"
#include "runtime/options/optids.h"
#include "runtime/options/optentries.h"
#include "runtime/options/opttable.h"
#include "runtime/options/opttoken.h"
#include "runtime/options/optvalidate.h"
#include "runtime/retcodes.h"

#include <cstdio>
#include <cstring>

// Ids whose fields a defaults step without clearing leaves alone: they come
// from the environment step, keep the repository's choice, or hold the
// command-line pre-scan's trace file, which no options file replaces.
static bool survivesWithoutClear(int id)
{
    return id == OPT_ID_ERRORLOGNAME || id == OPT_ID_LANGUAGE || id == OPT_ID_TRACEFILE;
}

// Stores row's default into rec (a text into a character field cleared
// first); a row whose default is kept without clearing is passed over then.
static void storeDefault(clientOptions* rec, const optionTableEntry* row, int clear)
{
    const optDefault& d = row->dflt;
    if (d.when == OPT_DEFAULT_NONE || (d.when == OPT_DEFAULT_ON_CLEAR && !clear)) return;
    void* field = optFieldP(rec, row);
    if (!field) return;
    if (row->type == charType) {
        memset(field, 0, row->arraySize);
        snprintf(static_cast<char*>(field), row->arraySize, "%s", d.text ? d.text : "");
    } else {
        optStoreNumber(field, row->type, d.number);
    }
}

int optSetOptionDefaults(optionObject* obj, int clear)
{
    if (!optObjOk(obj)) return RC_INVALID_KEYWORD;
    clientOptions* rec = obj->options;
    optPrivateData* pd = obj->priv;

    char    keptNode[OPT_NAME_LEN];
    int32_t keptCluster = rec->bClusterNode;
    memcpy(keptNode, rec->machineName, sizeof keptNode);

    optFreeOptions(rec);
    pd->LastNotAllLocal = nullptr;   // pointed into the freed domain list
    pd->refreshLocal = 0;
    pd->GetAllLocal = 0;
    pd->gotAllLocal = 0;
    pd->hitInclExcl = 0;
    if (clear) memset(rec, 0, sizeof *rec);

    // The option table's defaults.
    for (int i = 0; i < optOptTableEntries; i++) storeDefault(rec, &optionTable[i], clear);
    // traceFileName: only the pre-scan sets it; cleared with the record.
    // CRYPTKEY, CRYPTVECTOR and KEYRINGPASSWORD were wiped with the lists
    // (optFreeOptions): empty, so the built-in values hold.

    // The space-management client stores its password, the others prompt.
    rec->passwordAccess = pd->clitype == ctCLSpaceMGT ? 1 : 0;
    // Fields that no option of this platform sets.
    rec->msgRepositoryName[0] = '\0';
    memset(rec->ipxServerNet, 0, sizeof rec->ipxServerNet);
    memset(rec->ipxServerNode, 0, sizeof rec->ipxServerNode);
    rec->ipxServerSock[0] = 133;
    rec->ipxServerSock[1] = 34;
    rec->virtualMachine = 0;
    rec->tcpOverSLIP = 0;
    rec->schedLogDisposition = 'D';
    rec->errorLogDisposition = 'D';
    rec->errorList = nullptr;
    rec->ViewerBufferSize = 8192;
    rec->allLocal = 0;
    rec->allLofs = 0;
    rec->waitforPreCmd = 0;
    rec->waitforPostCmd = 0;
    rec->blockCmd = 0;
    rec->filterFS = 1;
    rec->mfsDevFd = -1;
    rec->mfsDataSize = -1;
    rec->migfsck = 0;
    rec->LargeCommBufSize = 0;
    rec->recalldSlave = 0;
    rec->stubNotify = -1;
    rec->owner = obj;

    // A node name or cluster node from the command-line pre-scan stays.
    if (pd->preparsedNodeName) memcpy(rec->machineName, keptNode, sizeof keptNode);
    else rec->machineName[0] = '\0';
    rec->bClusterNode = pd->preparsedClusterNode ? keptCluster : 0;

    // The reset values are defaults again.
    for (int id = 0; id < OPT_ID_LIMIT; id++) {
        if (!clear && survivesWithoutClear(id)) continue;
        if (pd->preparsedNodeName && optIsNodeNameOption(id)) continue;
        if (pd->preparsedClusterNode && id == OPT_ID_CLUSTERNODE) continue;
        pd->sourceArray[id] = SRC_DEFAULT;
    }
    return RC_OK;
}

// The defaults of the option record, as the rest of the system reads them.
#include "runtime/options/optdefaults.h"
#include "runtime/options/optids.h"
#include "runtime/options/optentries.h"
#include "runtime/options/optvalidate.h"
#include "runtime/retcodes.h"

#include <cstring>

#define SETSTR(field, text) snprintf(rec->field, sizeof rec->field, "%s", text)

// Ids whose fields a defaults step without clearing leaves alone: they come
// from the environment step, keep the repository's choice, or hold the
// command-line pre-scan's trace file, which no options file replaces.
static bool survivesWithoutClear(int id)
{
    return id == OPT_ID_ERRORLOGNAME || id == OPT_ID_LANGUAGE || id == OPT_ID_TRACEFILE;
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
    if (clear) {
        memset(rec, 0, sizeof *rec);
        SETSTR(language, "zqcameng.txt");
        SETSTR(servqueueName, "\\QUEUES\\ORYX\\ZQVSERV");
        rec->date_format = 0;
        rec->time_format = 0;
        rec->number_format = 0;
    }

    rec->commMethod = 1;                       // TCP/IP
    rec->compression = 0;
    rec->compressal = 1;
    rec->lanAdapter = 0;
    rec->msgRepositoryName[0] = '\0';
    rec->zq_pw[0] = '\0';
    rec->msgMode = 4;                          // verbose
    SETSTR(pipeName, "\\PIPE\\ZQVSERV");
    SETSTR(netbiosName, "ORYX");
    SETSTR(serverbiosName, "ORYXSERV1");
    rec->netbiosBufSize = 16384;
    rec->netbiosTimeout = 60;
    rec->passwordAccess = pd->clitype == ctCLSpaceMGT ? 1 : 0;
    rec->replace = 1;                          // prompt
    rec->serverName[0] = '\0';
    rec->defaultServerName[0] = '\0';
    rec->backupServerName[0] = '\0';
    rec->archiveServerName[0] = '\0';
    rec->migrateServerName[0] = '\0';
    rec->followsym = 2;
    rec->archSymLinkAsFile = 1;
    rec->subdir = 2;
    rec->tcpPortNum = OPT_DEFAULT_TCP_PORT;
    rec->shmPortNum = 1510;
    rec->tcpServerAddr[0] = '\0';
    rec->tcpWindowSize = OPT_DEFAULT_TCP_WINDOW;
    rec->tcpBuffSize = OPT_DEFAULT_TCP_BUFFSIZE;
    rec->tcpDebug = 0;
    rec->tcpDelay = 0;
    memset(rec->ipxSocket, 0, sizeof rec->ipxSocket);
    memset(rec->ipxServerAddress, 0, sizeof rec->ipxServerAddress);
    memset(rec->ipxServerNet, 0, sizeof rec->ipxServerNet);
    memset(rec->ipxServerNode, 0, sizeof rec->ipxServerNode);
    rec->ipxServerSock[0] = 133;
    rec->ipxServerSock[1] = 34;
    rec->ipxBuffSize = 16384;
    rec->client_use[0] = '\0';
    rec->endTxnWait = 0;
    rec->maxTxnByteLimit = 2097152;
    rec->comfirmFileSize = 2097152;
    rec->confirmBtwDataVerb = 0;
    rec->maxRetries = 4;
    // traceFileName: only the pre-scan sets it; cleared with the record.
    rec->maxTraceLength = 0;
    rec->slowIncr = 0;
    rec->doSparseFile = 1;
    rec->displayLogo = 1;
    rec->guiStatistics = 0;
    rec->guiTreeViewAfterBackup = 0;
    SETSTR(zqvcDefaultCommand, "LOOP");
    rec->mailprog[0] = '\0';
    rec->errorprog[0] = '\0';
    rec->virtualMachine = 0;
    rec->virutalRootUser = 1;
    rec->dotDirCheck = 1;
    rec->MatchAllChar = '*';
    rec->MatchOneChar = '?';
    rec->tapePrompt = 0;
    rec->schedCompleteAction = 0;
    memset(rec->curVerifier, 0, sizeof rec->curVerifier);
    rec->sym_dest_name[0] = '\0';
    rec->partner_LU_name[0] = '\0';
    rec->TP_name[0] = '\0';
    rec->modeName[0] = '\0';
    rec->dCPICBufSize = 31744;
    rec->tcpOverSLIP = 0;
    rec->scheduledRuns = 10000;
    rec->schedLogRetDays = 10000;
    rec->schedLogDisposition = 'D';
    rec->errorLogRetDays = 10000;
    rec->errorLogDisposition = 'D';
    rec->optFileName[0] = '\0';
    rec->errorList = nullptr;
    rec->ViewerBufferSize = 8192;
    rec->allLocal = 0;
    rec->allLofs = 0;
    rec->editor = 1;
    rec->maxCmdRetries = 2;
    rec->retryPeriod = 20;
    rec->querySchedPeriod = 12;
    SETSTR(schedLogName, "zqvsched.log");
    rec->schedMode = 1;                        // polling
    rec->tcpClientPortNum = OPT_DEFAULT_TCP_CLIENT_PORT;
    rec->tcpClientAddr[0] = '\0';
    rec->preScheduleCmd[0] = '\0';
    rec->preNScheduleCmd[0] = '\0';
    rec->postScheduleCmd[0] = '\0';
    rec->postNScheduleCmd[0] = '\0';
    rec->waitforPreCmd = 0;
    rec->waitforPostCmd = 0;
    rec->blockCmd = 0;
    rec->booksCmd[0] = '\0';
    rec->PromptOnScroll = 0;
    rec->ScrollLines = 20;
    rec->filterFS = 1;
    rec->ShortOptForm = 0;
    rec->checkThresholds = 5;
    rec->reconcileInterval = 24;
    rec->maxThresholdProc = 3;
    rec->maxReconcileProce = 3;
    rec->minRecallDaemons = 3;
    rec->maxRecallDaemons = 20;
    rec->migFileExpiration = 7;
    rec->mfsDevFd = -1;
    rec->mfsDataSize = -1;
    rec->migfsck = 0;
    rec->kernelMessages = 1;
    rec->restoreMigState = 1;
    rec->overlapRecall = 0;
    rec->minMigFileSize = 0;
    rec->maxTimeSlice = 0;
    rec->bEventLogging = 0;
    rec->bUseUNCNames = 0;
    rec->commRestartDuration = 60;
    rec->commRestartInterval = 15;
    rec->NFStimeout = 10;
    rec->useExtendedDataVerb = 0;
    rec->LargeCommBufSize = 0;
    rec->recalldSlave = 0;
    rec->stubNotify = -1;
    rec->adminPromptNl = 0;
    rec->fromNode[0] = '\0';
    rec->fromOwner[0] = '\0';
    rec->fastQueryBackup = 2;
    rec->allowWildcardCh = 2;
    rec->e2aObjName = 2;
    rec->owner = obj;
    rec->httpPort = 1581;
    rec->httpsPort = 0;
    rec->revokeRemoteAccess = 0xFFFFFFFFu;
    rec->clearPswdChange = 0;   // passwords change only under a session key
    // CRYPTKEY, CRYPTVECTOR and KEYRINGPASSWORD were wiped with the lists
    // (optFreeOptions): empty, so the built-in values hold.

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

// The mask rows of the preferences record.
#include "gui/controllers/optmasks.h"
#include "runtime/commmethods.h"
#include "runtime/options/optids.h"

// Ties the mask bytes of the preferences record to option ids and counts the usable rows of the
// communication method table. optMaskRows returns pointers into the caller's record, through which
// getBitMasks stores the masks; they hold good only while that record stays in place. optCommRows
// is the shared bound for walking commMethodTable and for checking a method index before it is
// used.
std::vector<optMaskRow> optMaskRows(optCommonGuiData* r)
{
    // An item without a row here keeps the zero mask from the memset in deriveGuiData, and
    // Step::fileBits then yields no file bit for it, so a new item with a mask needs a row. A log
    // takes two rows, one for the path and one for the retention; both language items follow the
    // one language option.
    return {
        {&r->nodeName.mask, OPT_ID_NODENAME},
        {&r->bookReader.mask, OPT_ID_BOOKS},
        {&r->treeViewAfterBackup.mask, OPT_ID_GUITREEVIEWAFTERBACKUP},
        {&r->tapePrompt.mask, OPT_ID_TAPEPROMPT},
        {&r->txnByteLimit.mask, OPT_ID_TXNBYTELIMIT},
        {&r->errorLog.pathMask, OPT_ID_ERRORLOGNAME},
        {&r->errorLog.retentionMask, OPT_ID_ERRORLOGRETENTION},
        {&r->compress.mask, OPT_ID_COMPRESSION},
        {&r->compressAlways.mask, OPT_ID_COMPRESSALWAYS},
        {&r->memoryEfficient.mask, OPT_ID_MEMORYEFFICIENTBACKUP},
        {&r->changingRetries.mask, OPT_ID_CHANGINGRETRIES},
        {&r->dirMC.mask, OPT_ID_DIRMC},
        {&r->replaceMode.mask, OPT_ID_REPLACE},
        {&r->schedMode.mask, OPT_ID_SCHEDMODE},
        {&r->querySchedPeriod.mask, OPT_ID_QUERYSCHEDPERIOD},
        {&r->tcpClientAddress.mask, OPT_ID_TCPCLIENTADDRESS},
        {&r->tcpClientPort.mask, OPT_ID_TCPCLIENTPORT},
        {&r->retryPeriod.mask, OPT_ID_RETRYPERIOD},
        {&r->maxCmdRetries.mask, OPT_ID_MAXCMDRETRIES},
        {&r->postScheduleCmd.mask, OPT_ID_POSTSCHEDULECMD},
        {&r->preScheduleCmd.mask, OPT_ID_PRESCHEDULECMD},
        {&r->schedLog.pathMask, OPT_ID_SCHEDLOGNAME},
        {&r->schedLog.retentionMask, OPT_ID_SCHEDLOGRETENTION},
        {&r->commMethod.mask, OPT_ID_COMMMETHOD},
        {&r->commRestartDuration.mask, OPT_ID_COMMRESTARTDURATION},
        {&r->commRestartInterval.mask, OPT_ID_COMMRESTARTINTERVAL},
        {&r->largeCommBuffers.mask, OPT_ID_LARGECOMMBUFFERS},
        {&r->namedPipeName.mask, OPT_ID_NAMEDPIPENAME},
        {&r->shmPort.mask, OPT_ID_SHMPORT},
        {&r->shmQueueName.mask, OPT_ID_SHMQUEUENAME},
        {&r->tcpBufferSize.mask, OPT_ID_TCPBUFFSIZE},
        {&r->tcpNoDelay.mask, OPT_ID_TCPNODELAY},
        {&r->tcpPort.mask, OPT_ID_TCPPORT},
        {&r->tcpServerAddress.mask, OPT_ID_TCPSERVERADDRESS},
        {&r->tcpWindowSize.mask, OPT_ID_TCPWINDOWSIZE},
        {&r->cpicBufferSize.mask, OPT_ID_CPICBUFFERSIZE},
        {&r->cpicModeName.mask, OPT_ID_CPICMODENAME},
        {&r->symbolicDestination.mask, OPT_ID_SYMBOLICDESTINATION},
        {&r->tpName.mask, OPT_ID_TPNAME},
        {&r->partnerLuName.mask, OPT_ID_PARTNERLUNAME},
        {&r->ipxBufferSize.mask, OPT_ID_IPXBUFFERSIZE},
        {&r->ipx.addressMask, OPT_ID_IPXSERVERADDRESS},
        {&r->ipx.socketMask, OPT_ID_IPXSOCKET},
        {&r->netbiosBufferSize.mask, OPT_ID_NETBIOSBUFFERSIZE},
        {&r->netbiosName.mask, OPT_ID_NETBIOSNAME},
        {&r->netbiosServerName.mask, OPT_ID_NETBIOSSERVERNAME},
        {&r->netbiosTimeout.mask, OPT_ID_NETBIOSTIMEOUT},
        {&r->lanAdapter.mask, OPT_ID_LANADAPTER},
        {&r->language.mask, OPT_ID_LANGUAGE},
        {&r->languageName.mask, OPT_ID_LANGUAGE},
        {&r->dateFormat.mask, OPT_ID_DATEFORMAT},
        {&r->timeFormat.mask, OPT_ID_TIMEFORMAT},
        {&r->numberFormat.mask, OPT_ID_NUMBERFORMAT},
    };
}

int optCommRows()
{
    // Counting ends at a row with code 0 or at OPTG_COMM_ROWS, whichever comes first. The bound is
    // tested first so that no row past it is read. With codes in rows 0 to 4 and 0 in row 5, the
    // count is 5.
    int n = 0;
    while (n < OPTG_COMM_ROWS && commMethodTable[n].code != 0) n++;
    return n;
}

// The preferences record derived from an options record, its masks, and
// the way back into an options record.
#include "gui/controllers/optcommon.h"
#include "gui/controllers/optmasks.h"
#include "runtime/commmethods.h"
#include "runtime/options/optids.h"
#include "runtime/options/optkeywords.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optserver.h"
#include "runtime/options/opttable.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Converts between the internal options record and the preferences record, which holds larger
// units, ranges and choices counted from 0. deriveGuiData zeroes the preferences record, fills its
// items and then lets getBitMasks mark where each value came from and which file may change it.
// updateClientData runs the mappings backwards, so a change in one direction (a factor of 1024, a
// choice code, an offset of one) needs its counterpart in the other. Both work on records the
// caller owns and return 0 when either is null.
constexpr uint16_t NO_PRUNING = 10000;   // the retention value of a log never pruned

template <int N> void copyIn(optText<N>& item, const char* from)
{
    // A null source becomes an empty text, and one longer than N - 1 characters is cut so that the
    // terminator still fits.
    std::snprintf(item.value, N, "%s", from ? from : "");
    // The size is the capacity of the buffer, not the length of the text.
    item.size = N;
}

template <typename T> void range(optRange<T>& item, long value, T minimum, T maximum)
{
    // The value goes in without being clamped: a stored 0 with the limits 1 and 512 stays 0.
    item.value = T(value);
    item.minimum = minimum;
    item.maximum = maximum;
}

// Splits the day count into a flag and a number: 30 gives pruned with 30 days, NO_PRUNING gives
// not pruned with 0 days, so the special count is not shown as a number of days.
void logIn(optLogFrame& log, const char* name, uint16_t days, int disposition)
{
    std::snprintf(log.pathFileName, sizeof log.pathFileName, "%s", name);
    log.pathFileNameSize = int(sizeof log.pathFileName);
    log.pruned = days != NO_PRUNING;
    log.retentionDays = days == NO_PRUNING ? 0 : days;
    log.minDays = 0;
    log.maxDays = 9999;
    log.save = disposition == 'S';
}

// Reverses logIn. While pruned is off, retentionDays is ignored and NO_PRUNING is stored instead.
void logOut(const optLogFrame& log, char* name, size_t size, uint16_t* days, int32_t* disposition)
{
    std::snprintf(name, size, "%s", log.pathFileName);
    *days = log.pruned ? log.retentionDays : NO_PRUNING;
    *disposition = log.save ? 'S' : 'D';
}

// The repository abbreviation inside "zqc<abbrev>.txt".
void languageAbbrev(const char* repository, char* out, size_t size)
{
    // A name without the prefix is used from its start, so "zqcameng.txt" and "ameng.txt" both end
    // as "ameng".
    const char* from = std::strncmp(repository, "zqc", 3) == 0 ? repository + 3 : repository;
    size_t n = strnlen(from, size - 1);
    std::memcpy(out, from, n);
    out[n] = '\0';
    char* dot = std::strrchr(out, '.');
    if (dot) *dot = '\0';
}

}   // namespace

int optionCommonClass::deriveGuiData(const clientOptions* o, optCommonGuiData* r)
{
    if (!o || !r) return 0;
    // Items not assigned below rely on this zero: the read-only mark of the replace mode, and the
    // method index when no table row matches.
    std::memset(r, 0, sizeof *r);
    std::snprintf(r->serverName, sizeof r->serverName, "%s", o->serverName);
    copyIn(r->nodeName, o->machineName);
    copyIn(r->bookReader, o->booksCmd);
    r->treeViewAfterBackup.value = o->guiTreeViewAfterBackup != 0;
    r->tapePrompt.value = o->tapePrompt == 1;
    // Byte counts are held in units of 1024, rounded down: 26214400 becomes 25600. A count that is
    // no multiple of 1024 does not come back exactly from updateClientData.
    range(r->txnByteLimit, o->maxTxnByteLimit / 1024, 300, 2097152);
    logIn(r->errorLog, o->error_log, o->errorLogRetDays, o->errorLogDisposition);
    r->compress.value = o->compression != 0;
    r->compressAlways.value = o->compressal != 0;
    r->memoryEfficient.value = o->slowIncr != 0;
    range(r->changingRetries, o->maxRetries, 0, 4);
    // Codes 2 and 4 share choice 2 and differ in the read-only mark, which updateClientData needs
    // to tell them apart again.
    switch (o->replace) {
    case 2:  r->replaceMode.value = 2; break;
    case 3:  r->replaceMode.value = 1; break;
    case 4:  r->replaceMode.value = 2; r->replaceMode.readOnly = 1; break;
    default: r->replaceMode.value = 0; break;
    }
    r->schedMode.value = o->schedMode == 2 ? 1 : 0;
    // The type is spelled out because the int literals would otherwise clash with the narrower
    // item when T is deduced.
    range<int16_t>(r->querySchedPeriod, o->querySchedPeriod, 1, 9999);
    copyIn(r->tcpClientAddress, o->tcpClientAddr);
    range(r->tcpClientPort, o->tcpClientPortNum, 1000, 32767);
    range<int16_t>(r->retryPeriod, o->retryPeriod, 1, 9999);
    range<int16_t>(r->maxCmdRetries, o->maxCmdRetries, 0, 9999);
    copyIn(r->postScheduleCmd, o->postScheduleCmd);
    copyIn(r->preScheduleCmd, o->preScheduleCmd);
    logIn(r->schedLog, o->schedLogName, o->schedLogRetDays, o->schedLogDisposition);
    uint32_t env = 0;
    options->optGetEnvironmentType(options, &env);
    for (int i = 0; i < optCommRows(); i++) {
        // The record holds the table row, not the method's code, so the two must be translated in
        // both directions.
        if (commMethodTable[i].code == o->commMethod) r->commMethod.value = i;
        r->commMethodAvailable[i] = (commMethodTable[i].envMask & env) != 0;
    }
    range<uint16_t>(r->commRestartDuration, o->commRestartDuration, 0, 9999);
    range<uint16_t>(r->commRestartInterval, o->commRestartInterval, 0, 65535);
    r->largeCommBuffers.value = o->useExtendedDataVerb != 0;
    copyIn(r->namedPipeName, o->pipeName);
    range(r->shmPort, o->shmPortNum, 1000, 32767);
    copyIn(r->shmQueueName, o->servqueueName);
    range(r->tcpBufferSize, long(o->tcpBuffSize / 1024), 1, 512);
    r->tcpNoDelay.value = o->tcpDelay != 0;
    range(r->tcpPort, o->tcpPortNum, 1000, 32767);
    copyIn(r->tcpServerAddress, o->tcpServerAddr);
    range(r->tcpWindowSize, o->tcpWindowSize / 1024, 1, 2048);
    range(r->cpicBufferSize, o->dCPICBufSize / 1024, 1, 31);
    copyIn(r->cpicModeName, o->modeName);
    copyIn(r->symbolicDestination, o->sym_dest_name);
    copyIn(r->tpName, o->TP_name);
    copyIn(r->partnerLuName, o->partner_LU_name);
    range(r->ipxBufferSize, long(o->ipxBuffSize / 1024), 1, 16);
    // Copied as raw bytes over the field's full width, with no terminator added; Step::chars
    // bounds its reads for that reason.
    std::memcpy(r->ipx.address, o->ipxServerAddress, sizeof r->ipx.address);
    std::memcpy(r->ipx.socket, o->ipxSocket, sizeof r->ipx.socket);
    range(r->netbiosBufferSize, o->netbiosBufSize / 1024, 1, 31);
    copyIn(r->netbiosName, o->netbiosName);
    copyIn(r->netbiosServerName, o->serverbiosName);
    range(r->netbiosTimeout, o->netbiosTimeout, 0, 120);
    range(r->lanAdapter, o->lanAdapter, 0, 1);
    char abbrev[OPT_LANG_OUTLEN];
    languageAbbrev(o->msgRepositoryName, abbrev, sizeof abbrev);
    if (optLangAbbrev2Radio(abbrev, &r->language.value, 1) != 0) r->language.value = 0;
    copyIn(r->languageName, o->language);
    // Stored formats count from 1 and choices from 0: date format 3 becomes choice 2, while 0 or 6
    // falls back to choice 0.
    r->dateFormat.value = o->date_format >= 1 && o->date_format <= 5 ? o->date_format - 1 : 0;
    r->timeFormat.value = o->time_format >= 1 && o->time_format <= 4 ? o->time_format - 1 : 0;
    r->numberFormat.value = o->number_format >= 1 && o->number_format <= 6 ? o->number_format - 1 : 0;
    r->masksValid = getBitMasks(r);
    return 1;
}

// Builds each mask from three answers: where the value came from, which options file may hold it,
// and whether it is barred from change here. The items' values play no part, and the old mask is
// overwritten whole.
int optionCommonClass::getBitMasks(optCommonGuiData* r)
{
    if (!r) return 0;
    uint32_t env = 0;
    options->optGetEnvironmentType(options, &env);
    for (const optMaskRow& row : optMaskRows(r)) {
        uint8_t source = 0;
        options->optGetSourceEntry(options, row.id, &source);
        unsigned char mask = source & OPTM_SOURCE;
        const optionTableEntry* entry = optRowOfId(options, row.id);
        // Without systemFlag the user bit is given whatever the table says. With it, an option
        // that is not valid for the user, or has no table row, gets the system bit.
        if (!systemFlag || (entry && (entry->validMode & VALID_USER))) mask |= OPTM_USER;
        else mask |= OPTM_SYSTEM;
        bool otherPlatform = entry && entry->environment != ENV_ANY && (entry->environment & env) == 0;
        int forced = 0;
        if (optionObjectP) optionObjectP->optIsOptServerForced(optionObjectP, row.id, &forced);
        // Dropping the file bits keeps the source visible but makes Step::fileBits yield 0 for the
        // item.
        if (otherPlatform || forced) mask &= OPTM_SOURCE;
        *row.mask = mask;
    }
    return 1;
}

// Copies the record back field by field, cutting texts that are longer than their target. The
// server name and the language text in o are left as they were.
int optionCommonClass::updateClientData(clientOptions* o, const optCommonGuiData* r)
{
    if (!o || !r) return 0;
    std::snprintf(o->machineName, sizeof o->machineName, "%s", r->nodeName.value);
    std::snprintf(o->booksCmd, sizeof o->booksCmd, "%s", r->bookReader.value);
    o->guiTreeViewAfterBackup = r->treeViewAfterBackup.value;
    o->tapePrompt = r->tapePrompt.value;
    o->maxTxnByteLimit = r->txnByteLimit.value * 1024;
    logOut(r->errorLog, o->error_log, sizeof o->error_log, &o->errorLogRetDays, &o->errorLogDisposition);
    o->compression = r->compress.value;
    o->compressal = r->compressAlways.value;
    o->slowIncr = r->memoryEfficient.value;
    o->maxRetries = r->changingRetries.value;
    // Reverses the switch in deriveGuiData: choice 1 is code 3, choice 2 is code 4 or 2 depending
    // on the read-only mark, and the rest is code 1.
    if (r->replaceMode.value == 1) o->replace = 3;
    else if (r->replaceMode.value == 2) o->replace = r->replaceMode.readOnly ? 4 : 2;
    else o->replace = 1;
    o->schedMode = r->schedMode.value == 1 ? 2 : 1;
    o->querySchedPeriod = r->querySchedPeriod.value;
    std::snprintf(o->tcpClientAddr, sizeof o->tcpClientAddr, "%s", r->tcpClientAddress.value);
    o->tcpClientPortNum = r->tcpClientPort.value;
    o->retryPeriod = r->retryPeriod.value;
    o->maxCmdRetries = r->maxCmdRetries.value;
    std::snprintf(o->postScheduleCmd, sizeof o->postScheduleCmd, "%s", r->postScheduleCmd.value);
    std::snprintf(o->preScheduleCmd, sizeof o->preScheduleCmd, "%s", r->preScheduleCmd.value);
    logOut(r->schedLog, o->schedLogName, sizeof o->schedLogName, &o->schedLogRetDays, &o->schedLogDisposition);
    // An index outside the table leaves the method code that o already had.
    if (r->commMethod.value >= 0 && r->commMethod.value < optCommRows())
        o->commMethod = commMethodTable[r->commMethod.value].code;
    o->commRestartDuration = r->commRestartDuration.value;
    o->commRestartInterval = r->commRestartInterval.value;
    o->useExtendedDataVerb = r->largeCommBuffers.value;
    std::snprintf(o->pipeName, sizeof o->pipeName, "%s", r->namedPipeName.value);
    o->shmPortNum = r->shmPort.value;
    std::snprintf(o->servqueueName, sizeof o->servqueueName, "%s", r->shmQueueName.value);
    o->tcpBuffSize = uint32_t(r->tcpBufferSize.value) * 1024;
    o->tcpDelay = r->tcpNoDelay.value;
    o->tcpPortNum = r->tcpPort.value;
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "%s", r->tcpServerAddress.value);
    o->tcpWindowSize = r->tcpWindowSize.value * 1024;
    o->dCPICBufSize = r->cpicBufferSize.value * 1024;
    std::snprintf(o->modeName, sizeof o->modeName, "%s", r->cpicModeName.value);
    std::snprintf(o->sym_dest_name, sizeof o->sym_dest_name, "%s", r->symbolicDestination.value);
    std::snprintf(o->TP_name, sizeof o->TP_name, "%s", r->tpName.value);
    std::snprintf(o->partner_LU_name, sizeof o->partner_LU_name, "%s", r->partnerLuName.value);
    o->ipxBuffSize = uint32_t(r->ipxBufferSize.value) * 1024;
    std::memcpy(o->ipxServerAddress, r->ipx.address, sizeof o->ipxServerAddress);
    std::memcpy(o->ipxSocket, r->ipx.socket, sizeof o->ipxSocket);
    o->netbiosBufSize = r->netbiosBufferSize.value * 1024;
    std::snprintf(o->netbiosName, sizeof o->netbiosName, "%s", r->netbiosName.value);
    std::snprintf(o->serverbiosName, sizeof o->serverbiosName, "%s", r->netbiosServerName.value);
    o->netbiosTimeout = r->netbiosTimeout.value;
    o->lanAdapter = r->lanAdapter.value;
    // The first row's abbreviation serves when no compared row has the chosen id; the loop leaves
    // out the table's last row.
    const char* abbrev = optLangTable[0].abbrev;
    for (int i = 0; i < OPT_LANG_ROWS - 1; i++)
        if (int(optLangTable[i].id) == r->language.value) abbrev = optLangTable[i].abbrev;
    std::string name = std::string("zqc") + abbrev + ".txt";
    // Copied with its terminator when it fits whole; otherwise the old name stays, since a cut
    // name would lose its ending.
    if (name.size() < sizeof o->msgRepositoryName) std::memcpy(o->msgRepositoryName, name.c_str(), name.size() + 1);
    o->date_format = r->dateFormat.value + 1;
    o->time_format = r->timeFormat.value + 1;
    o->number_format = r->numberFormat.value + 1;
    return 1;
}

// The preferences' view of the client options: one flat record of the
// items the notebook shows, each with a mask that tells whether it may be
// changed and which file takes its line, and the class that reads the
// options files into it and writes the changed items back.
#pragma once
#include "gui/controllers/optfile.h"
#include "runtime/options/opterror.h"
#include "runtime/options/opttypes.h"
#include "runtime/zqtypes.h"

#include <cstdint>
#include <cstdio>

// Mask bits above the option's source byte.
constexpr unsigned char OPTM_USER   = 0x20;   // changeable, line in the user options file
constexpr unsigned char OPTM_SYSTEM = 0x40;   // changeable, line in the server's stanza
constexpr unsigned char OPTM_SOURCE = 0x1F;

constexpr int OPTG_COMM_ROWS = 9;   // rows of the communication method table

struct optLogFrame {
    char          pathFileName[OPT_LONGPATH_LEN];
    int           pathFileNameSize;
    unsigned char pathMask;
    zqBool_t      pruned;
    uint16_t      retentionDays;
    uint16_t      minDays, maxDays;
    zqBool_t      save;
    unsigned char retentionMask;
};

// A number with the bounds the notebook accepts.
template <typename T> struct optRange {
    T             value;
    T             minimum, maximum;
    unsigned char mask;
};

// A text with its size (the characters its option allows, plus one).
template <int N> struct optText {
    char          value[N];
    int           size;
    unsigned char mask;
};

struct optFlag {
    zqBool_t      value;
    unsigned char mask;
};

struct optCommonGuiData {
    int                 masksValid;
    char                serverName[OPT_NAME_LEN];
    optText<OPT_NAME_LEN>     nodeName;
    optText<OPT_LONGPATH_LEN> bookReader;
    optFlag             treeViewAfterBackup;
    optFlag             tapePrompt;
    optRange<int>       txnByteLimit;          // kilobytes
    optLogFrame         errorLog;
    optFlag             compress;
    optFlag             compressAlways;
    optFlag             memoryEfficient;
    optRange<int>       changingRetries;
    struct {
        char*           value;                 // never derived: no class list is offered
        char**          list;
        unsigned char   mask;
    } dirMC;
    struct {
        int             value;                 // 0 prompt, 1 leave, 2 replace
        zqBool_t        readOnly;
        unsigned char   mask;
    } replaceMode;
    struct {
        int             value;                 // 0 polling, 1 prompted
        unsigned char   mask;
    } schedMode;
    optRange<int16_t>   querySchedPeriod;
    optText<OPT_NAME_LEN>     tcpClientAddress;
    optRange<int>       tcpClientPort;
    optRange<int16_t>   retryPeriod;
    optRange<int16_t>   maxCmdRetries;
    optText<OPT_LONGPATH_LEN> postScheduleCmd;
    optText<OPT_LONGPATH_LEN> preScheduleCmd;
    optLogFrame         schedLog;
    int                 commMethodAvailable[OPTG_COMM_ROWS];
    struct {
        int             value;                 // row of the communication method table
        unsigned char   mask;
    } commMethod;
    optRange<uint16_t>  commRestartDuration;
    optRange<uint16_t>  commRestartInterval;
    optFlag             largeCommBuffers;
    optText<64>         namedPipeName;
    optRange<int>       shmPort;
    optText<32>         shmQueueName;
    optRange<int>       tcpBufferSize;         // kilobytes
    optFlag             tcpNoDelay;
    optRange<int>       tcpPort;
    optText<OPT_NAME_LEN>     tcpServerAddress;
    optRange<int>       tcpWindowSize;         // kilobytes
    optRange<int>       cpicBufferSize;        // kilobytes
    optText<9>          cpicModeName;
    optText<9>          symbolicDestination;
    optText<65>         tpName;
    optText<18>         partnerLuName;
    optRange<int>       ipxBufferSize;         // kilobytes
    struct {
        char            address[20];           // not terminated
        char            socket[4];
        unsigned char   addressMask, socketMask;
    } ipx;
    optRange<int>       netbiosBufferSize;     // kilobytes
    optText<17>         netbiosName;
    optText<17>         netbiosServerName;
    optRange<int>       netbiosTimeout;
    optRange<int>       lanAdapter;
    struct {
        int             value;                 // row of the language table
        unsigned char   mask;
    } language;
    optText<OPT_PATH_LEN> languageName;        // carried, never written
    struct {
        int             value;
        unsigned char   mask;
    } dateFormat, timeFormat, numberFormat;    // format numbers less one
};

class optionCommonClass {
public:
    explicit optionCommonClass(zqBool_t systemFlag);
    ~optionCommonClass();
    optionCommonClass(const optionCommonClass&) = delete;
    optionCommonClass& operator=(const optionCommonClass&) = delete;

    // Reads the options files into the own option object; its record, or
    // null with the failing line in error.
    clientOptions* getClientOptions(optError* error);
    int  deriveGuiData(const clientOptions* options, optCommonGuiData* record);
    int  getBitMasks(optCommonGuiData* record);
    // A new record (zqvFree it) with what the files hold, the items of a
    // file the user may not write unchangeable; null on failure.
    optCommonGuiData* getCommonGuiData(optError* error);
    // Writes every item changed since the last read or write: 1, or 0 when
    // a line was refused or a file could not be written. Only a fully
    // written step counts as written, so a failed one is written again by
    // the next call.
    int  setCommonGuiData(const optCommonGuiData* record);
    int  updateClientData(clientOptions* options, const optCommonGuiData* record);
    int  getDirMCList(char*** list) { if (list) *list = nullptr; return 0; }

    const optCommonGuiData& kept() const { return keptRecord; }
    optionUserFileClass*   userFile() { return userEditor; }
    optionSystemFileClass* systemFile() { return systemEditor; }

    // One option line to the file its mask names; 1 done (or nothing to
    // do), 0 refused.
    int  setOptionString(const optCommonGuiData* record, unsigned char mask, const char* line);

private:
    // Writes the changed items of record over kept into the loaded files.
    int  stageChanges(const optCommonGuiData* record, optCommonGuiData* kept);

    optionUserFileClass*   userEditor = nullptr;
    optionSystemFileClass* systemEditor = nullptr;
    optionObject*          options = nullptr;
    optCommonGuiData       keptRecord;
    zqBool_t               systemFlag;
};

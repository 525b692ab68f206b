// The trace facility: one flag byte per trace class in the global array
// Trace, lines to a trace file (plain, or a ring of a maximum size with a
// header), the standard streams or a console callback, and the log call
// for unexpected conditions that always reaches the error log. Every
// traced site tests its class byte first (TRACE does that). No trace call
// changes errno.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <sys/time.h>

enum TraceClass : int {
    TR_ADMIN = 2, TR_API = 3, TR_AUDIT = 4, TR_COMM = 5, TR_COMMDETAIL = 6,
    TR_COMMFULL = 7, TR_COMPRESS = 8, TR_CONFIG = 9, TR_DIRDETAIL = 10,
    TR_DIROPS = 11, TR_ENTER = 13, TR_ERROR = 14, TR_EXIT = 15,
    TR_FILELISTS = 16, TR_FILEOPS = 17, TR_FIOATTRIBS = 18, TR_FS = 19,
    TR_GENERAL = 20, TR_INCR = 21, TR_INSTR = 22, TR_INSTR_CLIENT = 23,
    TR_INSTR_VERBOSE = 24, TR_INSTR_CLIENT_DETAIL = 25, TR_LINK = 26,
    TR_MEMDETAIL = 27, TR_MEMORY = 28, TR_MESSAGES = 29, TR_NLS = 30,
    TR_NTREGISTRY = 31, TR_PID = 32, TR_POLICY = 33, TR_PREFIX = 34,
    TR_SESSION = 35, TR_SESSVERB = 36, TR_SM = 37, TR_SMSDEBUG = 38,
    TR_SMVERBOSE = 39, TR_TIMESTAMP = 40, TR_TRUSTED = 41, TR_TXN = 42,
    TR_VERBADMIN = 43, TR_VERBINFO = 44, TR_WINUAETRAP = 45, TR_INSTR_API = 46,
    TR_FSPS = 47, TR_TEST = 48, TR_STATS = 49, TR_CONFIRM = 50, TR_EVENT = 51,
    TR_SMLOG = 52, TR_DMI = 53, TR_THREAD = 54, TR_95REGISTRY = 55,
    TR_EVENTLOG = 56, TR_TID = 57, TR_DFS = 58, TR_API_DETAIL = 59,
};
constexpr int TR_CLASS_COUNT = 60;
constexpr int TR_CLASS_MASK  = 0x7FFF;   // bit 15 of a class number is ignored by the log calls

extern unsigned char Trace[TR_CLASS_COUNT];

// Console callback: called as callback(kind, text, data).
enum trConsoleMsg_t : int {
    trConsoleOpen  = 0,   // text null; answer 0 to accept the console
    trConsoleText  = 1,   // one piece of trace text
    trConsoleClose = 2,
};
typedef int (*trConsoleCallback_t)(trConsoleMsg_t kind, char* text, void* data);

constexpr int      TR_FILENAME_LEN     = 84;     // kept name with its zero byte; longer names are refused
constexpr int      TR_NAME_MAX         = 1023;
constexpr int      TR_LINE_LEN         = 3584;   // one formatted trace text
constexpr long     TR_WRAP_HEADER_LEN  = 35;     // "ORYX trace  <end:12><max:10>\n"
constexpr long     TR_WRAP_RESTART     = 36;     // where a wrapped ring continues
constexpr char     TR_CLOSE_MARKER[]   = "end of data - close\n\n";   // written at trClose
// Room kept behind an entry: for the end marker, and for the longer close
// marker that takes its place, so that a closed ring stays within its maximum.
constexpr long     TR_WRAP_SLACK       = sizeof TR_CLOSE_MARKER - 1;
constexpr unsigned TR_WRAP_MIN_STORED  = 10240;  // a stored maximum below this starts afresh
constexpr int      TR_FILE_MODE        = 0600;   // a created trace file is its owner's alone
constexpr int      TR_STATUS_ON = 101, TR_STATUS_OFF = 102, TR_STATUS_ALL = 103;

struct TraceObject {
    FILE*               stream;            // stderr after a reset, stdout, or the trace file
    FILE*               errRoute;          // extra destination of repository messages below 10000
    int32_t             timeBaseRestart;   // the next elapsed-time stamp restarts the time base
    int32_t             commTracing;       // a communication class is on
    int32_t             wrap;              // the trace file is a ring
    int32_t             firstEnable;       // the first trEnable turns TIMESTAMP and PREFIX on
    int32_t             stdoutAllowed;     // 0: nothing goes to the standard streams
    char                fileName[TR_FILENAME_LEN];
    struct timeval      timeBase;          // elapsed-time stamps
    double              prevStamp;
    int32_t             prevDetailEvent;   // detailed timing
    uint32_t            maxLen;            // TRACEMAX in bytes
    int32_t             maxSet;            // trMaxLen accepted a maximum
    uint16_t            seqNum;            // grows at every enable, reset and test flag change
    int32_t             active;            // output only while 1
    int32_t             consoleMode;       // lines go to the console callback
    trConsoleCallback_t consoleCb;
    void*               consoleData;
};
extern TraceObject* traceObj;

int          new_TraceObject();            // 0, or RC_NO_MEMORY
void         delete_TraceObject();
int          isTraceInitialized();
TraceObject* getGlobalTraceObject();

int  trBegin(const char* name);           // file name, "STDOUT" or "CONSOLE"; 0, or -1
int  trEnable(const char* list);          // 0, or -1 for an unknown name
int  trMaxLen(unsigned long max);
void trReset();
void trClose();
int  trStatus(int kind);
void trQuery();
void trInstallConsoleCallback(trConsoleCallback_t callback, void* data);
void trStartTracing();
void trStopTracing();
void trSetNoStdout();
int  trIsCommTracingEnabled();
int  trGetTraceState();
FILE* trGet();
void trSet(FILE* stream);
const char* trGetTraceFileName();
void trRouteErrToFile(FILE* stream);
uint16_t trGetSeqNum();
void trSetSeqNum(uint16_t n);

int trPrintf(const char* file, unsigned line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int trTracePoint(const char* file, unsigned line, int cls, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int trLogPrintf(const char* file, unsigned line, int cls, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int trNlsPrintf(const char* file, unsigned line, unsigned msgNum, ...);
int trNlsTracePoint(const char* file, unsigned line, int cls, unsigned msgNum, ...);
int trNlsLogPrintf(const char* file, unsigned line, int cls, unsigned msgNum, ...);
int trNlsvLogPrintf(const char* file, unsigned line, int cls, unsigned msgNum, va_list args);
int trPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
int trPrintStr(const char* buffer, int length, int mode);
void TrId();
void trPrintVerb(const unsigned char* verb);
void trLogVerb(const unsigned char* verb);

// For the instrumentation (elapsed-time stamp and timing tables): whether
// output is possible, and the two ways a text is written.
bool trCanOutPut();
int  trOutStamped(const char* text);      // behind the TIMESTAMP, PID and TID prefix
int  trOutPlain(const char* text);
// The elapsed-time stamp written before a line while INSTR is on (form 1
// for repository-message lines); it belongs to the instrumentation.
void trPrintTime(int messageForm);

// Call-site forms: TRACE tests the class byte; TRLOG always reaches the error log.
#define TRACE(cls, ...) \
    do { if (Trace[(cls)]) trTracePoint(__FILE_NAME__, __LINE__, (cls), __VA_ARGS__); } while (0)
#define TRLOG(cls, ...) trLogPrintf(__FILE_NAME__, __LINE__, (cls), __VA_ARGS__)
#define TRNLSLOG(cls, ...) trNlsLogPrintf(__FILE_NAME__, __LINE__, (cls), __VA_ARGS__)

// Test flags: switches with an optional number, set by the TESTFLAGS option,
// that selected modules consult to change their behaviour for testing and
// tuning. Flags are only ever added during a process.
#pragma once
#include <cstdint>

enum TestFlagCode : int {
    TF_NONE = 0, TF_NODATA = 1, TF_BUMPDAYS = 2, TF_ZQTASTOP = 3, TF_CLIENTSTOP = 4,
    TF_RC2FILE = 5, TF_ENDTXN = 6, TF_NODETACH = 7, TF_RETURNRC = 8, TF_DISABLENQR = 9,
    TF_CONFIRMBYTES = 10, TF_CONFIRMREADS = 11, TF_CONFIRMINIT = 12, TF_CONFIRMOBJTIME = 13,
    TF_CONFIRMTXNTIME = 14, TF_NOREADBUFF = 15, TF_PERFORMANCE = 16, TF_RANDOM = 17,
    TF_CONTINUERESTORE = 18, TF_NOSIGMASK = 19, TF_WEBEVENTLOG = 20, TF_DISPLAYNATIVECP = 21,
    TF_DISABLENONBLOCKING = 22, TF_POLLDELAYTIME = 23, TF_USESPX = 24, TF_ALLOWNETBIOS = 25,
    TF_ALLOWNAMEDPIPES = 26, TF_MAXTCPRECVSIZE = 27, TF_AGENTTIMEOUT = 28, TF_USEOEMCODEPAGE = 29,
    TF_EXCLUDENETWORKFS = 30, TF_EXCLUDEREMOVABLEFS = 31, TF_CADTCPPORT = 32, TF_ASCIIOBJNAMES = 33,
    TF_EBCDICOBJNAMES = 34, TF_SENDVERBSIZE = 35, TF_IGNORESOCKETS = 37, TF_DIAGENTTCPPORT = 38,
    TF_INSTALLCONSOLE = 39, TF_OEMNLSREPOS = 40, TF_ANSINLSREPOS = 41, TF_OEMLOGMSGS = 42,
    TF_ANSILOGMSGS = 43, TF_OEMDISPLAY = 44, TF_ANSIDISPLAY = 45, TF_PERFMON = 46, TF_LONGNAME = 47,
};
constexpr int TF_COUNT = 48;

// One flag: set, and the number given with it ("NAME:n"; 0 without one).
struct trTestFlag {
    uint8_t  set;
    uint32_t value;
};
extern trTestFlag trTestVec[TF_COUNT];

struct TestClassEntry {
    const char* name;
    int         code;
};
constexpr int TF_TABLE_ROWS = 48;   // RETURNRC twice, nothing for code 36
extern const TestClassEntry TestClassTable[TF_TABLE_ROWS];

// Sets the flags of a blank-separated list ("BUMPDAYS:3 NODETACH", "ALL:5");
// names in any case. 0, or -1 at the first name that is no test flag (or
// whose number is not decimal), with a line on standard error.
int trProcTestFlags(const char* list);

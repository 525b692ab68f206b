// The settings block (CommInfo) of a communication object: one 164-byte
// layout per method, filled from the option record before the method is
// loaded and before each open, and read or written field by item number.
#pragma once
#include "runtime/options/optrecord.h"

#include <cstdint>

constexpr int COMM_INFO_LEN = 164;
constexpr int COMM_ADDR_LEN = 65;   // server and client address texts

// Method codes of the COMMMETHOD option; only TCP/IP loads on this platform.
enum : int {
    COMM_TCPIP = 1, COMM_SNA = 6, COMM_IPXSPX = 7, COMM_NETBIOS = 8,
    COMM_NAMEDPIPES = 9, COMM_SHAREDMEM = 11, COMM_SECURE_TCPIP = 13,
    COMM_METHOD_MAX = 13,
};

struct TcpCommInfo {
    int32_t  serverPort;
    int32_t  clientPort;
    char     clientAddr[COMM_ADDR_LEN];
    char     name[8];                      // no option of this build fills it
    char     serverAddr[COMM_ADDR_LEN];
    int32_t  windowSize;                   // bytes
    uint32_t buffSize;                     // bytes
    int32_t  debug;
    int32_t  noDelay;
};

struct SnaCommInfo {
    char    symDest[9];
    char    partnerLU[18];
    char    tpName[65];
    char    modeName[9];
    int32_t bufSize;
};

struct IpxCommInfo {
    char     socket[4];
    char     serverAddr[20];
    uint32_t word;
    uint8_t  field6[6];
    uint8_t  byte1;
    uint8_t  byte2;
    uint32_t bufSize;
};

struct NetbiosCommInfo {
    char    localName[17];
    char    serverName[17];
    int32_t bufSize;
    int32_t timeout;
    int32_t adapter;
};

struct PipeCommInfo {
    char pipeName[64];
};

struct ShmCommInfo {
    char    queueName[32];
    int32_t port;
};

union CommInfo {
    uint8_t         raw[COMM_INFO_LEN];
    TcpCommInfo     tcp;
    SnaCommInfo     sna;
    IpxCommInfo     ipx;
    NetbiosCommInfo netbios;
    PipeCommInfo    pipe;
    ShmCommInfo     shm;
};
static_assert(sizeof(TcpCommInfo) == COMM_INFO_LEN, "TCP/IP settings fill the block");
static_assert(sizeof(CommInfo) == COMM_INFO_LEN, "every layout fits the block");

// TCP/IP option items.
enum : int {
    TCP_OPT_SERVER_PORT = 0, TCP_OPT_CLIENT_PORT = 1, TCP_OPT_WINDOW = 2, TCP_OPT_DEBUG = 3,
    TCP_OPT_NODELAY = 4, TCP_OPT_BUFFSIZE = 5, TCP_OPT_NAME = 6, TCP_OPT_SERVER_ADDR = 7,
    TCP_OPT_CLIENT_ADDR = 8,
};

int sizeofCommInfo();

// Fills a method's block from the option record; 0, or 156 for a method
// without a settings block.
int commInfoFill(CommInfo* info, const clientOptions* opts, int method);

// Copies one field between the block and the caller's memory by item
// number (texts as texts, cut to the field); 1, or 0 for an unknown item.
int commInfoSetItem(CommInfo* info, int method, int item, const void* value);
int commInfoGetItem(const CommInfo* info, int method, int item, void* value);

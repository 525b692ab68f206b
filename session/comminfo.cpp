// Settings blocks of the communication methods: the option fields each
// method takes, and a field table per method for item access.
#include "session/comminfo.h"
#include "runtime/retcodes.h"

#include <cstddef>
#include <cstring>

namespace {

// Fills a method's settings block from the option record and gives access to single fields by item
// number. The tables below describe each field by offset, size and kind; commInfoSetItem and
// commInfoGetItem look the item up through fieldsOf and copy at that offset in the raw block.
// commInfoFill does not use the tables but assigns the members directly.
struct Field {
    size_t offset;
    size_t size;
    bool   text;
};

// Offsets count from the start of the CommInfo union, so they can be added to info->raw. The null
// pointer is never followed, because sizeof does not evaluate its operand.
#define F(member, text) {offsetof(CommInfo, member), sizeof(((CommInfo*)nullptr)->member), text}

// The position in the table is the item number, so the order must match the TCP_OPT_ values and
// not the struct. Item 7, TCP_OPT_SERVER_ADDR, finds serverAddr at offset 81 (4 + 4 + 65 + 8) with
// 65 bytes.
const Field kTcp[] = {
    F(tcp.serverPort, false), F(tcp.clientPort, false),
    F(tcp.windowSize, false), F(tcp.debug, false),
    F(tcp.noDelay, false),    F(tcp.buffSize, false),
    F(tcp.name, false),       F(tcp.serverAddr, true),
    F(tcp.clientAddr, true),
};
const Field kSna[] = {
    F(sna.symDest, true), F(sna.partnerLU, true), F(sna.tpName, true),
    F(sna.modeName, true), F(sna.bufSize, false),
};
const Field kIpx[] = {
    F(ipx.socket, false), F(ipx.serverAddr, true), F(ipx.word, false),
    F(ipx.field6, false), F(ipx.byte1, false),     F(ipx.byte2, false),
    F(ipx.bufSize, false),
};
const Field kNetbios[] = {
    F(netbios.localName, true), F(netbios.serverName, true), F(netbios.bufSize, false),
    F(netbios.timeout, false),  F(netbios.adapter, false),
};
const Field kPipe[] = {F(pipe.pipeName, true)};
const Field kShm[]  = {F(shm.queueName, true), F(shm.port, false)};
#undef F

struct Table {
    const Field* fields;
    int          count;
};

template <int N> Table table(const Field (&f)[N]) { return {f, N}; }

Table fieldsOf(int method)
{
    switch (method) {
    case COMM_TCPIP:      return table(kTcp);
    case COMM_SNA:        return table(kSna);
    case COMM_IPXSPX:     return table(kIpx);
    case COMM_NETBIOS:    return table(kNetbios);
    case COMM_NAMEDPIPES: return table(kPipe);
    case COMM_SHAREDMEM:  return table(kShm);
    // A count of 0 makes the range check refuse any item, so callers need no separate test for the
    // method.
    default:              return {nullptr, 0};
    }
}

void textCopy(char* dst, size_t size, const char* src)
{
    // Keeps one byte for the terminator, so size must be at least 1. A 12-character text for the
    // 9-byte symDest is cut to 8 characters and a zero.
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

template <size_t N> void text(char (&dst)[N], const char* src) { textCopy(dst, N, src); }

} // namespace

int sizeofCommInfo() { return COMM_INFO_LEN; }

int commInfoFill(CommInfo* info, const clientOptions* o, int method)
{
    // Only fields that have an option are written and the block is not cleared first, so ipx.word,
    // for example, keeps what it held.
    switch (method) {
    case COMM_TCPIP: {
        TcpCommInfo& t = info->tcp;
        t.serverPort = o->tcpPortNum;
        t.clientPort = o->tcpClientPortNum;
        text(t.clientAddr, o->tcpClientAddr);
        text(t.serverAddr, o->tcpServerAddr);
        t.windowSize = o->tcpWindowSize;
        t.buffSize = o->tcpBuffSize;
        t.debug = o->tcpDebug;
        t.noDelay = o->tcpDelay;
        return RC_OK;
    }
    case COMM_SNA:
        text(info->sna.symDest, o->sym_dest_name);
        text(info->sna.partnerLU, o->partner_LU_name);
        text(info->sna.tpName, o->TP_name);
        text(info->sna.modeName, o->modeName);
        info->sna.bufSize = o->dCPICBufSize;
        return RC_OK;
    case COMM_IPXSPX:
        // The socket is 4 raw bytes without a terminator, so it is not copied as text.
        memcpy(info->ipx.socket, o->ipxSocket, sizeof info->ipx.socket);
        text(info->ipx.serverAddr, o->ipxServerAddress);
        info->ipx.bufSize = o->ipxBuffSize;
        return RC_OK;
    case COMM_NETBIOS:
        text(info->netbios.localName, o->netbiosName);
        text(info->netbios.serverName, o->serverbiosName);
        info->netbios.bufSize = o->netbiosBufSize;
        info->netbios.timeout = o->netbiosTimeout;
        info->netbios.adapter = o->lanAdapter;
        return RC_OK;
    case COMM_NAMEDPIPES:
        text(info->pipe.pipeName, o->pipeName);
        return RC_OK;
    case COMM_SHAREDMEM:
        text(info->shm.queueName, o->servqueueName);
        info->shm.port = o->shmPortNum;
        return RC_OK;
    default:
        return RC_COMM_METHOD_UNSUPPORTED;
    }
}

int commInfoSetItem(CommInfo* info, int method, int item, const void* value)
{
    Table t = fieldsOf(method);
    if (item < 0 || item >= t.count) return 0;
    const Field& f = t.fields[item];
    uint8_t* dst = info->raw + f.offset;
    if (f.text) {
        textCopy(reinterpret_cast<char*>(dst), f.size, static_cast<const char*>(value));
    } else {
        // Copies the full field width, so value must point to at least f.size bytes; a text needs
        // only its terminator.
        memcpy(dst, value, f.size);
    }
    return 1;
}

int commInfoGetItem(const CommInfo* info, int method, int item, void* value)
{
    Table t = fieldsOf(method);
    if (item < 0 || item >= t.count) return 0;
    const Field& f = t.fields[item];
    // Texts too are copied at full width, so the caller's memory must hold the whole field, 65
    // bytes for a TCP/IP address.
    memcpy(value, info->raw + f.offset, f.size);
    return 1;
}

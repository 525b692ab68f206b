// The communication object: method loading, the generic operations with
// and without a method, the settings blocks of every method, the global
// start and end table, and the secure-socket layer that cannot start.
#include "session/commfunc.h"
#include "session/commobj.h"
#include "session/sslsock.h"
#include "session/tcpip.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "tests/support/sessiontest.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>

namespace {

// Fixture in which a test starts with its own pool, one object that has no method loaded, and an
// options record of zero bytes. The start and end table belongs to no object, so SetUp resets it
// first; otherwise routines installed by an earlier test would still hold their entries.
struct Comm : ::testing::Test {
    MemPool pool = MEMPOOL_INVALID;
    CommObject* obj = nullptr;
    std::unique_ptr<clientOptions> opts = std::make_unique<clientOptions>();
    void SetUp() override
    {
        commInitGlobalFuncTable();
        pool = mpCreate(16);
        ASSERT_NE(pool, MEMPOOL_INVALID);
        obj = commNewCommMethod(pool, nullptr);
        ASSERT_NE(obj, nullptr);
        memset(opts.get(), 0, sizeof(clientOptions));
    }
    // Apart from the first test, none destroys its objects one by one; they were made with this
    // pool and go when it is destroyed.
    void TearDown() override { mpDestroy(pool); }
};

int starts = 0;
int ends = 0;
// The comma expression counts the call and then gives 7, a result that cannot be mistaken for the
// 0 that commInit gives when an entry is empty.
int countStart(int) { return ++starts, 7; }
int countEnd(int) { return ++ends, 0; }

} // namespace

TEST_F(Comm, NewObjectIsEmptyWithAZeroSettingsBlock)
{
    EXPECT_EQ(obj->sk.fd, -1);
    EXPECT_EQ(obj->sess, nullptr);
    CommInfo* info = commGetCommInfo(obj);
    ASSERT_NE(info, nullptr);
    for (int i = 0; i < COMM_INFO_LEN; ++i) ASSERT_EQ(info->raw[i], 0);
    EXPECT_EQ(sizeofCommInfo(), 164);
    // The object's function table is filled at creation, before any method is loaded, so callers
    // can go through obj->commFunc without testing the pointers.
    EXPECT_EQ(obj->commFunc.commOpen, commOpen);
    EXPECT_EQ(commDestroyCommMethod(obj), 0);
}

// The calls go through the object's table, which is already set. What is missing are the method's
// own operations, and that gives RC_COMM_METHOD_UNSUPPORTED rather than a jump through a null
// pointer.
TEST_F(Comm, WithoutAMethodEveryDataOperationFails)
{
    EXPECT_EQ(obj->commFunc.commLoad(obj, COMM_NETBIOS), RC_COMM_METHOD_UNSUPPORTED);
    char buf[8] = {};
    int err = 0;
    EXPECT_EQ(obj->commFunc.commOpen(obj), RC_COMM_METHOD_UNSUPPORTED);
    EXPECT_EQ(obj->commFunc.commRead(obj, buf, 8), RC_COMM_METHOD_UNSUPPORTED);
    // This result is a byte count, so it can only signal failure by -1; the reason comes back
    // through the last argument.
    EXPECT_EQ(obj->commFunc.commReadAvailable(obj, buf, 8, &err), -1);
    EXPECT_EQ(err, RC_COMM_METHOD_UNSUPPORTED);
    EXPECT_EQ(obj->commFunc.commWrite(obj, buf, 8), RC_COMM_METHOD_UNSUPPORTED);
    EXPECT_EQ(obj->commFunc.commFlush(obj), RC_COMM_METHOD_UNSUPPORTED);
    EXPECT_EQ(obj->commFunc.commInitInbound(obj), RC_COMM_METHOD_UNSUPPORTED);
    EXPECT_EQ(obj->commFunc.commAcceptInbound(obj, obj, 0), RC_COMM_METHOD_UNSUPPORTED);
    // Nothing to close or end is no failure.
    EXPECT_EQ(obj->commFunc.commClose(obj), 0);
    EXPECT_EQ(obj->commFunc.commTerminateInbound(obj), 0);
    obj->commFunc.commAbort(obj);
    EXPECT_EQ(obj->commFunc.commGetLastError(obj), 0);
    // The text starts as "x" so that the empty string below proves commGetValue wrote to it even
    // though it returned 0.
    char text[COMM_VALUE_LEN] = "x";
    EXPECT_EQ(obj->commFunc.commGetValue(obj, COMM_VALUE_PORT, text), 0);
    EXPECT_STREQ(text, "");
    for (int m : {0, 2, 3, 6, 7, 9, 11, 13, 99}) EXPECT_EQ(commLoad(obj, m), RC_COMM_METHOD_UNSUPPORTED) << m;
}

// Loading does two things: it fills methodOps in the object and claims the method's start and end
// entries in the global table. Installing returns 1 for a free entry, so the two 0 results below
// show that the load has already claimed both.
TEST_F(Comm, LoadingTcpIpInstallsItsOperationsAndStartsItOnce)
{
    EXPECT_EQ(commLoad(obj, COMM_TCPIP), 0);
    EXPECT_EQ(obj->method, 1u);
    EXPECT_EQ(obj->methodOps.open, TcpOpen);
    // The start and end entries are taken now: nothing is installed over them.
    EXPECT_EQ(commInstallGlobalFunc(COMM_TCPIP, COMM_GLOBAL_START, countStart), 0);
    EXPECT_EQ(commInstallGlobalFunc(COMM_TCPIP, COMM_GLOBAL_END, countEnd), 0);
    // A second object loads the same method although its entries are taken, so a refused install
    // must not make the load fail.
    CommObject* second = commNewCommMethod(pool, nullptr);
    EXPECT_EQ(commLoad(second, COMM_TCPIP), 0);
    // A failed load of another method clears the operations again.
    EXPECT_EQ(commLoad(second, COMM_SNA), RC_COMM_METHOD_UNSUPPORTED);
    // The second object held the TCP/IP operations until the refused load. It does not fall back
    // to them: open is null and commOpen fails as on a new object.
    EXPECT_EQ(second->methodOps.open, nullptr);
    EXPECT_EQ(commOpen(second), RC_COMM_METHOD_UNSUPPORTED);
}

// An entry is the pair of method number and start or end. The first routine installed stays, and
// later ones are refused with 0 until the table is reset.
TEST_F(Comm, GlobalTableRunsEachRoutineOnItsEntry)
{
    // The counters outlive a test, so they are cleared here before their exact values are
    // compared.
    starts = ends = 0;
    EXPECT_EQ(commInstallGlobalFunc(5, COMM_GLOBAL_START, countStart), 1);
    EXPECT_EQ(commInstallGlobalFunc(5, COMM_GLOBAL_START, countEnd), 0);   // taken
    EXPECT_EQ(commInstallGlobalFunc(5, COMM_GLOBAL_END, countEnd), 1);
    // Nothing was installed for 14 before, so this refusal comes from the number itself and not
    // from a taken entry.
    EXPECT_EQ(commInstallGlobalFunc(14, COMM_GLOBAL_START, countStart), 0);
    // commInit hands back the start routine's own result. The 7 also shows that the refused
    // countEnd did not replace countStart.
    EXPECT_EQ(commInit(5), 7);
    EXPECT_EQ(commInit(4), 0);   // nothing installed
    commGlobalTerminate();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    // The reset forgets the routines without running them: commInit(5) now gives 0 instead of 7,
    // and starts stays at 1.
    commInitGlobalFuncTable();
    EXPECT_EQ(commInit(5), 0);
    EXPECT_EQ(starts, 1);
}

// One options record holds the values of several methods, and setCommInfo copies those of the
// method asked for. The calls refill the same block of the same object, so each method's checks
// must come before the next call.
TEST_F(Comm, SettingsBlocksOfEveryMethod)
{
    strcpy(opts->pipeName, "\\PIPE\\ZQVSERV");
    strcpy(opts->netbiosName, "ORYX");
    strcpy(opts->serverbiosName, "ORYXSERV1");
    opts->netbiosBufSize = 16384;
    opts->netbiosTimeout = 60;
    opts->lanAdapter = 2;
    strcpy(opts->servqueueName, "\\QUEUES\\ORYX\\ZQVSERV");
    opts->shmPortNum = 1510;
    strcpy(opts->TP_name, "tpname");
    opts->dCPICBufSize = 31744;
    // Copied by length because the zero bytes are part of the value; a string copy would stop at
    // the first of them.
    memcpy(opts->ipxSocket, "\x85\x22\0\0", 4);
    opts->ipxBuffSize = 4096;
    opts->tcpPortNum = 1500;
    opts->tcpClientPortNum = 1501;
    strcpy(opts->tcpServerAddr, "127.0.0.1");
    strcpy(opts->tcpClientAddr, "client.example");
    opts->tcpWindowSize = 32768;
    opts->tcpBuffSize = 31744;
    opts->tcpDebug = 1;

    CommInfo* info = commGetCommInfo(obj);
    ASSERT_EQ(setCommInfo(obj, opts.get(), COMM_NAMEDPIPES), 0);
    EXPECT_STREQ(info->pipe.pipeName, "\\PIPE\\ZQVSERV");
    EXPECT_STREQ(reinterpret_cast<char*>(info->raw), "\\PIPE\\ZQVSERV");   // first field of the block
    ASSERT_EQ(setCommInfo(obj, opts.get(), COMM_NETBIOS), 0);
    // The record also has netbiosName "ORYX", so this shows that serverName is taken from
    // serverbiosName.
    EXPECT_STREQ(info->netbios.serverName, "ORYXSERV1");
    EXPECT_EQ(info->netbios.adapter, 2);
    ASSERT_EQ(setCommInfo(obj, opts.get(), COMM_SHAREDMEM), 0);
    EXPECT_EQ(info->shm.port, 1510);
    ASSERT_EQ(setCommInfo(obj, opts.get(), COMM_SNA), 0);
    EXPECT_STREQ(info->sna.tpName, "tpname");
    ASSERT_EQ(setCommInfo(obj, opts.get(), COMM_IPXSPX), 0);
    EXPECT_EQ(info->ipx.bufSize, 4096u);
    for (int m : {2, 3, 4, 5, 10, 12, 42}) EXPECT_EQ(setCommInfo(obj, opts.get(), m), RC_COMM_METHOD_UNSUPPORTED) << m;

    ASSERT_EQ(setCommInfo(obj, opts.get(), COMM_TCPIP), 0);
    // Neighbouring options have different values, such as ports 1500 and 1501 or window 32768 and
    // buffer 31744, so a swapped field would show.
    EXPECT_EQ(info->tcp.serverPort, 1500);
    EXPECT_EQ(info->tcp.clientPort, 1501);
    EXPECT_STREQ(info->tcp.serverAddr, "127.0.0.1");
    EXPECT_STREQ(info->tcp.clientAddr, "client.example");
    EXPECT_EQ(info->tcp.buffSize, 31744u);
    EXPECT_EQ(info->tcp.debug, 1);

    // Item access of the methods that do not load.
    char name[64] = {};
    // The block holds TCP/IP settings by now, so only the return codes are checked: 1 for an item
    // the method has, 0 for one it does not.
    EXPECT_EQ(commInfoGetItem(info, COMM_NAMEDPIPES, 0, name), 1);
    EXPECT_EQ(commInfoGetItem(info, COMM_NAMEDPIPES, 1, name), 0);
}

// The item number decides what the untyped pointer refers to: an int32_t for items 0 to 5, eight
// raw bytes for the name, a terminated string for the addresses. The result is 1 for a known item
// and 0 otherwise.
TEST_F(Comm, TcpOptionsRoundTripByItem)
{
    ASSERT_EQ(commLoad(obj, COMM_TCPIP), 0);
    // The index is the item number, so the order matters: item 2 is set to 65536 and must read
    // back as 65536, which a 16-bit field could not hold.
    int32_t values[] = {1600, 1601, 65536, 1, 1, 8192};
    for (int item = 0; item <= 5; ++item) {
        EXPECT_EQ(commSetCommOption(obj, item, &values[item]), 1);
        int32_t back = 0;
        EXPECT_EQ(commGetCommOption(obj, item, &back), 1);
        EXPECT_EQ(back, values[item]) << item;
    }
    // The name fills all eight bytes and has no terminator, hence memcmp instead of a string
    // comparison.
    char name[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, nameBack[8] = {};
    EXPECT_EQ(commSetCommOption(obj, TCP_OPT_NAME, name), 1);
    EXPECT_EQ(commGetCommOption(obj, TCP_OPT_NAME, nameBack), 1);
    EXPECT_EQ(memcmp(name, nameBack, 8), 0);
    char addr[COMM_ADDR_LEN] = {};
    EXPECT_EQ(commSetCommOption(obj, TCP_OPT_SERVER_ADDR, "10.1.2.3"), 1);
    EXPECT_EQ(commGetCommOption(obj, TCP_OPT_SERVER_ADDR, addr), 1);
    EXPECT_STREQ(addr, "10.1.2.3");
    // A text longer than its field is cut, never written past it.
    std::string longText(200, 'x');
    EXPECT_EQ(commSetCommOption(obj, TCP_OPT_CLIENT_ADDR, longText.c_str()), 1);
    EXPECT_EQ(commGetCommOption(obj, TCP_OPT_CLIENT_ADDR, addr), 1);
    EXPECT_EQ(strlen(addr), size_t(COMM_ADDR_LEN - 1));
    EXPECT_EQ(commSetCommOption(obj, 9, values), 0);
    EXPECT_EQ(commGetCommOption(obj, -1, values), 0);

    // The whole block at once.
    CommInfo block{};
    block.tcp.serverPort = 4242;
    commLoadCommOptions(obj, &block);
    EXPECT_EQ(commGetCommInfo(obj)->tcp.serverPort, 4242);

    // commCopyComm copies the settings and the socket state.
    CommObject* copy = commNewCommMethod(pool, nullptr);
    obj->port = 777;
    commCopyComm(obj, copy);
    EXPECT_EQ(copy->port, 777);
    EXPECT_EQ(commGetCommInfo(copy)->tcp.serverPort, 4242);
    // The copy keeps a block of its own, so the contents were copied and not the pointer; later
    // changes to one object's settings do not reach the other.
    EXPECT_NE(commGetCommInfo(copy), commGetCommInfo(obj));
}

TEST_F(Comm, GetValueTexts)
{
    ASSERT_EQ(commLoad(obj, COMM_TCPIP), 0);
    char text[COMM_VALUE_LEN];
    commSetCommOption(obj, TCP_OPT_CLIENT_ADDR, "192.168.7.9");
    EXPECT_EQ(commGetValue(obj, COMM_VALUE_CLIENT_ADDR, text), 1);
    EXPECT_STREQ(text, "192.168.7.9");
    commSetCommOption(obj, TCP_OPT_CLIENT_ADDR, "localhost");
    EXPECT_EQ(commGetValue(obj, COMM_VALUE_CLIENT_ADDR, text), 1);
    EXPECT_STREQ(text, "127.0.0.1");
    // The port text comes from the object's own port field; the client port among the settings was
    // not set here.
    obj->port = 1501;
    EXPECT_EQ(commGetValue(obj, COMM_VALUE_PORT, text), 1);
    EXPECT_STREQ(text, "1501");
    EXPECT_EQ(commGetValue(obj, 4, text), 0);
}

TEST(SecureSockets, TheSecureMethodCannotStartAndTcpIpDoesNotNeedIt)
{
    EXPECT_EQ(TcpInit(COMM_SECURE_TCPIP), RC_TCPIP_FAILURE);
    // Ending a method whose start failed is no error, and the failed start does not keep plain
    // TCP/IP from starting afterwards.
    EXPECT_EQ(TcpEnd(COMM_SECURE_TCPIP), 0);
    EXPECT_EQ(TcpInit(COMM_TCPIP), 0);
    EXPECT_EQ(new_SslGlobalObj(), nullptr);
    SslKitTable kit;
    // The fill makes the pointers non-null, so the null checks below prove that psVrelInit clears
    // the table even when it fails.
    memset(&kit, 0xAB, sizeof kit);
    EXPECT_EQ(psVrelInit(&kit), -1);
    EXPECT_EQ(kit.read, nullptr);
    EXPECT_EQ(kit.initialise, nullptr);
}

namespace {
// Two different codes, so that the log shows which routine failed.
ssize_t failingRead(void*, void*, size_t) { return -7; }
ssize_t failingWrite(void*, const void*, size_t) { return -9; }
} // namespace

TEST(SecureSockets, KitFailuresGiveTcpIpFailureAndTheirMessage)
{
    SslKitTable kit{};
    kit.read = failingRead;
    kit.write = failingWrite;
    SslSocketObj s{};
    s.kit = &kit;
    char buf[4];
    LogCapture log;
    // The caller gets one common code for both failures; the kit's own -7 and -9 appear only in
    // the log.
    EXPECT_EQ(sslSocketRecv(&s, buf, 4), RC_TCPIP_FAILURE);
    EXPECT_EQ(sslSocketSend(&s, buf, 4), RC_TCPIP_FAILURE);
    EXPECT_EQ(log.count("sslSocketRead(): Error -7 reading data."), 1u);
    EXPECT_EQ(log.count("sslSocketWrite(): Error -9 writing data."), 1u);
}

TEST(SecureSockets, KeyRingPasswordIsASettingNeverLogged)
{
    EXPECT_STREQ(sslGetKeyRingPassword(), SSL_KEYRING_PASSWORD_DEFAULT);
    LogCapture log;
    sslSetKeyRingPassword("Another-Secret");
    EXPECT_STREQ(sslGetKeyRingPassword(), "Another-Secret");
    // Called while the log is captured, so that messages from the failing start are searched for
    // the password too.
    EXPECT_EQ(new_SslGlobalObj(), nullptr);
    EXPECT_EQ(log.count("Another-Secret"), 0u);
    // The password is shared by the whole process, so the default is put back for later tests.
    sslSetKeyRingPassword(SSL_KEYRING_PASSWORD_DEFAULT);
}

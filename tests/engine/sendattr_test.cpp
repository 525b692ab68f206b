// The attributes in their network form against an independent encoder
// (python3 struct) and the session layer's reader, the binding kept across
// a fresh status call, and the confirm thresholds and counts.
#include "engine/confirm.h"
#include "fileaccess/fioattrlocal.h"
#include "engine/sendobj.h"
#include "runtime/int64.h"
#include "runtime/retcodes.h"
#include "session/cuattrnet.h"
#include "tests/engine/sendtest.h"

#include <gtest/gtest.h>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// The 97 bytes from the record's fields, packed by Python: big-endian but
// for the seven platform words, and the flag bits placed by its own rule.
constexpr const char* kEncoder = R"(
import struct, sys
v = [int(x) for x in sys.stdin.read().split()]
(platform, fstype, version, size, objtype, flags, flags2, depkind, inode, mode, uid, gid, mtime, ctime,
 aclsize, atime, kb, w0, w1, w2, w3, w4, w5, w6, aclsum, major, minor) = v
bits = ((flags >> 6) & 1) << 1 | ((flags >> 7) & 1) << 2 | (flags2 & 3) << 3 | ((flags2 >> 2) & 1) << 5
head = struct.pack('>BBBHBBBIIHBB', 6, 6, 20, 77, platform, fstype, version, size >> 32, size & 0xffffffff,
                   objtype, bits, 0)
dep = struct.pack('>BIIIIIIIII', depkind, inode, mode, uid & 0xffffffff, gid & 0xffffffff, mtime & 0xffffffff,
                  ctime & 0xffffffff, aclsize, atime & 0xffffffff, kb & 0xffffffff)
dep += struct.pack('<7I', w0, w1, w2, w3, w4, w5, w6) + struct.pack('>III', aclsum, major & 0xffffffff,
                                                                      minor & 0xffffffff)
sys.stdout.write((head + dep).hex())
)";

std::string reference(const Attrib& a)
{
    std::ostringstream in;
    in << int(a.platform) << ' ' << int(a.fsType) << ' ' << int(a.attrVersion) << ' ' << pkTo64(a.size) << ' '
       << a.objType << ' ' << int(a.flags) << ' ' << int(a.flags2) << ' ' << int(a.depKind) << ' ' << a.inode << ' '
       << a.mode << ' ' << a.uid << ' ' << a.gid << ' ' << a.mtime << ' ' << a.ctime << ' ' << a.aclSize << ' '
       << a.atime << ' ' << pkTo64(a.kbSize);
    for (uint32_t w : a.platformWords) in << ' ' << w;
    in << ' ' << a.aclChecksum << ' ' << a.rdevMajor << ' ' << a.rdevMinor;
    return zqtPython(kEncoder, in.str());
}

std::string wireOf(const Attrib& a)
{
    uint8_t w[ATTR_WIRE_LEN];
    EXPECT_EQ(AttribToNet(w, &a), ATTR_HDR_WIRE_LEN);
    EXPECT_EQ(AttribDepToNetDep(w + ATTR_HDR_WIRE_LEN, &a), ATTR_DEP_WIRE_LEN);
    return zqtHex(w, sizeof w);
}

}   // namespace

// A 5-byte file, as the status call fills its record, with each flag bit
// the header carries set alone and all together.
TEST(SendAttrib, HeaderAndDependentBlockMatchAnIndependentEncoder)
{
    TempDir dir;
    zqtWriteFile(dir.file("five"), "12345");
    PathSpec spec(dir.file("five"));
    Attrib a{};
    ASSERT_EQ(fioGetAttrib(spec, &a, 0), RC_OK);
    a.platformWords[0] = 0x01020304;   // host order on the wire: 04 03 02 01
    a.platformWords[6] = 0xA0B0C0D0;

    uint8_t w[ATTR_WIRE_LEN];
    AttribToNet(w, &a);
    EXPECT_EQ(zqtHex(w + 8, 8), "0000000000000005");
    EXPECT_EQ(zqtHex(w, 5), "0606140" "04d");

    const struct { uint8_t flags, flags2; } cases[] = {
        {0, 0}, {0x40, 0}, {0x80, 0}, {0, 1}, {0, 2}, {0, 4}, {0xC0, 7},
        {0x3F, 0xF8},   // bits the header leaves out
    };
    for (auto c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + " flags2 " + std::to_string(c.flags2));
        Attrib x = a;
        x.flags = c.flags;
        x.flags2 = c.flags2;
        EXPECT_EQ(wireOf(x), reference(x));
    }
    // Sizes beyond 32 bits and negative ids go out as their 32-bit patterns.
    Attrib big = a;
    big.size = pkFrom64(0x123456789AULL);
    big.uid = -2;
    big.rdevMajor = 8;
    big.rdevMinor = 17;
    EXPECT_EQ(wireOf(big), reference(big));
}

// The session layer reads back what the sender writes.
TEST(SendAttrib, TheSessionReaderTakesTheBlockBack)
{
    TempDir dir;
    zqtWriteFile(dir.file("f"), std::string(70000, 'x'));
    PathSpec spec(dir.file("f"));
    Attrib a{};
    ASSERT_EQ(fioGetAttrib(spec, &a, 0), RC_OK);
    a.flags = uint8_t((a.flags & 0x1F) | 0xC0);
    a.flags2 = 5;
    uint8_t w[ATTR_WIRE_LEN];
    AttribToNet(w, &a);
    AttribDepToNetDep(w + ATTR_HDR_WIRE_LEN, &a);
    Attrib b{};
    ASSERT_EQ(NetToAttrib(&b, w, ATTR_WIRE_LEN), RC_OK);
    EXPECT_EQ(pkTo64(b.size), 70000u);
    EXPECT_EQ(b.objType, a.objType);
    EXPECT_EQ(b.flags & 0xE0, 0xC0);
    EXPECT_EQ(b.flags2 & 7, 5);
    EXPECT_EQ(b.inode, a.inode);
    EXPECT_EQ(b.mode, a.mode);
    EXPECT_EQ(b.mtime, a.mtime);
    EXPECT_EQ(fioCmpAttribs(&a, &b), ATTRIBS_EQUAL);
}

// The binding survives a fresh status call; the other flag bits are the new ones.
TEST(SendAttrib, BindingIsKeptAcrossAFreshRecord)
{
    Attrib old{};
    old.mcP = reinterpret_cast<pmMgmtClass*>(&old);
    old.mcNum = 7;
    old.cgNum = 71;
    for (int i = 0; i < NFDATE_LEN; i++) old.insDate.b[i] = uint8_t(0x10 + i);
    old.flags = 0x80 | 0x05 | 0x40;
    sdAttrSave keep;
    SaveAttrState(&keep, &old);
    Attrib fresh{};
    fresh.flags = 0x08 | 0x02;
    fresh.size = pkFrom64(9);
    RestoreAttrState(&fresh, &keep);
    EXPECT_EQ(fresh.mcP, old.mcP);
    EXPECT_EQ(fresh.mcNum, 7u);
    EXPECT_EQ(fresh.cgNum, 71u);
    EXPECT_EQ(memcmp(fresh.insDate.b, old.insDate.b, NFDATE_LEN), 0);
    EXPECT_EQ(fresh.flags, 0x80 | 0x05 | 0x08);   // binding state and bit 7 old, the rest new
    EXPECT_EQ(pkTo64(fresh.size), 9u);
}

// Without test flags: 10 s to the first Confirm, then 45 s, or the server's
// time-out less 10 s when that is below 55 s (never less than a second).
TEST(SendConfirm, ThresholdsFollowTheServersTimeOut)
{
    const struct { uint32_t timeout, interval; } cases[] = {
        {0, 45}, {60, 45}, {55, 45}, {54, 44}, {40, 30}, {11, 1}, {10, 1}, {3, 1},
    };
    for (auto c : cases) {
        SCOPED_TRACE("time-out " + std::to_string(c.timeout));
        ConfirmSettings* cs = zqCreateConfirmSettings(1, c.timeout, 0);
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(cs->txnTimer, nullptr);
        zqSetupConfirmThresholds(cs);
        EXPECT_NE(cs->txnTimer, nullptr);
        EXPECT_EQ(cs->firstDelay, 10u);
        EXPECT_EQ(cs->txnInterval, c.interval);
        EXPECT_EQ(cs->spare, 1);
        EXPECT_EQ(cs->objInterval, 0u);
        zqDestroyConfirmSettings(cs);
    }
}

// The first start waits the first delay; once the timer ran out, later
// starts wait the interval. The object timer never runs.
TEST(SendConfirm, TimerAndCounts)
{
    ConfirmSettings* cs = zqCreateConfirmSettings(0, 40, 1);
    zqSetupConfirmThresholds(cs);
    zqStartTxnConfirmTimer(cs);
    EXPECT_EQ(cs->txnTimer->duration, 10);
    EXPECT_EQ(zqHasTxnConfirmTimerPopped(cs), 0);
    zqStartTxnConfirmTimer(cs);
    EXPECT_EQ(cs->txnTimer->duration, 10);   // nothing ran out yet
    cs->txnTimer->startTime -= 11;
    EXPECT_EQ(zqHasTxnConfirmTimerPopped(cs), 1);
    EXPECT_EQ(cs->firstConfirmDone, 1);
    zqStartTxnConfirmTimer(cs);
    EXPECT_EQ(cs->txnTimer->duration, 30);
    EXPECT_EQ(zqHasTxnConfirmTimerPopped(cs), 0);

    zqStartObjConfirmTimer(cs);
    EXPECT_EQ(zqHasObjConfirmTimerPopped(cs), 0);

    zqIncrNumberOfConfirmsDone(cs);
    zqIncrNumberOfConfirmsDone(cs);
    EXPECT_EQ(zqGetNumberOfConfirmsDone(cs), 2);
    zqInitNumberOfConfirmsDone(cs);
    zqIncrNumberOfConfirmsDone(cs);
    EXPECT_EQ(zqGetNumberOfConfirmsDone(cs), 1);
    EXPECT_EQ(zqGetTotalConfirmsDone(cs), 3);
    zqDestroyConfirmSettings(cs);

    // Null settings: nothing happens, and every question answers 0.
    zqSetupConfirmThresholds(nullptr);
    zqStartTxnConfirmTimer(nullptr);
    zqStartObjConfirmTimer(nullptr);
    zqIncrNumberOfConfirmsDone(nullptr);
    zqInitNumberOfConfirmsDone(nullptr);
    EXPECT_EQ(zqHasTxnConfirmTimerPopped(nullptr), 0);
    EXPECT_EQ(zqHasObjConfirmTimerPopped(nullptr), 0);
    EXPECT_EQ(zqGetNumberOfConfirmsDone(nullptr), 0);
    EXPECT_EQ(zqGetTotalConfirmsDone(nullptr), 0);
    zqDestroyConfirmSettings(nullptr);
}

// Objects stored through BackIns and ArchIns against the loopback server
// come back through every query form (plain and Enhanced2, the active
// versions, the descriptions) with equal names, ids, dates, order keys and
// attribute blocks, and through ObjRtrv with their ids; a no-query restore
// streams them, and an interrupted one is found again by its restart
// block.
#include "session/cuarchverbs.h"
#include "session/cubackverbs.h"
#include "session/cufsauth.h"
#include "session/cuqryresp.h"
#include "session/curestream.h"
#include "session/curestverbs.h"
#include "session/cutxn.h"
#include "session/verbcodes.h"
#include "tests/support/signontest.h"
#include "tests/support/verbspec.h"

#include <algorithm>

namespace {

// Stores backup and archive objects on the loopback server and compares what each way of reading
// them returns. The fixture logs on and registers the file space whose id goes into the object
// specs and is expected back. storeBackups wraps inserts in a transaction, answers drains a query
// into Got records, and readNoQueryStream plays the client's side of a restore stream, replying
// where a reply is due. Every test stores first and reads afterwards on that session; the
// interruption test ends it on purpose and logs on again to look for what the server kept.
struct Got {
    std::string path, name, block, desc;
    ServerAttrib sa{};
    uint32_t fsID = 0, mc = 0, cg = 0;
    std::string insDate;
};

// Turns the raw date bytes into hex, so that dates compare byte by byte and a failed comparison
// prints readable text.
std::string dateText(const nfDate& d) { return toHex(std::string(reinterpret_cast<const char*>(d.b), NFDATE_LEN)); }

// The test parameter becomes the server's responseform setting, so each test runs once with plain
// and once with enhanced2 answers and must hold for both.
struct ObjRoundTrip : Scenario, ::testing::WithParamInterface<const char*> {
    Sess_o* s = nullptr;
    uint32_t fsID = 0;
    void SetUp() override
    {
        Scenario::SetUp();
        start(scenarioConfig(std::string("responseform = ") + GetParam() + "\n"));
        s = alphaSession();
        ASSERT_EQ(Logon(s), 0);
        registerHome(s, &fsID);
    }
    // Backup versions of the given objects and types (class 1, copy group
    // 11, owner bob) in one transaction: the server's outcome.
    int storeBackups(const std::vector<std::pair<const Spec*, uint8_t>>& objects, const std::string& attr)
    {
        if (cuBeginTxn(s) != 0) return -1;
        // A refused insert returns at once, without committing; the -1 then fails the caller's
        // assertion before the session is used further.
        for (auto [spec, type] : objects)
            if (cuBackIns(s, spec->p, type, 1, 11, "bob", reinterpret_cast<const uint8_t*>(attr.data()),
                          uint16_t(attr.size()), 0, 0, 2) != 0)
                return -1;
        int outcome = -1;
        // Two results matter here: the return code says whether the commit exchange worked,
        // outcome what the server decided. A caller that sees 0 knows that both were good.
        return cuCommitTxn(s, &outcome) == 0 ? outcome : -1;
    }
    // Reads a no-query stream up to EndNoQueryRestore as a client that takes
    // everything; each object header's full name and attribute block go to
    // headers. The end status, or -1 when the stream breaks off.
    int readNoQueryStream(std::vector<std::pair<std::string, std::string>>* headers)
    {
        uint8_t* buf = s->sessGetBufferP(s);
        // The bound keeps a stream that never sends its end verb from hanging the test; after 100
        // verbs it counts as broken off.
        for (int i = 0; i < 100; ++i) {
            // Each receive overwrites buf, so whatever is needed from a verb has to be copied out
            // before the next turn. Verbs without a branch below, such as object data, are read
            // and dropped.
            if (s->sessRecvVerb(s, buf) != 0) return -1;
            uint32_t code = verbGetCode(buf);
            uint8_t status = 0;
            CuInsNorm h{};
            if (code == VB_BackInsNorm) {
                if (cuGetInsNorm(buf, 21, '/', &h) != 0 || h.fsID != fsID) return -1;
                headers->push_back({std::string(h.path) + h.name,
                                    std::string(reinterpret_cast<const char*>(h.attrib), h.attribLength)});
            } else if (code == VB_Confirm) {
                // Confirm and EndTxn each get a reply and the loop goes on. A transaction's end
                // does not finish the restore; EndNoQueryRestore does that, and its status is the
                // result.
                cuConfirmRespNum(s, CONFIRM_YES, 0);
            } else if (code == VB_EndTxn) {
                cuEndTxnResp(s, TXN_VOTE_COMMIT, 0);
            } else if (code == VB_EndNoQueryRestore) {
                return cuGetEndNoQryRestore(buf, &status) == 0 ? status : -1;
            }
        }
        return -1;
    }
    // Reads a query's answers to its end.
    std::vector<Got> answers(bool archive, int* end)
    {
        std::vector<Got> out;
        for (;;) {
            Got g;
            // desc starts out empty because the backup form has no description to fill in; g.desc
            // is then an empty string instead of stray bytes.
            char path[CU_PATH_LEN], name[CU_NAME_LEN], desc[CU_DESC_LEN] = "";
            Attrib a{};
            CuAttrBlock block{};
            // Preset with the registered id, so a later fsID comparison fails only if the answer
            // writes a different one.
            g.fsID = fsID;
            int rc = archive ? cuGetArchQryResp(s, &g.fsID, path, name, &a, &g.sa, desc, &block)
                             : cuGetBackQryResp(s, &g.fsID, path, name, &a, &g.sa, &block);
            if (rc != 0) {
                *end = rc;
                return out;
            }
            g.path = path;
            g.name = name;
            g.desc = desc;
            // Taken by length, not as a C string, since an attribute block is binary and may hold
            // zero bytes.
            g.block.assign(reinterpret_cast<const char*>(block.bytes), block.length);
            g.mc = a.mcNum;
            g.cg = a.cgNum;
            g.insDate = dateText(a.insDate);
            out.push_back(g);
        }
    }
};

// The lowest date and the highest one. The first two bytes are the year, then come month, day,
// hour, minute and second, so kForever is the last second of year 0xffff.
const nfDate kNever{{0, 0, 0, 0, 0, 0, 0}};
const nfDate kForever{{0xff, 0xff, 12, 31, 23, 59, 59}};

} // namespace

TEST_P(ObjRoundTrip, StoredObjectsComeBackThroughEveryQueryForm)
{
    // The three blocks differ, so an answer that carries another object's attributes is caught.
    const std::string fileAttr = zqtAttrBlock(1, 0x10), dirAttr = zqtAttrBlock(2, 0x40), archAttr = zqtAttrBlock(1, 0x70);
    Spec file("/home/u", "/a.txt", fsID), dir("/home", "/u", fsID);

    ASSERT_EQ(storeBackups({{&file, 1}}, fileAttr), 0);
    ASSERT_EQ(storeBackups({{&dir, 2}}, dirAttr), 0);
    int outcome = -1;
    // The archive copy is of the same file but goes to copy group 12 instead of 11, which lets the
    // queries below show which of the two copies they found.
    ASSERT_EQ(cuBeginTxn(s), 0);
    ASSERT_EQ(cuArchIns(s, file.p, 1, 1, 12, "bob", "tax 2024", zqtBytes(archAttr), uint16_t(archAttr.size()), 0, 0, 2), 0);
    ASSERT_EQ(cuCommitTxn(s, &outcome), 0);
    ASSERT_EQ(outcome, 0);

    // Backup query of the active file.
    Spec files("/home/u", "/*", fsID);
    int end = 0;
    ASSERT_EQ(cuBeginTxn(s), 0);
    // The type argument is 1, so the directory stored above must not show up, and the archive copy
    // must not either: exactly one answer is right.
    ASSERT_EQ(cuBackQry(s, "", files.p, 1, 0, 0, "", 1, 0, nullptr), 0);
    auto back = answers(false, &end);
    EXPECT_EQ(end, RC_NO_MORE_DATA);
    ASSERT_EQ(back.size(), 1u);
    const Got& b = back[0];
    EXPECT_EQ(b.path, "/home/u");
    EXPECT_EQ(b.name, "/a.txt");
    EXPECT_EQ(b.fsID, fsID);
    EXPECT_EQ(toHex(b.block), toHex(fileAttr));
    EXPECT_EQ(b.mc, 1u);
    EXPECT_EQ(b.cg, 11u);
    EXPECT_EQ(b.sa.state, 1);
    EXPECT_EQ(b.sa.objType, 1);
    EXPECT_NE(b.sa.objId.hi | b.sa.objId.lo, 0u);
    // The insertion date arrives twice, in the server attributes and in the client's Attrib, and
    // both must agree. Its value is the server's choice, so the test can only ask that it is set.
    EXPECT_EQ(dateText(b.sa.insDate), b.insDate);
    EXPECT_NE(b.insDate, dateText(kNever));
    // The plain form leaves the restore order at zero. For enhanced2 no value is demanded here.
    if (std::string(GetParam()) == "plain") {
        EXPECT_EQ(b.sa.restoreOrder[0] | b.sa.restoreOrder[1] | b.sa.restoreOrder[2], 0u);
    }

    // The active versions of each type.
    ASSERT_EQ(cuBeginTxn(s), 0);
    // This query names no path, just file space and type. Type 1 has to give the file alone and
    // type 2, asked next, the directory alone.
    ASSERT_EQ(cuBackActiveQry(s, fsID, 1), 0);
    auto active = answers(false, &end);
    EXPECT_EQ(end, RC_NO_MORE_DATA);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].path, b.path);
    EXPECT_EQ(active[0].name, b.name);
    EXPECT_EQ(toHex(active[0].block), toHex(fileAttr));
    EXPECT_EQ(active[0].insDate, b.insDate);
    EXPECT_EQ(active[0].cg, 11u);
    ASSERT_EQ(cuBeginTxn(s), 0);
    ASSERT_EQ(cuBackActiveQry(s, fsID, 2), 0);
    auto dirs = answers(false, &end);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].path, "/home");
    EXPECT_EQ(dirs[0].name, "/u");
    EXPECT_EQ(toHex(dirs[0].block), toHex(dirAttr));

    // The archive copy, and its description.
    const nfDate* dates[4] = {&kNever, &kForever, &kNever, &kForever};
    ASSERT_EQ(cuBeginTxn(s), 0);
    // The four dates are two ranges, each open from kNever to kForever, so no date can filter the
    // copy out.
    ASSERT_EQ(cuArchQry(s, "", files.p, 1, 0, 0, "", 1, dates, "*"), 0);
    auto arch = answers(true, &end);
    EXPECT_EQ(end, RC_NO_MORE_DATA);
    ASSERT_EQ(arch.size(), 1u);
    EXPECT_EQ(arch[0].path, "/home/u");
    EXPECT_EQ(arch[0].name, "/a.txt");
    EXPECT_EQ(arch[0].desc, "tax 2024");
    EXPECT_EQ(toHex(arch[0].block), toHex(archAttr));
    EXPECT_EQ(arch[0].cg, 12u);
    EXPECT_EQ(dateText(arch[0].sa.insDate), arch[0].insDate);
    // Backup and archive copy share path and name but are separate objects, so their ids must
    // differ in at least one half.
    EXPECT_FALSE(arch[0].sa.objId.hi == b.sa.objId.hi && arch[0].sa.objId.lo == b.sa.objId.lo);

    ASSERT_EQ(cuBeginTxn(s), 0);
    ASSERT_EQ(cuArchDescQry(s, "", "", &kNever, &kForever, "*"), 0);
    char desc[CU_DESC_LEN] = "";
    // The outputs that are not wanted are passed as null. The one archived object yields one
    // description, then the end.
    EXPECT_EQ(cuGetArchDescQryResp(s, nullptr, nullptr, nullptr, desc, nullptr, nullptr, 1), 0);
    EXPECT_STREQ(desc, "tax 2024");
    EXPECT_EQ(cuGetArchDescQryResp(s, nullptr, nullptr, nullptr, desc, nullptr, nullptr, 1), RC_NO_MORE_DATA);

    // Retrieval by id: the object's data is bracketed by its id.
    ASSERT_EQ(cuBeginTxn(s), 0);
    // Uses the id from the backup query above, so this step depends on that answer having been
    // read correctly.
    ASSERT_EQ(cuObjRtrv(s, &b.sa.objId, 1, REPOS_BACKUP, 1), 0);
    uint8_t* buf = s->sessGetBufferP(s);
    std::vector<uint32_t> codes;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(s->sessRecvVerb(s, buf), 0);
        uint32_t code = verbGetCode(buf);
        codes.push_back(code);
        zqUint64_t id{};
        uint8_t status = 0;
        if (code == VB_BeginObjData) {
            ASSERT_EQ(cuGetBeginObjData(buf, &id), 0);
            EXPECT_EQ(id.lo, b.sa.objId.lo);
        } else if (code == VB_EndObjData) {
            ASSERT_EQ(cuGetEndObjData(buf, &id, &status), 0);
            EXPECT_EQ(id.lo, b.sa.objId.lo);
        } else if (code == VB_EndTxn) {
            // Byte 4 is the first after the four-byte verb header and holds the outcome: 1 for a
            // commit, as in the reply 00 06 13 a5 01 00.
            EXPECT_EQ(buf[4], 1);
            break;
        }
    }
    // Also protects the index below: with fewer than two codes, size() - 2 would wrap round to a
    // huge unsigned number.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), uint32_t(VB_BeginObjData));
    // The last code is the EndTxn that stopped the loop, so the object's end must be the one
    // before it. With three verbs that is index 1.
    EXPECT_EQ(codes[codes.size() - 2], uint32_t(VB_EndObjData));
}

TEST_P(ObjRoundTrip, ANoQueryRestoreStreamsTheStoredObjects)
{
    const std::string fileAttr = zqtAttrBlock(1, 0x10);
    Spec file("/home/u", "/a.txt", fsID), other("/home/u", "/b.txt", fsID);
    ASSERT_EQ(storeBackups({{&file, 1}, {&other, 1}}, fileAttr), 0);

    Spec files("/home/u", "/*", fsID);
    CuNqrOptions opts{{1, 2, 2, 0, 0, 0}, {25600, 1000}};
    const uint8_t restartBlock[] = {0, 1, 0, 0, 2, 'x', 0, 0, 0, 0};
    ASSERT_EQ(cuNoQryRestore(s, files.p, "", "", &opts, 0, restartBlock, sizeof restartBlock, &kNever), 0);
    std::vector<std::pair<std::string, std::string>> headers;
    EXPECT_EQ(readNoQueryStream(&headers), 0);
    // The order in which the server streams the objects is not part of the check, so they are
    // sorted by full name first.
    std::sort(headers.begin(), headers.end());
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].first, "/home/u/a.txt");
    EXPECT_EQ(headers[1].first, "/home/u/b.txt");
    EXPECT_EQ(toHex(headers[0].second), toHex(fileAttr));

    // A clean end leaves no restartable restore behind.
    ASSERT_EQ(cuBeginTxn(s), 0);
    ASSERT_EQ(cuRestQry(s, "", ""), 0);
    // The restore ran to EndNoQueryRestore with status 0, so the server must have dropped its
    // restart entry.
    EXPECT_EQ(cuGetRestQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr), RC_ABORT_NO_MATCH);
}

TEST_P(ObjRoundTrip, AnInterruptedNoQueryRestoreIsFoundByItsRestartBlock)
{
    const std::string fileAttr = zqtAttrBlock(1, 0x10);
    Spec a("/home/u", "/a.txt", fsID), b("/home/u", "/b.txt", fsID);
    ASSERT_EQ(storeBackups({{&a, 1}, {&b, 1}}, fileAttr), 0);

    Spec files("/home/u", "/*", fsID);
    CuNqrOptions opts{{1, 2, 2, 0, 0, 0}, {25600, 1000}};
    const uint8_t block[] = {0, 1, 0, 0, 2, 'x', 0, 0, 0, 0};
    ASSERT_EQ(cuNoQryRestore(s, files.p, "", "", &opts, 0, block, sizeof block, &kNever), 0);
    uint8_t* buf = s->sessGetBufferP(s);
    // Stops at the first object header, without reading the rest or answering anything, so the
    // server is left with a restore that never reached its end.
    do {
        ASSERT_EQ(s->sessRecvVerb(s, buf), 0);
    } while (verbGetCode(buf) != VB_BackInsNorm);
    end(s);   // the session is lost in the middle of the stream

    // s must be replaced before anything else is sent, as the old session was just ended. The
    // restart entry has to outlive that session and be found from this one.
    s = alphaSession();
    ASSERT_EQ(Logon(s), 0);
    ASSERT_EQ(cuBeginTxn(s), 0);
    ASSERT_EQ(cuRestQry(s, "", ""), 0);
    CuRestartInfo entry{};
    const uint8_t* kept = nullptr;
    uint16_t keptLen = 0;
    char node[CU_RESTART_NAME_LEN], owner[CU_RESTART_NAME_LEN];
    ASSERT_EQ(cuGetRestQryResp(s, node, owner, &entry, &kept, &keptLen), 0);
    EXPECT_STREQ(node, "ALPHA");
    // These values come from opts as passed to the lost restore: 1 and 2 are its first two bytes,
    // 25600 its first display value.
    EXPECT_EQ(entry.objTypeFilter, 1);
    EXPECT_EQ(entry.waitNotice, 2);
    EXPECT_EQ(entry.displayValue[0], 25600u);
    EXPECT_NE(entry.restoreKey, 0u);
    EXPECT_EQ(toHex(std::string(reinterpret_cast<const char*>(kept), keptLen)),
              toHex(std::string(reinterpret_cast<const char*>(block), sizeof block)));
    EXPECT_EQ(cuGetRestQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr), RC_NO_MORE_DATA);

    // Another restart block names no kept restore: 37 at once.
    auto finish = [&](const uint8_t* restart, uint16_t len, int* objects) {
        // Works on a copy, so opts stays as the first request had it. A resumed restore differs by
        // byte[3] set to 1 and by the 1 passed before the restart block.
        CuNqrOptions resumed = opts;
        resumed.byte[3] = 1;
        EXPECT_EQ(cuNoQryRestore(s, files.p, "", "", &resumed, 1, restart, len, &kNever), 0);
        std::vector<std::pair<std::string, std::string>> headers;
        int status = readNoQueryStream(&headers);
        *objects = int(headers.size());
        return status;
    };
    // Differs from block in a single byte, 'y' for 'x', so the server has to compare the content
    // and not just the length.
    const uint8_t otherBlock[] = {0, 1, 0, 0, 2, 'y', 0, 0, 0, 0};
    int objects = 0;
    // The wrong block goes first on purpose: its refusal must leave the kept restore in place, or
    // the resume after it would find nothing.
    EXPECT_EQ(finish(otherBlock, sizeof otherBlock, &objects), 37);
    EXPECT_EQ(objects, 0);
    EXPECT_EQ(finish(block, sizeof block, &objects), 0);
    // How many objects come again depends on how far the server counts the first stream as done,
    // so one is enough.
    EXPECT_GE(objects, 1);

    // Done: nothing is kept any more.
    ASSERT_EQ(cuBeginTxn(s), 0);
    ASSERT_EQ(cuRestQry(s, "", ""), 0);
    EXPECT_EQ(cuGetRestQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr), RC_ABORT_NO_MATCH);
}

INSTANTIATE_TEST_SUITE_P(Forms, ObjRoundTrip, ::testing::Values("plain", "enhanced2"));

// The estimate of a selection's transfer time and the per-server rates it
// is made from, kept in the personal settings store.
#include "gui/controllers/estimation.h"
#include "gui/controllers/appstate.h"
#include "gui/controllers/fstree.h"
#include "gui/controllers/settings.h"
#include "gui/controllers/soup.h"
#include "runtime/int64.h"
#include "runtime/numformat.h"
#include "runtime/options/optrecord.h"
#include "runtime/trace.h"

#include <cstdio>
#include <string>

namespace {

// Estimates how long a selection will take from rates kept per server, and feeds the figures of
// finished runs back into those rates. An estimate walks the tree, adding up objects and bytes and
// handing each counted object to the callback, then divides the totals by the stored rates.
// Storing shares only the settings keys with it; they are built from the current session's server
// address, so the session decides whose rates are read, changed or reset.
constexpr int NO_COMPRESSION = -999;

Sess_o* currentSession() { return gSoup.appState ? gSoup.appState->cgGetCurrentSession() : nullptr; }

// The key of one value for the current server.
std::string key(const char* what)
{
    // Building a std::string from a null pointer is undefined, so a missing session or address is
    // replaced before the join.
    Sess_o* s = currentSession();
    const char* server = s ? s->sessGetString(s, SI_SERVER_ADDR) : nullptr;
    return std::string(server ? server : "") + what;
}

}   // namespace

int DcgEstimation::cgCalcEstimatedTime(char* text, cgEstimateCallback_t cb, void* data)
{
    count = 0;
    bytes = {0, 0};
    callback = cb;
    callbackData = data;
    if (!tree) return -1;
    // The walk runs before the tests that give up, so the totals can be read afterwards even when
    // the answer is -1 for want of a rate.
    if (int rc = cgTraverseTree(tree->cgGetRoot())) return rc;
    DcgBaseDataServer* store = gSoup.settings;
    if (tree->cgGetOperationType() == FUNC_ARCHIVE_DELETE || !store) return -1;
    int transfer = 0, read = 1024, ratio = 0;
    double dbTime = 0.03;
    store->getInt(key(".transferRate").c_str(), &transfer, 0);
    store->getInt(key(".readWriteRate").c_str(), &read, 1024);
    // getDouble is given no default as getInt is, so a false answer puts 0.03 back.
    if (!store->getDouble(key(".dataBaseTime").c_str(), &dbTime)) dbTime = 0.03;
    store->getInt(key(".compressionRatio").c_str(), &ratio, 0);
    Sess_o* s = currentSession();
    clientOptions* o = s ? s->sessGetOptions(s) : nullptr;
    if (!o || o->compression != 1) ratio = 0;
    // A rate of 0 means none was stored; text is left untouched on this path.
    if (transfer == 0) return -1;
    uint64_t kb = pkTo64(bytes) >> 10;
    TRACE(TR_TXN, "(calc) totalKB:        %d\n", int(kb));
    TRACE(TR_TXN, "(calc) totalSelected:  %d\n", int(count));
    TRACE(TR_TXN, "(calc) transRate:      %d\n", transfer);
    TRACE(TR_TXN, "(calc) readRate:       %d\n", read);
    TRACE(TR_TXN, "(calc) dbTime:         %g\n", dbTime);
    // Whole seconds, rounded down: 5000 KB at 1024 KB/s gives 4. A stored read rate can be 0,
    // which then adds no time instead of dividing by zero.
    uint32_t readSeconds = read > 0 ? uint32_t(kb / uint64_t(read)) : 0;
    uint32_t transferSeconds = transfer > 0 ? uint32_t(kb / uint64_t(transfer)) : 0;
    uint32_t serverSeconds = uint32_t(double(count) * dbTime);
    uint32_t total = readSeconds + transferSeconds + serverSeconds;
    // The ratio is a percentage taken off the whole total: 200 seconds at 25 become 75 * 200 / 100
    // = 150. The product is formed in 64 bits so that a long time doesn't overflow.
    if (ratio != 0) total = uint32_t(int64_t(100 - ratio) * int64_t(total) / 100);
    // 3725 seconds print as 01:02:05. The largest 32-bit total has 1193046 hours, which needs 14
    // characters with the terminator and so fits the 16.
    snprintf(text, 16, "%02u:%02u:%02u", total / 3600, (total % 3600) / 60, total % 60);
    return 0;
}

int DcgEstimation::cgTraverseTree(cgLink_t link)
{
    for (cgLink_t l = link; l; l = tree->cgGetSibling(l)) {
        zqSelState_t state = tree->cgGetSelectionState(l);
        // An unselected node is passed over with its pets and children. A partly selected one
        // isn't counted itself, but what lies below it is still searched.
        if (state == SEL_NONE) continue;
        if (state == SEL_FULL && tree->cgIsNodeVisible(l) && !tree->cgIsNodeExcluded(l))
            if (int rc = cgFoundSelected(l)) return rc;
        // Loading comes before the pet and child lookups, which see only what the tree holds by
        // then.
        tree->cgLoadNode(l, 1, 0);
        for (cgLink_t p = tree->cgGetPet(l); p; p = tree->cgGetSibling(p))
            if (tree->cgGetSelectionState(p) == SEL_FULL && tree->cgIsNodeVisible(p) && !tree->cgIsNodeExcluded(p))
                if (int rc = cgFoundSelected(p)) return rc;
        if (cgLink_t child = tree->cgGetChild(l))
            if (int rc = cgTraverseTree(child)) return rc;
    }
    return 0;
}

int DcgEstimation::cgFoundSelected(cgLink_t link)
{
    uint8_t type = tree->cgGetNodeType(link);
    if (type != NODE_DIRECTORY && type != NODE_FILE) return 0;
    count++;
    auto* node = static_cast<DcgFsNode*>(tree->cgGetDataItem(link));
    // An object without attributes still counts, as the database time is reckoned per object; it
    // just adds no bytes.
    if (node && node->attr) bytes = Add64(bytes, node->attr->size);
    return callback ? callback(count, bytes, callbackData) : 0;
}

void DcgEstimation::cgStoreTransferRate(const DcgBackupStatus& s)
{
    // A run that ended with an error text leaves the stored rates as they were.
    if (s.lastError[0]) return;
    StoreTransferRate(s.sent, s.processed, s.bytesTransferred, s.elapsedMicro, s.transferMicro, s.compression);
}

void DcgEstimation::cgStoreTransferRate(const DcgRestoreStatus& s)
{
    if (s.lastError[0]) return;
    StoreTransferRate(s.restored, s.processed, s.bytesTransferred, s.elapsedMicro, s.transferMicro, NO_COMPRESSION);
}

void DcgEstimation::StoreTransferRate(uint32_t sent, uint32_t processed, zqUint64_t bytes, double elapsed,
                                      double transfer, int compression)
{
    DcgBaseDataServer* store = gSoup.settings;
    if (pkTo64(bytes) == 0 || !store) return;
    uint64_t kb = pkTo64(bytes) >> 10;
    int rate = int(numCalcOnlyXferRate(bytes, transfer) + 0.5);
    uint64_t averageKB = sent ? kb / sent : 0;
    int old = 0;
    // A rate of 0 is kept out of the average, since an estimate would read it as no rate.
    // Otherwise old and new weigh the same: 1000 and 501 give 750, and older runs fade by half
    // each time.
    if (rate != 0) {
        std::string k = key(".transferRate");
        store->setInt(k.c_str(), store->getInt(k.c_str(), &old) ? (old + rate) >> 1 : rate);
    }
    double quotient = Div64byU32(pkFrom64(averageKB), 1024);
    // The larger the average object, the more of the time outside the transfer is put down to
    // reading. The cap leaves 5 percent for the database: an average of 2048 KB gives 2, cut to
    // 0.95.
    double share = quotient > 0.95 ? 0.95 : quotient;
    double overhead = elapsed - transfer;
    double readTime = overhead * share;
    // Microseconds are rounded to the nearest second, 1600000 to 2. Under half a second gives 0,
    // which the next line must not divide by.
    uint64_t readSeconds = uint64_t((readTime + 500000.0) / 1000000.0);
    int readRate = readSeconds ? int(kb / readSeconds) : 0;
    std::string rk = key(".readWriteRate");
    store->setInt(rk.c_str(), store->getInt(rk.c_str(), &old) ? (old + readRate) >> 1 : readRate);
    // The rest of the overhead becomes seconds per processed object: 3000000 microseconds over 100
    // objects give 0.03.
    double dbTime = (overhead - readTime) / (double(processed ? processed : 1) * 1000000.0);
    std::string dk = key(".dataBaseTime");
    double oldTime = 0;
    store->setDouble(dk.c_str(), store->getDouble(dk.c_str(), &oldTime) ? (dbTime + oldTime) * 0.5 : dbTime);
    TRACE(TR_TXN, "(store) averageKB: %d kB\n", int(averageKB));
    TRACE(TR_TXN, "(store) transRate: %d kB/s\n", rate);
    TRACE(TR_TXN, "(store) avgKBdivByOneMB: %g\n", quotient);
    TRACE(TR_TXN, "(store) overTime: %g\n", overhead);
    TRACE(TR_TXN, "(store) readTime: %g ", readTime);
    TRACE(TR_TXN, "(store) readRate: %d kB/s\n", readRate);
    TRACE(TR_TXN, "(store) dbTime: %g s\n", dbTime);
    TRACE(TR_TXN, "(store) compRatio: %d\n", compression);
    if (compression > NO_COMPRESSION) {
        std::string ck = key(".compressionRatio");
        store->setInt(ck.c_str(), store->getInt(ck.c_str(), &old) ? (old + compression) / 2 : compression);
    }
}

void DcgEstimation::cgReset()
{
    DcgBaseDataServer* store = gSoup.settings;
    if (!store) return;
    // These suffixes must match the ones stored above; rates of other servers stay.
    for (const char* w : {".transferRate", ".readWriteRate", ".dataBaseTime", ".compressionRatio"})
        store->cgDeleteItem(key(w).c_str());
}

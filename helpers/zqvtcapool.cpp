// The agent's checked view of the caller's pool: the segment must be the
// caller's own session pool, and every distance read from it is checked
// against the segment's size before anything is followed.
#include "helpers/zqvtca.h"
#include "session/agentblock.h"
#include "session/sessprivate.h"
#include "jur/psagent.h"
#include "jur/psstathlp.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"

#include <cstring>
#include <unistd.h>

namespace {

// A session pool is one segment of one of two sizes (the ordinary and
// the large verb buffer), as the session object makes it.
constexpr size_t kPoolSmall = size_t(mpChunkSize(SESS_POOL_UNITS + 25));
constexpr size_t kPoolLarge = size_t(mpChunkSize(SESS_POOL_UNITS_LARGE + 25));

} // namespace

bool tcaInPool(const TcaPool& p, uint64_t off, uint64_t len) { return off <= p.size && len <= p.size - off; }

uint8_t* tcaBlock(const TcaPool& p) { return p.base + p.blockOff; }

void tcaReadPriv(const TcaPool& p, size_t off, void* out, size_t len) { memcpy(out, p.base + p.privOff + off, len); }

void tcaWritePriv(const TcaPool& p, size_t off, const void* in, size_t len)
{
    memcpy(p.base + p.privOff + off, in, len);
}

int tcaAttachPool(int shmId, uint64_t privOff, TcaPool* pool)
{
    size_t size = 0;
    if (psShmCheckOwned(shmId, getuid(), kPoolSmall, kPoolLarge, &size) != 0) return RC_TCA_SHM_ATTACH_FAILED;
    if (size != kPoolSmall && size != kPoolLarge) return RC_TCA_SHM_ATTACH_FAILED;
    TcaPool p;
    p.size = size;
    if (privOff == 0 || privOff % alignof(sessPrivate) || !tcaInPool(p, privOff, sizeof(sessPrivate)))
        return RC_TCA_SHM_ATTACH_FAILED;
    void* base = psShmAttach(shmId);
    if (!base) return RC_TCA_SHM_ATTACH_FAILED;
    p.base = static_cast<uint8_t*>(base);
    p.privOff = size_t(privOff);
    intptr_t blockOff = 0;
    tcaReadPriv(p, offsetof(sessPrivate, tcaBlock), &blockOff, sizeof blockOff);
    if (blockOff <= 0 || !tcaInPool(p, uint64_t(blockOff), TCB_SIZE)) {
        psShmDetach(base);
        return RC_TCA_SHM_ATTACH_FAILED;
    }
    p.blockOff = size_t(blockOff);
    *pool = p;
    return RC_OK;
}

bool tcaVerbBuffer(const TcaPool& p, uint8_t** buffer, uint32_t* size)
{
    intptr_t off = 0;
    uint32_t len = 0;
    tcaReadPriv(p, offsetof(sessPrivate, verbBuf), &off, sizeof off);
    tcaReadPriv(p, offsetof(sessPrivate, verbBufSize), &len, sizeof len);
    if (off <= 0 || len < VERB_BUF_LEN || len > VERB_BUF_LEN_LARGE || !tcaInPool(p, uint64_t(off), len))
        return false;
    *buffer = p.base + off;
    *size = len;
    return true;
}

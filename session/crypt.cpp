// The crypt object: CBC chaining and the key utilities over the DES block
// cipher of the platform layer.
#include "session/crypt.h"
#include "jur/psrandom.h"
#include "runtime/memheap.h"
#include "runtime/bigendian.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/optrules.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstring>

// Encrypts and decrypts data in place with chained DES and makes 8-byte keys, either from a
// password or from random bytes. A CryptObj caches the two round-key schedules of the key last
// used, so a run of cipher calls under one key builds them once. Password derivation takes its key
// and start vector from the thread's options or the built-in values, runs the ordinary cipher over
// a padded copy and keeps the last block. Objects begin in new_CryptObj, whose zeroed memory marks
// the schedules as unbuilt, and end in delete_CryptObj.
const uint8_t desBuiltInKey[DES_BLOCK_LEN] = {0x3c, 0x7a, 0x9e, 0x52, 0xd4, 0xb8, 0xf0, 0x16};
const uint8_t desBuiltInIV[DES_BLOCK_LEN]  = {'h', 'Q', 'h', 'Q', 'h', 'Q', 'h', 'Q'};

namespace {

uint64_t load(const uint8_t* p) { return (uint64_t(GetFour(p)) << 32) | GetFour(p + 4); }

void store(uint8_t* p, uint64_t v)
{
    SetFour(p, uint32_t(v >> 32));
    SetFour(p + 4, uint32_t(v));
}

// Must run before either schedule is read. haveSchedule forces a build on the first call, whatever
// curKey holds; after that, only a different key costs a rebuild.
void useKey(CryptObj* obj, const uint8_t* key)
{
    if (obj->haveSchedule && memcmp(obj->curKey, key, DES_BLOCK_LEN) == 0) return;
    psDesKeySchedule(key, obj->keyBits, obj->encSched);
    psDesReverseSchedule(obj->encSched, obj->decSched);
    memcpy(obj->curKey, key, DES_BLOCK_LEN);
    obj->haveSchedule = 1;
}

// XORs the r residual bytes with the encryption of the block before them.
void residual(CryptObj* obj, uint8_t* tail, uint32_t r, const uint8_t* prev)
{
    uint8_t pad[DES_BLOCK_LEN];
    // The encryption schedule serves both directions, because XORing the same pad a second time
    // restores the bytes.
    store(pad, psDesBlock(obj->encSched, load(prev)));
    for (uint32_t i = 0; i < r; ++i) tail[i] ^= pad[i];
    explicit_bzero(pad, sizeof pad);
}

} // namespace

int desKey(uint8_t keyOut[DES_BLOCK_LEN])
{
    const clientOptions* o = optGetThreadOptionP();
    const char* hex = o ? o->cryptKey : "";
    if (!hex[0]) {
        memcpy(keyOut, desBuiltInKey, DES_BLOCK_LEN);
        return RC_OK;
    }
    // The option module checked the digits; a record filled in by a
    // program need not have been.
    bool ok = strnlen(hex, OPT_CRYPTKEY_LEN) == 2 * DES_BLOCK_LEN;
    for (int i = 0; ok && i < DES_BLOCK_LEN; ++i) {
        int b = opthcpairtouc(hex[2 * i], hex[2 * i + 1]);
        ok = b != OPT_HEX_ERROR;
        // On a bad pair this stores a meaningless byte, but ok is already false, so the loop ends
        // and keyOut is wiped below.
        keyOut[i] = uint8_t(b);
    }
    if (ok) return RC_OK;
    explicit_bzero(keyOut, DES_BLOCK_LEN);
    TRLOG(TR_ERROR, "desKey(): CRYPTKEY is not 16 hexadecimal digits.\n");
    return RC_INVALID_OPTION;
}

const uint8_t* desVector()
{
    const clientOptions* o = optGetThreadOptionP();
    if (o && o->cryptVector[0]) return reinterpret_cast<const uint8_t*>(o->cryptVector);
    return desBuiltInIV;
}

CryptObj* new_CryptObj()
{
    CryptObj* obj = static_cast<CryptObj*>(ZQ_CALLOC(1, sizeof(CryptObj)));
    if (!obj) return nullptr;
    obj->desCipherData = desCipherData;
    obj->desUtEncKey = desUtEncKey;
    obj->desUtRandKey = desUtRandKey;
    return obj;
}

void delete_CryptObj(CryptObj* obj)
{
    if (!obj) return;
    explicit_bzero(obj, sizeof *obj);
    ZQ_FREE(obj);
}

int desCipherData(CryptObj* obj, int mode, const uint8_t* key, const uint8_t* iv,
                  uint8_t* data, uint32_t length)
{
    useKey(obj, key);
    uint32_t blocks = length / DES_BLOCK_LEN;
    uint32_t r = length % DES_BLOCK_LEN;
    // For length 20, blocks is 2 and r is 4, so tail is data + 16 and its pad comes from the block
    // at data + 8. For length 5 there is no whole block: tail is data and the pad comes from iv.
    uint8_t* tail = data + blocks * DES_BLOCK_LEN;

    if (mode == DES_ENCRYPT) {
        uint64_t chain = load(iv);
        for (uint32_t b = 0; b < blocks; ++b) {
            uint8_t* p = data + b * DES_BLOCK_LEN;
            chain = psDesBlock(obj->encSched, load(p) ^ chain);
            store(p, chain);
        }
        if (r) residual(obj, tail, r, blocks ? tail - DES_BLOCK_LEN : iv);
    } else {
        // The residual depends on the last ciphertext block: undo it first.
        if (r) residual(obj, tail, r, blocks ? tail - DES_BLOCK_LEN : iv);
        // Runs from the last block to the first, because each block needs the ciphertext before
        // it, which a forward pass would already have overwritten with plaintext.
        for (uint32_t b = blocks; b-- > 0;) {
            uint8_t* p = data + b * DES_BLOCK_LEN;
            uint64_t prev = b ? load(p - DES_BLOCK_LEN) : load(iv);
            store(p, psDesBlock(obj->decSched, load(p)) ^ prev);
        }
    }
    return RC_OK;
}

int desUtEncKey(CryptObj* obj, const char* pswd, uint32_t length, uint8_t* keyOut)
{
    if (length == 0) return RC_INVALID_KEYWORD;
    uint8_t key[DES_BLOCK_LEN];
    int rc = desKey(key);
    if (rc != RC_OK) return rc;
    // Rounds up to whole blocks: length 10 gives 17 / 8 * 8 = 16, and length 8 stays 8. The cipher
    // call therefore never meets a residual.
    uint32_t padded = (length + DES_BLOCK_LEN - 1) / DES_BLOCK_LEN * DES_BLOCK_LEN;
    uint8_t* work = static_cast<uint8_t*>(ZQ_CALLOC(1, padded));
    if (!work) {
        explicit_bzero(key, sizeof key);
        return RC_NO_MEMORY;
    }
    memcpy(work, pswd, length);
    desCipherData(obj, DES_ENCRYPT, key, desVector(), work, padded);
    memcpy(keyOut, work + padded - DES_BLOCK_LEN, DES_BLOCK_LEN);
    explicit_bzero(work, padded);
    explicit_bzero(key, sizeof key);
    ZQ_FREE(work);
    return RC_OK;
}

int desUtRandKey(CryptObj* obj, uint8_t* keyOut)
{
    (void)obj;
    uint8_t key[DES_BLOCK_LEN];
    if (psRandomBytes(key, sizeof key) != 0) {
        TRLOG(TR_ERROR, "desUtRandKey(): getrandom failed, errno = %d\n", errno);
        return RC_SYSTEM_ERROR;
    }
    // Copied only after success, so a failed generator leaves keyOut as it was.
    memcpy(keyOut, key, sizeof key);
    explicit_bzero(key, sizeof key);
    return RC_OK;
}

// The verbs of a restore stream read from bytes written by hand from their
// layouts, each in a buffer of exactly its length (so that the sanitizer
// build sees any read past it); malformed ones give 136, names that do not
// fit 119, and nothing of a refused verb is handed out.
#include "session/cuattrnet.h"
#include "session/curestream.h"
#include "runtime/retcodes.h"
#include "tests/support/signontest.h"

#include <random>
#include <vector>

namespace {

// The hex text groups the fields with blanks and bars for reading; hx turns it into raw bytes.
// Decoded headers can point into the returned vector, so a test that uses such a pointer must keep
// the vector in a variable.
std::vector<uint8_t> bytes(const std::string& hex)
{
    std::string b = hx(hex);
    return std::vector<uint8_t>(b.begin(), b.end());
}

// The vector is taken by value, so one good verb can serve for many damaged ones. The index is not
// checked and has to lie inside the verb.
std::vector<uint8_t> with(std::vector<uint8_t> v, size_t at, uint8_t value)
{
    v[at] = value;
    return v;
}

// Each descriptor is a two-byte offset, counted from the end of the fixed part, followed by a
// two-byte length. The fixed part is 52 bytes and the data 12, which gives the 0x40 in the header.
// The descriptor 00 03 00 01 therefore picks the single byte at 52 + 3 = 55, the "f".
const char* kBackInsNorm =
    "00 40 8f a5 | 00 00 00 07 | 01 | 00 00 00 03 | 00 03 00 01 | 00 00 00 0b | 00 00 00 01 | 00 04 00 02"
    " | 00 06 00 03 | 00 09 00 03 | 00 00 00 01 | 00 00 00 02 | 07 e8 01 0f 08 00 00"
    " | 2f 61 2f 66 4d 43 62 6f 62 01 02 03";
// Here path and name come as one full name, "/a/b/f", under the descriptor 00 00 00 06. The fixed
// part is 32 bytes with the alias descriptor last, and 11 data bytes follow, 43 or 0x2b in total.
const char* kMigrInsNorm =
    "00 2b 93 a5 | 00 00 00 07 | 01 | 00 00 00 06 | 00 06 00 02 | 00 08 00 03 | 07 e8 01 0f 08 00 00 | 00 0b 00 00"
    " | 2f 61 2f 62 2f 66 4d 43 01 02 03";
// Four descriptors for volume, device, path and name, then the value 0x1e; the data starts at byte
// 24 and runs to 35, or 0x23.
const char* kMediaMount =
    "00 23 57 a5 | 00 00 00 04 | 00 04 00 03 | 00 07 00 03 | 00 0a 00 01 | 00 00 00 1e | 56 4f 4c 31 44 45 56 2f 61 2f 66";

} // namespace

TEST(RestoreStream, ObjectDataBracketsAndTheEnd)
{
    zqUint64_t id{};
    // 9 is a status that none of the verbs below carries, so the checks prove that the getter
    // stored one.
    uint8_t status = 9;
    auto begin = bytes("00 0c 50 a5 00 00 00 01 80 00 00 02");
    ASSERT_EQ(cuGetBeginObjData(begin.data(), &id), 0);
    EXPECT_EQ(id.hi, 1u);
    EXPECT_EQ(id.lo, 0x80000002u);
    auto end = bytes("00 0d 51 a5 00 00 00 01 00 00 00 02 05");
    ASSERT_EQ(cuGetEndObjData(end.data(), &id, &status), 0);
    EXPECT_EQ(id.lo, 2u);
    EXPECT_EQ(status, OBJDATA_NO_DATA);
    auto last = bytes("00 05 55 a5 25");
    ASSERT_EQ(cuGetEndNoQryRestore(last.data(), &status), 0);
    EXPECT_EQ(status, 37);

    // One byte short: the header says 11 where this verb needs 12. The temporary vector lives
    // until the end of the full expression, so its pointer is good for the call.
    EXPECT_EQ(cuGetBeginObjData(bytes("00 0b 50 a5 00 00 00 01 00 00 00").data(), &id), RC_INVALID_VERB);
    // A well-formed verb with code 51 instead of 50 is refused, so the getters check the code as
    // well as the length.
    EXPECT_EQ(cuGetBeginObjData(end.data(), &id), RC_INVALID_VERB);
    EXPECT_EQ(cuGetEndObjData(bytes("00 0c 51 a5 00 00 00 01 00 00 00 02").data(), &id, &status), RC_INVALID_VERB);
    EXPECT_EQ(cuGetEndNoQryRestore(bytes("00 04 55 a5").data(), &status), RC_INVALID_VERB);
}

TEST(RestoreStream, ObjectHeaders)
{
    CuInsNorm h{};
    auto b = bytes(kBackInsNorm);
    ASSERT_EQ(cuGetInsNorm(b.data(), 21, '/', &h), 0);
    EXPECT_EQ(h.fsID, 7u);
    EXPECT_EQ(h.objType, 1);
    EXPECT_STREQ(h.path, "/a");
    EXPECT_STREQ(h.name, "/f");
    EXPECT_EQ(h.cgNum, 11u);
    EXPECT_EQ(h.mcNum, 1u);
    EXPECT_STREQ(h.className, "MC");
    EXPECT_STREQ(h.owner, "bob");
    ASSERT_EQ(h.attribLength, 3);
    // The attribute block is not copied: the pointer leads into the verb itself, 52 bytes of fixed
    // part plus offset 9. It is good only as long as b is.
    EXPECT_EQ(h.attrib, b.data() + 52 + 9);
    EXPECT_EQ(h.objId.lo, 2u);
    EXPECT_EQ(h.insDate.b[3], 0x0f);

    auto m = bytes(kMigrInsNorm);
    // The full name is split at its last delimiter, which stays with the name. The alias
    // descriptor has offset 11 and length 0, exactly the end of the data, and that is accepted as
    // an empty alias.
    ASSERT_EQ(cuGetInsNorm(m.data(), 21, '/', &h), 0);
    EXPECT_STREQ(h.path, "/a/b");
    EXPECT_STREQ(h.name, "/f");
    EXPECT_STREQ(h.className, "MC");
    EXPECT_STREQ(h.alias, "");
    EXPECT_EQ(h.attribLength, 3);
    EXPECT_EQ(h.insDate.b[0], 0x07);

    CuMediaMount mm{};
    auto mv = bytes(kMediaMount);
    ASSERT_EQ(cuGetMediaMount(mv.data(), 21, &mm), 0);
    EXPECT_STREQ(mm.volume, "VOL1");
    EXPECT_STREQ(mm.device, "DEV");
    EXPECT_STREQ(mm.path, "/a");
    EXPECT_STREQ(mm.name, "/f");
    EXPECT_EQ(mm.value, 30u);
}

TEST(RestoreStream, MalformedHeadersAreRefusedWhole)
{
    auto b = bytes(kBackInsNorm), m = bytes(kMigrInsNorm), mv = bytes(kMediaMount);
    // Each case changes one thing in a good verb. Some miss by a single byte: the attribute block
    // at offset 9 with length 4 ends at 13, but there are 12 data bytes. Index 31 of the first
    // verb is the high byte of the owner's length, which becomes 0x1003. The last case is a sound
    // media mount, refused for its code.
    struct Case { const char* what; std::vector<uint8_t> verb; } headers[] = {
        {"path past the data", with(b, 10, 0x20)},
        {"zero-length path", with(b, 12, 0)},
        {"class name past the data", with(b, 28, 0x10)},
        {"owner past the data", with(b, 31, 0x10)},
        {"attribute block past the data", with(b, 36, 0x04)},
        {"zero byte in the name", with(b, 55, 0)},
        {"cut before its fixed part", with(std::vector<uint8_t>(b.begin(), b.begin() + 40), 1, 40)},
        {"migrated: full name past the data", with(m, 12, 0x0c)},
        {"migrated: empty full name", with(m, 12, 0)},
        {"migrated: alias past the data", with(m, 31, 1)},
        {"another verb", mv},
    };
    for (const auto& c : headers) {
        SCOPED_TRACE(c.what);
        CuInsNorm h{};
        // A mark in the output: if the getter filled fields before it had checked them all, 99
        // would be gone after a refusal.
        h.fsID = 99;
        EXPECT_EQ(cuGetInsNorm(c.verb.data(), 21, '/', &h), RC_INVALID_VERB);
        EXPECT_EQ(h.fsID, 99u);   // nothing handed out
    }
    // Index 8 is the high byte of the device's offset, so the device would start at 0x1004. The
    // cut verb has 20 bytes and says so, which is less than the fixed 24.
    struct Mount { const char* what; std::vector<uint8_t> verb; } mounts[] = {
        {"volume past the data", with(mv, 7, 0x10)},
        {"device past the data", with(mv, 8, 0x10)},
        {"zero-length path", with(mv, 15, 0)},
        {"cut before its fixed part", with(std::vector<uint8_t>(mv.begin(), mv.begin() + 20), 1, 20)},
    };
    for (const auto& c : mounts) {
        SCOPED_TRACE(c.what);
        CuMediaMount mm{};
        mm.value = 99;
        EXPECT_EQ(cuGetMediaMount(c.verb.data(), 21, &mm), RC_INVALID_VERB);
        EXPECT_EQ(mm.value, 99u);
    }
    // A volume name of 120 bytes is longer than the client keeps: refused, not cut.
    std::string v = hx("00 00 57 a5 | 00 00 00 78 | 00 78 00 00 | 00 78 00 02 | 00 7a 00 01 | 00 00 00 00");
    v += std::string(120, 'V') + "/a/f";
    // 24 fixed bytes, 120 for the volume and 4 for the names make 148, which fits the low length
    // byte, so the high one can stay 0. The verb is well formed, and the refusal is due to the
    // size of the name alone.
    v[1] = char(v.size());
    std::vector<uint8_t> longVolume(v.begin(), v.end());
    CuMediaMount mm{};
    EXPECT_EQ(cuGetMediaMount(longVolume.data(), 21, &mm), RC_NAME_TOO_LONG);
    EXPECT_STREQ(mm.volume, "");
}

TEST(RestoreStream, RandomDescriptorsNeverReadOutsideTheVerb)
{
    // Fixed seed, bounded run: the descriptors and lengths of every header
    // verb and of attribute blocks scrambled; in the sanitizer build a read
    // past the exact-size buffer fails the test.
    std::mt19937 rng(20240105);
    const std::vector<uint8_t> verbs[] = {bytes(kBackInsNorm), bytes(kMigrInsNorm), bytes(kMediaMount)};
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> v = verbs[round % 3];
        size_t fixed = round % 3 == 0 ? BACKINSNORM_LEN : round % 3 == 1 ? MIGRINSNORM_LEN : MEDIAMOUNT_LEN;
        // Three bytes of the fixed part are overwritten. Starting at 4 keeps the length and code
        // intact, as a wrong code would be refused before any descriptor was looked at.
        for (int k = 0; k < 3; ++k) v[4 + rng() % (fixed - 4)] = uint8_t(rng());
        if (rng() % 4 == 0) v.resize(rng() % v.size() + 1);   // a cut verb whose header still claims more
        uint16_t claimed = uint16_t((v[0] << 8) | v[1]);
        if (claimed > v.size()) {   // the receive never hands over fewer bytes than the header says
            v[0] = uint8_t(v.size() >> 8);
            v[1] = uint8_t(v.size());
        }
        int rc;
        if (round % 3 == 2) {
            CuMediaMount m{};
            rc = cuGetMediaMount(v.data(), 21, &m);
        } else {
            CuInsNorm h{};
            rc = cuGetInsNorm(v.data(), 21, '/', &h);
            if (rc == 0) {
                // The block is handed out as a pointer and a length, so the getter reading within
                // bounds is not enough: the range it returns must end inside the verb too.
                ASSERT_LE(h.attrib + h.attribLength, v.data() + v.size());
            }
        }
        // No particular result is expected, because a scrambled verb can still be valid. Any other
        // code would be a failure the callers are not told to expect.
        ASSERT_TRUE(rc == 0 || rc == RC_INVALID_VERB || rc == RC_NAME_TOO_LONG) << rc;
    }
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 119, so the empty block is tried as well; its data pointer may
        // then be null.
        std::vector<uint8_t> w(rng() % 120);
        for (auto& b : w) b = uint8_t(rng());
        if (!w.empty()) w[0] = uint8_t(1 + rng() % 6);
        Attrib a{};
        int rc = NetToAttrib(&a, w.data(), uint16_t(w.size()));
        ASSERT_TRUE(rc == 0 || rc == RC_BAD_ATTRIB);
    }
}

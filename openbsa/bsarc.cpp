// The translation table of the interface's codes into the layer's, and the
// note an untranslated code leaves in the error log.
#include "openbsa/bsarc.h"
#include "api/include/zqvapi.h"
#include "runtime/trace.h"

namespace {

// Turns the interface's return codes into the layer's by a linear search of a fixed table. Calls
// reach it through bsaRC; a code without an entry becomes BSA_RC_UNTRANSLATED and has its message
// text logged if a handle is at hand.
struct RcPair {
    int16_t  api;
    uint16_t bsa;
};

// Several interface codes share one result, so the translation cannot be reversed: 11, 16 and 17
// all give 19.
constexpr RcPair kTable[] = {
    {0, 0},      {1, 3},      {2, 17},     {4, 2},      {6, 4},      {11, 19},    {16, 19},    {17, 19},
    {18, 19},    {51, 19},    {52, 31},    {53, 4},     {54, 4},     {63, 19},    {64, 19},    {65, 19},
    {121, 18},   {124, 17},   {137, 4},    {157, 32},   {177, 33},   {400, 12},   {2000, 21},  {2001, 20},
    {2009, 22},  {2011, 11},  {2014, 6},   {2030, 16},  {2031, 30},  {2041, 5},   {2100, 8},   {2101, 27},
    {2102, 24},  {2103, 10},  {2104, 9},   {2105, 24},  {2200, 14},  {2210, 7},   {2302, 32},
};

} // namespace

int xlateRC(BSAHandle handle, int16_t apiRc, uint16_t* bsaRcOut)
{
    uint16_t out = BSA_RC_UNTRANSLATED;
    // The loop does not stop at a match, so a second entry for the same code would override the
    // first.
    for (const RcPair& p : kTable)
        if (p.api == apiRc) out = p.bsa;
    // The message is fetched with the handle, so translate before terminating the session.
    if (out == BSA_RC_UNTRANSLATED && handle != 0) {
        char text[ZQV_RCMSG_LEN];
        if (zqvRCMsg(handle, apiRc, text) == 0) TRLOG(TR_API, "%s\n", text);
    }
    if (apiRc != 0 && handle != 0) TRACE(TR_API, "zqv rc (%d) , BSA rc (%d)\n", int(apiRc), int(out));
    *bsaRcOut = out;
    return 0;
}

int16_t bsaRC(BSAHandle handle, int apiRc)
{
    uint16_t out = 0;
    xlateRC(handle, int16_t(apiRc), &out);
    return int16_t(out);
}

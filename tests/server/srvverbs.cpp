// The verb table of the test server: names and fixed-part lengths.
#include "srvverbs.h"

#include <cstdlib>

namespace zqs {

namespace {
// Codes are sparse, so a row's position says nothing about its code; lookups by code go through
// find().
struct VerbInfo { uint32_t code; const char* name; uint16_t fixed; };

// Fixed lengths as the layouts give them; 4 where only the header is known.
constexpr VerbInfo kVerbs[] = {
    {3, "AuthDel", 8}, {4, "AuthQry", 4}, {7, "Data", 4}, {9, "Confirm", 4},
    {10, "ConfirmResp", 5}, {13, "ArchQryResp", 69}, {14, "BackQryResp", 66},
    {15, "ArchDescQryResp", 44}, {17, "AuthResult", 12}, {18, "BeginTxn", 4},
    {19, "EndTxn", 6}, {20, "SignOff", 4}, {22, "SignOnAuth", 8}, {24, "Ping", 4},
    {26, "SignOn", 42}, {27, "SignOnEnhanced", 33}, {28, "SignOnResp", 18},
    {29, "Identify", 4}, {30, "IdentifyResp", 45}, {31, "SignOnEResp", 29},
    {32, "CSQryPending", 20}, {33, "CSQryPendResp", 49}, {34, "CSStartOp", 19},
    {35, "CSResults", 25}, {36, "CSQrySchedules", 8}, {37, "CSQrySchedResp", 61}, {38, "InboundPing", 8},
    {39, "SignOnAsAdmin", 20}, {40, "SignOnAsAdminResp", 8},
    {48, "MigrIns", 4}, {49, "MigrUpd", 4}, {50, "MigrRebind", 4}, {51, "MigrDel", 4},
    {52, "MigrQryAll", 4}, {53, "MigrQryItem", 4}, {54, "MigrQryResp", 4},
    {55, "MigrRtrv", 4}, {56, "MigrBeginData", 4}, {57, "MigrEndData", 4},
    {69, "ArchDescQry", 46}, {70, "ArchQry", 67}, {71, "BackQry", 43}, {72, "ObjRtrv", 10},
    {73, "ObjRtrvPartial", 10}, {80, "BeginObjData", 4}, {81, "EndObjData", 4},
    {82, "PartialObjData", 4}, {83, "NoQueryRestore", 58}, {84, "EndTxnResp", 6},
    {85, "EndNoQueryRestore", 4}, {86, "ConfirmRespNum", 7}, {87, "MediaMount", 4},
    {88, "MediaMountResp", 5}, {89, "BackQryRespEnhanced2", 94}, {96, "BackActiveQry", 9},
    {97, "BackActiveQryResp", 36}, {98, "VB_RestoreQry", 20}, {99, "VB_RestoreQryResp", 65},
    {100, "CancelRestore", 26},
    {112, "XIArchive", 4}, {113, "XIBackup", 4}, {114, "XISpaceMg", 4}, {115, "XIAuth", 4},
    {116, "XIFSImport", 4}, {117, "XIInsertResp", 4}, {118, "XIPrepExport", 4},
    {119, "XIPrepExportResp", 4}, {120, "XIQryDefn", 4}, {121, "XIQryDefnResp", 4},
    {122, "XIQryObject", 4}, {123, "XIQryObjectResp", 4},
    {136, "ArchDel", 12}, {137, "ArchIns", 47}, {138, "ArchUpd", 26}, {139, "ArchMigr", 4},
    {140, "BackDel", 21}, {141, "BackIns", 43}, {142, "BackMigr", 4}, {143, "BackInsNorm", 4},
    {144, "BackRebind", 25}, {145, "BackUpd", 31}, {146, "ArchInsNorm", 4},
    {147, "MigrInsNorm", 4}, {148, "BackUpdAttr", 4}, {150, "BackRename", 25},
    {160, "PSQry", 8}, {161, "PSQryResp", 8}, {162, "OptQry", 16}, {163, "OptQryResp", 20},
    {176, "FSAdd", 35}, {177, "FSUpd", 39}, {178, "FSDel", 9}, {179, "FSQry", 12},
    {180, "FSQryResp", 53}, {193, "AuthDef", 25}, {194, "AuthQryResp", 29},
    {195, "ArchQryRespEnhanced2", 97}, {196, "BeginTxnEnhanced", 20},
    {218, "VerUpd", 12}, {221, "OpenReg", 12}, {224, "EventLog", 30},
    {240, "AdmCmd", 10}, {241, "AdmCmdResp", 4}, {256, "ExtendedData", 12},
};

// Every verb received and journalled looks its code up: by index, not by
// a walk over the table.
constexpr uint32_t kIndexed = 257;
struct VerbIndex {
    // One slot per code from 0 to 256. The offset of 1 keeps 0 free to mean "no row", since the
    // first row sits at position 0.
    uint8_t at[kIndexed];   // position in kVerbs plus 1, 0 for none
    constexpr VerbIndex() : at{}
    {
        // The highest stored value equals the number of rows, so a table that outgrew a byte would
        // wrap and point at wrong rows; the build stops first.
        static_assert(sizeof kVerbs / sizeof kVerbs[0] < 255, "the index holds a byte");
        // Row 0 (AuthDel, code 3) gives at[3] = 1. A row whose code is past the index is left out
        // here and found by the walk in find(). If two rows shared a code, the later one would
        // win.
        for (size_t i = 0; i < sizeof kVerbs / sizeof kVerbs[0]; ++i)
            if (kVerbs[i].code < kIndexed) at[kVerbs[i].code] = uint8_t(i + 1);
    }
};
constexpr VerbIndex kIndex;

// Gives a pointer into the static table, or null for a code without a row, so callers must test
// it.
const VerbInfo* find(uint32_t code)
{
    // Code 7 reads at[7] = 3 and yields kVerbs[2], Data; code 5 reads 0 and yields null.
    if (code < kIndexed) return kIndex.at[code] ? &kVerbs[kIndex.at[code] - 1] : nullptr;
    for (const auto& v : kVerbs)
        if (v.code == code) return &v;
    return nullptr;
}
} // namespace

// Never null: the result is a string literal that lives as long as the program.
const char* verbName(uint32_t code)
{
    const VerbInfo* v = find(code);
    return v ? v->name : "(Unknown)";
}

// A result of 4 does not tell a known verb from an unknown one: Ping (24) has 4 in its row, and
// code 5 gets 4 for want of a row.
size_t fixedLength(uint32_t code)
{
    const VerbInfo* v = find(code);
    return v ? v->fixed : 4;
}

uint32_t verbByName(const std::string& text)
{
    // Names must match exactly, case included.
    for (const auto& v : kVerbs)
        if (text == v.name) return v.code;
    char* end = nullptr;
    // Base 0 takes decimal, hex and octal, so "24", "0x18" and "030" all give 24.
    unsigned long n = strtoul(text.c_str(), &end, 0);
    // The whole text must be used up, so "24x" fails. Zero is refused because it is the failure
    // result, and an overflowing number exceeds the upper limit. The number needs no row in the
    // table: "300" gives 300.
    if (!text.empty() && end && *end == 0 && n > 0 && n <= 0xFFFF) return uint32_t(n);
    return 0;
}

bool isLaterQueryVerb(uint32_t code)
{
    switch (code) {
    case vArchDescQry: case vArchQry: case vBackQry: case vObjRtrv: case vObjRtrvPartial: case vNoQueryRestore:
    // Codes written as bare numbers have no enumerator in VerbCode; their names are in kVerbs,
    // such as 52 for MigrQryAll.
    case vBackActiveQry: case vRestoreQry: case vCancelRestore: case 52:
    case 53: case 55: case 120: case 122:
        return true;
    default:
        return false;
    }
}

// Shares no code with isLaterQueryVerb, so the order in which the two are asked does not matter; a
// code in neither list gets false from both.
bool isLaterChangingVerb(uint32_t code)
{
    switch (code) {
    case vData: case vExtendedData: case 48: case 49: case 50: case 51:
    // The gaps are deliberate to keep: 117 and 119 are responses in kVerbs, not requests.
    case 56: case 57: case 112: case 113: case 114: case 115: case 116: case 118:
    case 136: case 137: case 138: case 139: case 140: case 141: case 142: case 143:
    case 144: case 145: case 146: case 147: case 148: case 150:
        return true;
    default:
        return false;
    }
}

} // namespace zqs

// The verb-name table: one row per named code, looked up by binary search.
#include "session/verbcodes.h"

#include <algorithm>
#include <iterator>

namespace {
// Turns a numeric verb code into a readable name for its callers. SessVerbType does a binary
// search over a constant table of code and name pairs, which gives right answers only while the
// rows ascend by code. The compiler checks that order, so a misplaced row stops the build. Nothing
// here changes at run time, and a code without a row gets a fixed placeholder text.
struct VerbName {
    uint32_t    code;
    const char* name;
};

// Put a new row at its place by number, not at the end. Gaps between codes are allowed, since the
// search compares codes and never uses them as an index.
constexpr VerbName kVerbNames[] = {
    {3, "AuthDel"},
    {4, "AuthQry"},
    {7, "Data"},
    {9, "Confirm"},
    {10, "ConfirmResp"},
    {13, "ArchQryResp"},
    {14, "BackQryResp"},
    {15, "ArchDescQryResp"},
    {17, "AuthResult"},
    {18, "BeginTxn"},
    {19, "EndTxn"},
    {20, "SignOff"},
    {22, "SignOnAuth"},
    {24, "Ping"},
    {26, "SignOn"},
    {27, "SignOnEnhanced"},
    {28, "SignOnResp"},
    {29, "Identify"},
    {30, "IdentifyResp"},
    {31, "SignOnEResp"},
    {32, "CSQryPending"},
    {33, "CSQryPendResp"},
    {34, "CSStartOp"},
    {35, "CSResults"},
    {36, "CSQrySchedules"},
    {37, "CSQrySchedResp"},
    {39, "SignOnAsAdmin"},
    {40, "SignOnAsAdminResp"},
    {48, "MigrIns"},
    {49, "MigrUpd"},
    {50, "MigrRebind"},
    {51, "MigrDel"},
    {52, "MigrQryAll"},
    {53, "MigrQryItem"},
    {54, "MigrQryResp"},
    {55, "MigrRtrv"},
    {56, "MigrBeginData"},
    {57, "MigrEndData"},
    {70, "ArchQry"},
    {71, "BackQry"},
    {72, "ObjRtrv"},
    {73, "ObjRtrvPartial"},
    {80, "BeginObjData"},
    {81, "EndObjData"},
    {82, "PartialObjData"},
    {83, "NoQueryRestore"},
    {84, "EndTxnResp"},
    {85, "EndNoQueryRestore"},
    {86, "ConfirmRespNum"},
    {87, "MediaMount"},
    {88, "MediaMountResp"},
    {89, "BackQryRespEnhanced2"},
    {96, "BackActiveQry"},
    {97, "BackActiveQryResp"},
    {98, "VB_RestoreQry"},
    {99, "VB_RestoreQryResp"},
    {100, "CancelRestore"},
    {112, "XIArchive"},
    {113, "XIBackup"},
    {114, "XISpaceMg"},
    {115, "XIAuth"},
    {116, "XIFSImport"},
    {117, "XIInsertResp"},
    {118, "XIPrepExport"},
    {119, "XIPrepExportResp"},
    {120, "XIQryDefn"},
    {121, "XIQryDefnResp"},
    {122, "XIQryObject"},
    {123, "XIQryObjectResp"},
    {136, "ArchDel"},
    {137, "ArchIns"},
    {138, "ArchUpd"},
    {139, "ArchMigr"},
    {140, "BackDel"},
    {141, "BackIns"},
    {142, "BackMigr"},
    {143, "BackInsNorm"},
    {144, "BackRebind"},
    {145, "BackUpd"},
    {146, "ArchInsNorm"},
    {147, "MigrInsNorm"},
    {148, "BackUpdAttr"},
    {150, "BackRename"},
    {160, "PSQry"},
    {161, "PSQryResp"},
    {162, "OptQry"},
    {163, "OptQryResp"},
    {176, "FSAdd"},
    {177, "FSUpd"},
    {178, "FSDel"},
    {179, "FSQry"},
    {180, "FSQryResp"},
    {193, "AuthDef"},
    {194, "AuthQryResp"},
    {195, "ArchQryRespEnhanced2"},
    {196, "BeginTxnEnhanced"},
    {218, "VerUpd"},
    {221, "OpenReg"},
    {224, "EventLog"},
    {240, "AdmCmd"},
    {241, "AdmCmdResp"},
    {256, "ExtendedData"},
};

// Compares each row with the one before it, hence the start at 1. The test is >=, so a repeated
// code fails as well as a descending one: 7 followed by 7 gives false.
constexpr bool sortedByCode()
{
    for (size_t i = 1; i < std::size(kVerbNames); ++i)
        if (kVerbNames[i - 1].code >= kVerbNames[i].code) return false;
    return true;
}
static_assert(sortedByCode(), "verb names must be sorted by code");
} // namespace

const char* SessVerbType(uint32_t code)
{
    // Finds the first row whose code is not below the wanted one, which need not be a match: for 5
    // it stops at the row of 7.
    auto it = std::lower_bound(std::begin(kVerbNames), std::end(kVerbNames), code,
                               [](const VerbName& v, uint32_t c) { return v.code < c; });
    // The end test must come first, because a code above the last row, such as 300, leaves no row
    // to read. With 5 the row found holds 7, so the result is "(Unknown)", never null.
    return it != std::end(kVerbNames) && it->code == code ? it->name : "(Unknown)";
}

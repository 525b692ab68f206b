// Verb codes the test server knows, their names and their fixed-part lengths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zqs {

enum VerbCode : uint32_t {
    vAuthDel = 3, vAuthQry = 4, vData = 7, vConfirm = 9, vConfirmResp = 10,
    vAuthResult = 17, vBeginTxn = 18, vEndTxn = 19, vSignOff = 20, vSignOnAuth = 22,
    vPing = 24, vSignOn = 26, vSignOnEnhanced = 27, vSignOnResp = 28, vIdentify = 29,
    vIdentifyResp = 30, vSignOnEResp = 31, vSignOnAsAdmin = 39, vSignOnAsAdminResp = 40,
    vArchDescQry = 69, vArchQry = 70, vBackQry = 71, vObjRtrv = 72, vObjRtrvPartial = 73, vNoQueryRestore = 83,
    vEndTxnResp = 84, vConfirmRespNum = 86, vMediaMountResp = 88, vBackActiveQry = 96,
    vRestoreQry = 98, vCancelRestore = 100,
    vArchQryResp = 13, vBackQryResp = 14, vArchDescQryResp = 15, vBeginObjData = 80, vEndObjData = 81,
    vPartialObjData = 82,
    vEndNoQueryRestore = 85, vMediaMount = 87, vBackQryRespEnhanced2 = 89, vBackActiveQryResp = 97,
    vRestoreQryResp = 99, vArchDel = 136, vArchIns = 137, vArchUpd = 138, vBackDel = 140, vBackIns = 141,
    vBackInsNorm = 143, vBackRebind = 144, vBackUpd = 145, vBackRename = 150, vArchQryRespEnhanced2 = 195,
    vPSQry = 160, vPSQryResp = 161, vOptQry = 162, vOptQryResp = 163,
    vFSAdd = 176, vFSUpd = 177, vFSDel = 178, vFSQry = 179, vFSQryResp = 180,
    vAuthDef = 193, vAuthQryResp = 194, vBeginTxnEnhanced = 196,
    vVerUpd = 218, vOpenReg = 221, vEventLog = 224, vAdmCmd = 240, vAdmCmdResp = 241, vExtendedData = 256,
    vCSQryPending = 32, vCSQryPendResp = 33, vCSStartOp = 34, vCSResults = 35, vCSQrySchedules = 36,
    vCSQrySchedResp = 37, vInboundPing = 38,
};

// The verb's name, or "(Unknown)".
const char* verbName(uint32_t code);
// The fixed part (header included) of a verb of this code, or 4 when the
// server does not know its layout.
size_t fixedLength(uint32_t code);
// Parses a verb given by name or by number; 0 when neither.
uint32_t verbByName(const std::string& text);

// Verbs of the object store and the restore streams, served by a later part
// of this server: a query of these is ended with an abort vote, a changing
// one aborts its transaction.
bool isLaterQueryVerb(uint32_t code);
bool isLaterChangingVerb(uint32_t code);

} // namespace zqs

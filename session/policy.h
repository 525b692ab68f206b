// The policy object of a session: the policy set of the node (and of
// another node asked for by name) with its management classes and their
// backup and archive copy groups, the class look-ups by name and number,
// the class overrides and the include-exclude lists of the option record.
// A policy set lives in a memory pool of its own and is dropped whole.
#pragma once
#include "runtime/options/optrecord.h"
#include "runtime/options/optentries.h"
#include "runtime/zqtypes.h"

#include <cstdint>

struct Sess_o;

struct pmBackCG {
    char*     name;            // 4010
    uint32_t  number;          // 4020
    uint16_t  v4030, v4040, v4050, v4060, v4070;
    uint8_t   serialization;   // 4090: 1 Static, 2 Shared Static, 3 Shared Dynamic, other Dynamic
    uint8_t   mode;            // 4100: 1 Modified, other Absolute
    char*     destination;     // 4110
    pmBackCG* next;
};

struct pmArchCG {
    char*     name;
    uint32_t  number;
    uint16_t  v4030, v4080;
    uint8_t   serialization;
    uint8_t   mode;
    char*     destination;
    pmArchCG* next;
};

struct pmMgmtClass {
    pmBackCG*    backCG;       // 4000, or none
    pmArchCG*    archCG;       // 4001, or none
    uint32_t     number;       // 3020
    char*        name;         // 3010
    char*        description;  // 3030
    uint8_t      technique;    // 3040: 1 Auto, 2 Selective, 3 None
    uint16_t     v3050;
    uint32_t     flag3060;     // 1 when the item's byte is 1
    char*        text3070;
    pmMgmtClass* next;
};

struct pmPolicyHdr {
    char*        domain;          // 2010
    char*        policySet;       // 2020
    char*        defaultName;     // 2040
    uint32_t     defaultNumber;   // 2050
    uint32_t     graceNumber;     // 2060
    uint16_t     v2070, v2080;
    nfDate       activation;      // 2030
    uint16_t     classCount;
    uint16_t     longestName;
    uint32_t     backupSeen;
    uint32_t     archiveSeen;
    pmMgmtClass* classes;         // the last received first
    pmMgmtClass* defaultClass;    // copy of the default class named "DEFAULT"
    pmMgmtClass* unknownClass;    // "<Unknown>", number 0
    pmMgmtClass* graceClass;      // "<Grace Period>"
    MemPool      pool;
};

// Items of the override and list slots.
enum : int {
    PSQ_INCLEXCL = 1, PSQ_DIREXCL = 2, PSQ_FSEXCL = 3, PSQ_DFSINCLEXCL = 4, PSQ_DFSDIREXCL = 5,
    PSQ_ARCHMC = 6, PSQ_DIRMC = 7, PSQ_DIRARCHMC = 8,
};

constexpr const char* PSQ_DEFAULT_NAME = "DEFAULT";
constexpr const char* PSQ_UNKNOWN_NAME = "<Unknown>";
constexpr const char* PSQ_GRACE_NAME   = "<Grace Period>";
constexpr uint32_t PSQRY_LEN     = 8;
constexpr uint32_t PSQRYRESP_LEN = 8;
constexpr uint32_t PSQ_ITEM_HDR  = 4;          // 16-bit length (header included), 16-bit id

struct PolicyObject;

struct psqPrivate {
    int32_t            queryEnabled;
    pmPolicyHdr*       own;
    pmPolicyHdr*       other;
    OptInclExcl**      inclExcl;
    OptDirExcl**       dirExcl;
    OptDirExcl**       fsExcl;
    OptInclExcl**      dfsInclExcl;
    OptDirExcl**       dfsDirExcl;
    optMgmtClassPair*  archMC;
    optMgmtClassPair*  dirMC;
    optMgmtClassPair*  dirArchMC;
};

struct PolicyObject {
    int          (*psqSendQuery)(PolicyObject*, Sess_o*, const char* node);
    void         (*psqEnableQuery)(PolicyObject*);
    void         (*psqDisableQuery)(PolicyObject*);
    pmMgmtClass* (*psqGetMC)(PolicyObject*, const char* name, int other);
    pmMgmtClass* (*psqGetMC_N)(PolicyObject*, uint32_t number, int other);
    const char*  (*psqGetMCName)(PolicyObject*, uint32_t number, int other);
    pmPolicyHdr* (*psqGetPolHdr)(PolicyObject*, int other);
    char**       (*psqGetMCList)(PolicyObject*, int other);
    void         (*psqSetOverRideMC)(PolicyObject*, int item, optMgmtClassPair* pair);
    optMgmtClassPair* (*psqGetOverRideMC)(PolicyObject*, int item);
    void         (*psqSetOptInclExcl)(PolicyObject*, int item, OptInclExcl** address);
    OptInclExcl* (*psqGetOptInclExcl)(PolicyObject*, int item);
    void         (*psqSetOptDirExcl)(PolicyObject*, int item, OptDirExcl** address);
    OptDirExcl*  (*psqGetOptDirExcl)(PolicyObject*, int item);
    void         (*psqPolicyObjectUpdate)(PolicyObject*, clientOptions* options);

    psqPrivate* priv;
};

PolicyObject* new_PolicyObject(clientOptions* options);
void          delete_PolicyObject(PolicyObject* policy);

// The operations of the slots.
int          psqSendQuery(PolicyObject* policy, Sess_o* sess, const char* node);
void         psqEnableQuery(PolicyObject* policy);
void         psqDisableQuery(PolicyObject* policy);
pmMgmtClass* psqGetMC(PolicyObject* policy, const char* name, int other);
pmMgmtClass* psqGetMC_N(PolicyObject* policy, uint32_t number, int other);
const char*  psqGetMCName(PolicyObject* policy, uint32_t number, int other);
pmPolicyHdr* psqGetPolHdr(PolicyObject* policy, int other);
// A heap array of the class names sorted by strcoll and ended by none; the
// caller frees the array (not the names) with ZQ_FREE.
char**       psqGetMCList(PolicyObject* policy, int other);
void         psqSetOverRideMC(PolicyObject* policy, int item, optMgmtClassPair* pair);
optMgmtClassPair* psqGetOverRideMC(PolicyObject* policy, int item);
void         psqSetOptInclExcl(PolicyObject* policy, int item, OptInclExcl** address);
OptInclExcl* psqGetOptInclExcl(PolicyObject* policy, int item);
void         psqSetOptDirExcl(PolicyObject* policy, int item, OptDirExcl** address);
OptDirExcl*  psqGetOptDirExcl(PolicyObject* policy, int item);
void         psqPolicyObjectUpdate(PolicyObject* policy, clientOptions* options);

// Within the policy module: a class of a set by name (exact), none when
// the set has none of that name.
pmMgmtClass* psqFindClass(pmPolicyHdr* set, const char* name);
void         psqDropSet(pmPolicyHdr** set);
// Builds a set from the items of a policy answer (the query's step 6 to
// 8): 0 and the set, or 102, 136, 181, 183 and no set.
int          psqBuildSet(const uint8_t* data, uint32_t length, int serverCodePage, pmPolicyHdr** out);

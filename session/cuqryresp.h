// Answers of the backup and archive queries: one response verb per object
// (every form: BackQryResp, BackQryRespEnhanced2, BackActiveQryResp,
// ArchQryResp, ArchQryRespEnhanced2) read into the object's names, its
// file space id, its attribute record and the server's record of the
// version, and the answers of the description query. Each call reads one
// object; the query ends with the server's EndTxn.
#pragma once
#include "session/session.h"
#include "filedesc/fioattrib.h"
#include "runtime/zqtypes.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t BACKQRYRESP_LEN       = 66;
constexpr uint32_t BACKQRYRESPE2_LEN     = 94;
constexpr uint32_t BACKACTIVEQRYRESP_LEN = 36;
constexpr uint32_t ARCHQRYRESP_LEN       = 69;
constexpr uint32_t ARCHQRYRESPE2_LEN     = 97;
constexpr uint32_t ARCHDESCQRYRESP_LEN   = 44;

constexpr int RESTORE_ORDER_WORDS = 5;

// The server's record of one object version.
struct ServerAttrib {
    zqUint64_t objId;
    uint8_t    state;        // 1 active, 2 inactive, 0 in the archive forms
    nfDate     insDate;
    nfDate     secondDate;
    uint8_t    objType;
    uint32_t   restoreOrder[RESTORE_ORDER_WORDS];   // most significant word first
};
static_assert(sizeof(ServerAttrib) == 44, "the server record has 44 bytes");

// The attribute block as it came, byte for byte.
constexpr size_t CU_ATTR_BLOCK_LEN = 1024;
struct CuAttrBlock {
    uint16_t length;
    uint8_t  bytes[CU_ATTR_BLOCK_LEN];
};

// Texts of the archive answers, the terminating zero included; longer
// texts are cut to them.
constexpr size_t CU_DESC_LEN = 256;

// path (CU_PATH_LEN) and name (CU_NAME_LEN) get the object's names with the
// server's split undone; attrib and block may be null. BackActiveQryResp
// carries no file space id: *fsID keeps its value, and *sattr stays zero.
// 0 per object; 121 at the end; 2 when nothing matched; the server's abort
// reason; 119 for an object whose names do not fit (the next call reads
// on); 136 for another verb or a malformed one. Objects whose attribute
// block is of an unknown form are logged and passed over.
int cuGetBackQryResp(Sess_o* sess, uint32_t* fsID, char* path, char* name, Attrib* attrib, ServerAttrib* sattr,
                     CuAttrBlock* block);
// The same for the archive forms; description (CU_DESC_LEN) may be null.
int cuGetArchQryResp(Sess_o* sess, uint32_t* fsID, char* path, char* name, Attrib* attrib, ServerAttrib* sattr,
                     char* description, CuAttrBlock* block);

// What the programming interface's records take beyond the names and the
// server record.
constexpr size_t CU_QRY_OWNER_LEN = 65;
struct CuQryExtra {
    char     owner[CU_QRY_OWNER_LEN];   // in the client's code page
    uint32_t mcNum, cgNum;
    uint8_t  media;                 // 0 in the forms without it
    nfDate   insDate;               // also of the active form
    bool     ended;                 // the verb read was the server's EndTxn
};
// cuGetBackQryResp and cuGetArchQryResp for the programming interface,
// whose attribute blocks the caller reads from block (required): no block
// is checked or passed over here.
int cuGetBackQryRespEx(Sess_o* sess, uint32_t* fsID, char* path, char* name, ServerAttrib* sattr,
                       CuAttrBlock* block, CuQryExtra* extra);
int cuGetArchQryRespEx(Sess_o* sess, uint32_t* fsID, char* path, char* name, ServerAttrib* sattr,
                       char* description, CuAttrBlock* block, CuQryExtra* extra);

// One answer of the description query. Texts of CU_DESC_LEN bytes; each
// output may be null. A Confirm is answered yes when goOn is 1, else no;
// after a no the end of the query gives 907.
int cuGetArchDescQryResp(Sess_o* sess, char* first, char* second, uint32_t* value, char* description,
                         nfDate* date, uint8_t* byte, int goOn);
// A new description query: no Confirm was answered no yet.
void cuArchDescQryBegun();

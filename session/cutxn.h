// Transaction verbs: BeginTxn and BeginTxnEnhanced open a transaction,
// EndTxn closes it with the client's vote and brings back the server's;
// Confirm asks the server whether it still wants the data; the answer
// verbs of the restore side (ConfirmResp, ConfirmRespNum, MediaMountResp,
// EndTxnResp).
#pragma once
#include "session/session.h"

#include <cstdint>

constexpr uint8_t TXN_VOTE_COMMIT = 1;
constexpr uint8_t TXN_VOTE_ABORT  = 2;
constexpr uint8_t CONFIRM_YES     = 1;
constexpr uint8_t CONFIRM_NO      = 2;

constexpr uint32_t BEGINTXN_LEN     = 4;
constexpr uint32_t BEGINTXNE_LEN    = 20;
constexpr uint32_t ENDTXN_LEN       = 6;
constexpr uint32_t CONFIRM_LEN      = 4;
constexpr uint32_t CONFIRMRESP_LEN  = 5;
constexpr uint32_t CONFIRMRESPN_LEN = 7;
constexpr uint32_t MEDIAMOUNTR_LEN  = 5;

int cuBeginTxn(Sess_o* sess);
int cuBeginTxnEnhanced(Sess_o* sess, uint32_t high, uint32_t low);
// Sends the caller's vote and reason, then hands back the server's in the
// same two bytes. 0, a communication code, or 136 when another verb comes.
int cuEndTxn(Sess_o* sess, uint8_t* vote, uint8_t* reason);
// Receives one verb, which must be EndTxn.
int cuGetEndTxn(Sess_o* sess, uint8_t* vote, uint8_t* reason);
int cuEndTxnResp(Sess_o* sess, uint8_t vote, uint8_t reason);
// 0 when the server answers yes, 157 when it will abort, 136 for another verb.
int cuConfirm(Sess_o* sess);
int cuConfirmResp(Sess_o* sess, uint8_t answer);
int cuConfirmRespNum(Sess_o* sess, uint8_t answer, uint16_t number);
int cuMediaMountResp(Sess_o* sess, uint8_t answer);

// Closes a changing verb's own transaction with the vote commit. The
// exchange's code is returned; *outcome gets the server's abort reason, 0
// when it commits.
int cuCommitTxn(Sess_o* sess, int* outcome);

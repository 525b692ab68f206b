// The administrative command verb AdmCmd (code 240) and its response verb
// AdmCmdResp (code 241).
#pragma once
#include "session/crypt.h"
#include "session/session.h"

#include <cstddef>
#include <cstdint>

constexpr uint8_t  VB_ADMCMD      = 240;
constexpr uint8_t  VB_ADMCMD_RESP = 241;
constexpr uint32_t ADMCMD_FIXED   = 10;   // header, text descriptor, the two flags

// Builds AdmCmd into buf (capacity bytes): the text converted to the
// server's code set and, with key, enciphered in place (the length fields
// keep the plain length; crypt is the cipher object). The verb's length, or
// 0 when it does not fit.
uint32_t admBuildAdmCmd(uint8_t* buf, uint32_t capacity, const char* text, uint8_t commit, uint8_t confirm,
                        int serverCS, const uint8_t* key, CryptObj* crypt);

// Sends the command in the session's verb buffer: 0, 102 when the cipher
// object cannot be made, 136 when the text does not fit, or the send code.
int cuAdmCmd(Sess_o* sess, const char* text, uint8_t commit, uint8_t confirm);

// Receives one verb: 0 with the data after the header of an AdmCmdResp;
// the receive code, or 136 for another verb (both in the error log); on
// failure *data is null and *length 0.
int cuGetAdmCmdResp(Sess_o* sess, const uint8_t** data, uint32_t* length);

// The response stream's verb source over a session (ctx is the Sess_o).
int admSessNextVerb(void* ctx, const uint8_t** data, uint32_t* length);

// The command text as the trace shows it: the values that may be
// passwords are masked (PASSWORD=value, and the fourth word of REGISTER
// and UPDATE commands).
void admMaskSecrets(const char* text, char* out, size_t size);

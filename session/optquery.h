// The server option query: OptQry in a transaction, the OptQryResp verbs
// with their option items and the closing EndTxn; each item is applied to
// the process's options through the option layer. INCLEXCL items are turned
// into the include or exclude option they name. Options that name commands
// to run are taken only from a server that proved itself in the sign-on.
#pragma once
#include "session/session.h"

#include <cstddef>
#include "runtime/options/optids.h"

#include <cstdint>

constexpr uint32_t OPTQRY_LEN      = 16;
constexpr uint32_t OPTQRYRESP_LEN  = 20;
constexpr uint32_t OPT_ITEM_HDR    = 5;      // 16-bit length (header included), 16-bit id, force byte
constexpr size_t   OPT_VALUE_MAX   = 2159;   // bytes of one value taken

// 0, a communication code, 136 for an unexpected verb or a malformed item
// run, or the server's abort reason (2 when the node has no option set).
// The answer's items are collected and applied only after its EndTxn
// commits; beforeApply (may be null) runs just before they are, for example
// to drop the values an earlier answer set. Nothing changes otherwise. A
// broken answer is read to its end; when that fails too (another verb, a
// lost connection) the session is closed.
int optSendQuery(Sess_o* sess);
int optSendQuery(Sess_o* sess, void (*beforeApply)(void* data), void* data);
int cuOptQry(Sess_o* sess);
// One verb: 140 with the items of an OptQryResp (pointing into the verb
// buffer), 0 after EndTxn vote 1, the reason after an abort, 136 otherwise.
int cuGetOptQryResp(Sess_o* sess, const uint8_t** data, uint16_t* length);
// The id to apply (0: skip); an INCLEXCL text is rewritten in place to the
// value of the option it names.
int ConvertInclExcl(int id, char* text);
// True for the options whose value is a command the client runs.
bool optNamesCommand(int id);

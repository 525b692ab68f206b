// The call-sequence state machine: which call may come in which state, and
// the state it leads to.
#pragma once
#include <cstdint>

struct ApiAnchor;

// The number each call feeds the state machine with.
enum ApiEvent : uint16_t {
    EV_BEGIN_GET_DATA = 1, EV_BEGIN_QUERY = 2, EV_BEGIN_TXN = 3, EV_BIND_MC = 4, EV_CHANGE_PW = 5,
    EV_DELETE_FS = 6, EV_DELETE_OBJ = 7, EV_END_GET_DATA = 8, EV_END_GET_OBJ = 9, EV_END_QUERY = 10,
    EV_END_SEND_OBJ = 11, EV_END_TXN_COMMIT = 12, EV_GET_DATA = 13, EV_GET_NEXT_QOBJ = 14,
    EV_GET_OBJ = 15, EV_REGISTER_FS = 18, EV_SEND_DATA = 19, EV_SEND_OBJ = 20, EV_TERMINATE = 21,
    EV_UPDATE_FS = 22, EV_END_TXN_ABORT = 24, EV_UPDATE_OBJ = 25, EV_LOG_EVENT = 26,
    EV_QUERY_SESS_OPTIONS = 28, EV_SET_ACCESS = 29, EV_QUERY_ACCESS = 30, EV_DELETE_ACCESS = 31,
};
constexpr uint16_t AN_EVENT_MAX = 31;
constexpr uint16_t AN_STATE_MAX = 13;

struct anTransition {
    uint16_t state, event, next;
};
// The rows, those of one state together, ended by a row of 0xFFFF.
extern const anTransition sTable[];

// 0 with the pending state set; 2041 when the state allows no such call
// (or has no rows); 109 for a null anchor.
int anRunStateMachine(ApiAnchor* anchor, uint16_t event);
// Commits the pending state: 0; 115 with nothing pending; 109 for null.
int anFinishStateMachine(ApiAnchor* anchor);

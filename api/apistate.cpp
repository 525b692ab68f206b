// The state table and its two steps: check a call, commit its new state.
#include "api/apistate.h"
#include "api/apianchor.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

// Keeps the order of calls as a table of state, event and next state. A call first runs its event,
// which only notes the next state as pending, and commits it once its work is done. A call that
// fails in between leaves the state as it was, and the next event that is accepted overwrites the
// pending value.
constexpr uint16_t END = 0xFFFF;

// The rows of one state must stay together, since the search stops at the first row of another
// state. For example, event 3 in state 9 leads to 11, event 4 then to 12, and event 12 back to 10.
// State 1, reached by event 21, has no rows, so nothing is accepted after it.
const anTransition sTable[] = {
    {9, 3, 11}, {9, 21, 1}, {9, 17, 9}, {9, 18, 9}, {9, 6, 9}, {9, 22, 9}, {9, 5, 9}, {9, 4, 10},
    {9, 1, 2}, {9, 2, 6}, {9, 23, 9}, {9, 26, 9}, {9, 28, 9}, {9, 29, 9}, {9, 30, 9}, {9, 31, 9},
    {10, 3, 12}, {10, 21, 1}, {10, 17, 10}, {10, 18, 10}, {10, 6, 10}, {10, 22, 10}, {10, 5, 10},
    {10, 4, 10}, {10, 1, 3}, {10, 2, 7}, {10, 23, 10}, {10, 26, 10}, {10, 28, 10}, {10, 29, 10},
    {10, 30, 10}, {10, 31, 10},
    {11, 4, 12}, {11, 12, 9}, {11, 7, 11}, {11, 21, 1}, {11, 23, 11}, {11, 24, 9},
    {12, 4, 12}, {12, 7, 12}, {12, 20, 8}, {12, 25, 12}, {12, 12, 10}, {12, 24, 10}, {12, 21, 1},
    {12, 23, 12},
    {8, 19, 8}, {8, 11, 12}, {8, 24, 9}, {8, 21, 1}, {8, 23, 8},
    {2, 15, 4}, {2, 8, 9}, {2, 21, 1}, {2, 23, 2},
    {3, 15, 5}, {3, 8, 10}, {3, 21, 1}, {3, 23, 3},
    {4, 13, 4}, {4, 9, 2}, {4, 8, 9}, {4, 21, 1}, {4, 23, 4},
    {5, 13, 5}, {5, 9, 3}, {5, 8, 10}, {5, 21, 1}, {5, 23, 5},
    {6, 14, 6}, {6, 10, 9}, {6, 21, 1}, {6, 23, 6},
    {7, 14, 7}, {7, 10, 10}, {7, 21, 1}, {7, 23, 7},
    {13, 5, 9}, {13, 21, 1},
    {END, END, END},
};

int anRunStateMachine(ApiAnchor* anchor, uint16_t event)
{
    if (!anchor || !anchor->state) {
        TRACE(TR_API, "anRunStateMachine: Anchor is NULL\n");
        return RC_INVALID_KEYWORD;
    }
    const uint16_t s = anchor->state->state;
    const anTransition* row = sTable;
    while (row->state != END && row->state != s) ++row;
    if (row->state == END) {
        TRACE(TR_API, "anRunStateMachine: Session may not be initialized\n");
        return RC_BAD_CALL_SEQUENCE;
    }
    while (row->state == s && row->event != event) ++row;
    // The scan ran into the next state's rows or the end row: the state is known but does not
    // allow this event.
    if (row->state != s) {
        TRACE(TR_API, "anRunStateMachine: Bad sequence call, event = %d, state = %d.\n", (int)event, (int)s);
        return RC_BAD_CALL_SEQUENCE;
    }
    anchor->state->pending = row->next;
    return RC_OK;
}

int anFinishStateMachine(ApiAnchor* anchor)
{
    if (!anchor || !anchor->state) {
        TRACE(TR_API, "anFinishStateMachine: Anchor is NULL\n");
        return RC_INVALID_KEYWORD;
    }
    // Zero stands for nothing pending, so no row may lead to a state 0.
    if (anchor->state->pending == 0) return RC_TCA_EXEC_OR_NOT_PENDING;
    anchor->state->state = anchor->state->pending;
    anchor->state->pending = 0;
    return RC_OK;
}

// The recording fakes of the windows: every call is kept (operation,
// box type, message number, text shown) and answered from a script. With
// ZQ_FAKE_LOG set, each call is also appended to that file as a line.
#pragma once
#include <string>
#include <vector>

struct FakeCall {
    std::string op;      // the window operation, e.g. "msgAlertBoxNLS", "hub.show"
    int         type;    // box type, or 0
    unsigned    msg;     // message number, or 0
    std::string text;    // what the window was given to show, or the record's snapshot
};

std::vector<FakeCall>& fakeCalls();
void fakeReset();                                  // forgets calls and scripts
// Queues an answer for the next call of op; a text goes into the record a
// dialog fills (the password, the node name). Unscripted calls answer the
// first button, or 0.
void fakeAnswer(const char* op, int answer, const char* text = nullptr);
// Within the fakes: records a call and takes its scripted answer.
int  fakeRecord(const char* op, int type, unsigned msg, const std::string& text,
                int dflt, std::string* scripted = nullptr);
// The calls of op, in order.
std::vector<FakeCall> fakeCallsOf(const char* op);

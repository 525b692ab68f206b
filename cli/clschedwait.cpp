// The wait for the server's call in prompted mode, the external timer
// file, and the reopen hook of a scheduled session.
#include "cli/clschedpriv.h"
#include "jur/psdelay.h"
#include "jur/psfile.h"
#include "messages/msgnames.h"
#include "session/eventlog.h"
#include "session/sesscontrol.h"
#include "runtime/dates.h"
#include "runtime/errorlog.h"
#include "runtime/memheap.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"
#include "runtime/trace.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kListenerPauseSeconds = 5;
constexpr int kTimerWordChars = 9;

// The connection came from the server the options name: its address, or
// one of the addresses its name resolves to. Anyone else who reaches the
// port is turned away before a byte of theirs is read.
bool fromConfiguredServer(Sess_o* s)
{
    CommObject* c = s->sessGetCommt(s);
    const clientOptions* o = s->sessGetOptions(s);
    char peerText[COMM_VALUE_LEN] = "";
    c->commFunc.commGetValue(c, COMM_VALUE_PEER_ADDR, peerText);
    in_addr peer{}, server{};
    if (inet_pton(AF_INET, peerText, &peer) != 1) return false;
    if (inet_pton(AF_INET, o->tcpServerAddr, &server) != 1) {
        uint8_t addr[4];
        int temporary = 0;
        if (!c->sk.funcs.loaded) psLoadSocketFunctions(&c->sk);
        if (c->sk.funcs.psTcpGethostbyname(&c->sk, o->tcpServerAddr, addr, &temporary) != 0) return false;
        std::memcpy(&server, addr, sizeof addr);
    }
    if (peer.s_addr == server.s_addr) return true;
    TRNLSLOG(TR_COMM, MSG_INBOUND_SCHEDULER_CONNECTION_CAME, peerText);
    return false;
}

// One connection: 0 when the server named this node, else its code.
int acceptServerCall(SchedPriv* p, int* stop)
{
    Sess_o* s = p->session;
    AcceptorObj* l = p->listener;
    int rc = l->acceptOne(l, s->sessGetCommt(s));
    while (rc == RC_TCPIP_FAILURE) {
        l->acceptorTerm(l);
        psSuspendCPU(kListenerPauseSeconds);
        rc = l->acceptorInit(l, nullptr);
        if (rc == RC_OK) rc = l->acceptOne(l, s->sessGetCommt(s));
    }
    if (rc == RC_USER_ABORT) {
        *stop = 1;
        return rc;
    }
    if (rc != RC_OK) return rc;
    s->sessSetOpenState(s);
    if (!fromConfiguredServer(s)) rc = RC_SCHED_WRONG_NODE;   // not the server's call
    else {
        LogSchedMsg("TCP/IP accepted connection from server.\n");
        rc = cuRecvSchedPing(s);
    }
    // No sign-off goes over a connection the server opened.
    s->sessSetUint8(s, SI_ERROR_FLAG, 1);
    s->sessClose(s);
    return rc;
}

} // namespace

void WaitForServerTap(SchedPriv* p)
{
    Sess_o* s = p->session;
    if (!p->listener) {   // the mode fell back to polling
        schedEndSession(s);
        return;
    }
    for (;;) {
        schedEndSession(s);
        int rc = cuInboundInit(s);
        if (rc != RC_OK) {
            psSuspendCPU(kListenerPauseSeconds);   // no spinning on a failing set-up
            continue;
        }
        int stop = 0;
        rc = acceptServerCall(p, &stop);
        if (stop) {
            p->cont = 0;
            break;
        }
        if (rc == RC_OK) break;
    }
    schedEndSession(s);
}

void HandleWriteSleep(SchedPriv* p)
{
    if (!p->timerFile) return;
    FILE* f = psOpenRegularStream(p->timerFile, "w", 1, 0644);
    if (!f) return;
    const schedRecord& r = p->pending;
    char date[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "";
    dateFmt(&r.startDate, date, time);
    std::fprintf(f, "%lu%s\n%s\n%s\n%s\n%s\n%s %s\n", (unsigned long)p->sleepMinutes, p->execute ? " EXECUTE" : "",
                 r.name, r.action, r.objects, r.options, time, date);
    std::fclose(f);
}

void schedUseExternalTimer(SchedObj* obj, const char* fileName)
{
    SchedPriv* p = obj->priv;
    p->externalTimer = 1;
    if (p->timerFile) ZQ_FREE(p->timerFile);
    p->timerFile = fileName ? ZQ_STRDUP(fileName) : nullptr;
    p->execute = 0;
    if (!p->timerFile) return;
    FILE* f = psOpenRegularStream(p->timerFile, "r", 1, 0);
    if (!f) return;   // no file yet is no error
    char first[kTimerWordChars + 1] = "";
    if (std::fgets(first, sizeof first, f)) {
        char word[kTimerWordChars + 1] = "";
        if (std::sscanf(first, "%9s", word) == 1) {
            StrUpper(word);
            if (std::strcmp(word, "EXECUTE") == 0) p->execute = 1;
        }
    }
    std::fclose(f);
}

int ReopenSchedSessionHandler(Sess_o* s)
{
    auto* obj = static_cast<SchedObj*>(s->sessGetVoid(s, SI_PROGRAM_POINTER));
    if (!obj) return RC_OK;
    SchedPriv* p = obj->priv;
    int rc = CheckSession(s, 0);
    if (rc != RC_OK) return rc;
    if (cuSendStartOp(s, &p->pending) == RC_OK) return RC_OK;
    // The schedule cannot be resumed: the operation goes on in an ordinary
    // session, and the server hears why.
    s->sessClose(s);
    s->sessSetUint8(s, SI_SESSION_TYPE, ST_BACKUP_CLIENT);
    rc = s->sessOpen(s);
    if (rc == RC_OK) rc = s->NegotiateSession(s);
    if (rc == RC_OK) {
        cuLogEvent(EVENT_SEND, s, MSG_SCHEDULE_COULD_NOT_RESUMED, p->pending.name);
        s->sessFlushVerb(s);
        return RC_OK;
    }
    s->sessSetUint8(s, SI_SESSION_TYPE, ST_SCHEDULED);
    return rc;
}

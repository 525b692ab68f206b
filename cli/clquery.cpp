// QUERY: the dispatch, and the backup and archive listings.
#include "cli/clfromowner.h"
#include "cli/clquery.h"
#include "cli/cldisplay.h"
#include "cli/clerror.h"
#include "cli/clschedquery.h"
#include "cli/clstats.h"
#include "cli/clsubdir.h"
#include "cli/zqvccb.h"
#include "cli/zqvccmdtab.h"
#include "filedesc/filespec.h"
#include "filespace/corrtabop.h"
#include "messages/msgnames.h"
#include "runtime/bigendian.h"
#include "runtime/dates.h"
#include "filedesc/fioattrib.h"
#include "runtime/int64.h"
#include "runtime/msgout.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttypes.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_num.h"
#include "runtime/textutil_path.h"
#include "runtime/trace.h"
#include "session/cuarchverbs.h"
#include "session/cuobjname.h"
#include "session/cubackverbs.h"
#include "session/cuqryresp.h"
#include "session/curestverbs.h"
#include "session/cutxn.h"
#include "session/policy.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <cstring>

namespace {

// Runs the QUERY command: subcommands that need no server are answered first, the rest after the
// session check and once the node and owner to ask about are stored in the session. For backup and
// archive listings, QueryBA turns the operand into a file specification, sendQuery opens a
// transaction and sends the query, and PrintQryResp reads the answers one by one and displays a
// line for each. A Listing carries the session, policy, specification and counts through these
// steps. QueryBA reads SI_FROM_NODE and sendQuery reads SI_FROM_OWNER, so ZqcQueryTop has to set
// both beforehand.
constexpr uint8_t OBJ_ANY = 255, OBJ_FILES = 1, OBJ_DIRS = 2;
constexpr uint8_t STATE_ACTIVE = 1, STATE_ANY = 255;

struct Unit {
    uint64_t above;     // sizes greater than this take the unit
    uint64_t divisor;
    char     letter;
};
// Ordered from the largest limit down, because clqSizeField takes the first entry the size
// exceeds. The limits are far above the divisors, so a value stays in a smaller unit for long:
// 100000000 is over 99614720 and shows as 100000 K, while 99614720 itself still shows in bytes.
// Every scaled number fits the 11 digits of the column.
const Unit kUnits[] = {
    {72057594037927936ULL, 1000000000000ULL, 'T'},
    {70368744177664ULL, 1000000000ULL, 'G'},
    {1099511627776ULL, 1000000ULL, 'M'},
    {99614720ULL, 1000ULL, 'K'},
};

// The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
uint64_t asU64(zqUint64_t v) { return (uint64_t(v.hi) << 32) | v.lo; }

// The text of a date and time of a listing (blank for the infinite dates).
void dateTexts(const nfDate* d, char* date, char* time)
{
    // Both texts are emptied first, so the callers can print them even where no date is written.
    date[0] = time[0] = '\0';
    dateFmt(d, date, time);
}

// Ignores case and takes a null name as an empty one, so two missing names count as the same.
bool sameNode(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

// The state of one listing. The specification belongs to QueryBA, which deletes it; the line count
// is handed to ZqcDisplayResp by address and so has to last over all the answers.
struct Listing {
    zqvcCB_t*     cb;
    Sess_o*       sess;
    PolicyObject* policy;
    int           other;       // the classes are those of another node
    fileSpec_t*   spec;
    int           lines = 0;
    int           shown = 0;
    int           tooLong = 0;     // objects whose names this client cannot take
};

void backupLine(Listing& l, const char* path, const char* name, const Attrib& a, const ServerAttrib& sa,
                char* out, size_t size)
{
    char sz[QRY_SIZE_FIELD], date[DATE_TEXT_LEN], time[DATE_TEXT_LEN];
    clqSizeField(a.size, a.attrVersion == ATTR_VERSION_API, sz, sizeof sz);
    dateTexts(&sa.insDate, date, time);
    // Without a policy the class column stays blank; the listing itself goes on.
    const char* mc = l.policy ? l.policy->psqGetMCName(l.policy, a.mcNum, l.other) : nullptr;
    // The default class is kept as a copy named DEFAULT: the user knows it by its own name.
    pmPolicyHdr* set = l.policy ? psqGetPolHdr(l.policy, l.other) : nullptr;
    if (mc && set && std::strcmp(mc, PSQ_DEFAULT_NAME) == 0 && set->defaultName && set->defaultName[0])
        mc = set->defaultName;
    // Longer lines are cut to the display's limit.
    if (snprintf(out, size, "%17s  %10s %-10s  %-10.10s  %c  %s%s%s", sz, date, time, mc ? mc : "",
                 sa.state == 2 ? 'I' : 'A', strCheckRoot(l.spec->fs, path), path, name) < 0)
        out[0] = '\0';
}

void archiveLine(Listing& l, const char* path, const char* name, const Attrib& a, const ServerAttrib& sa,
                 const char* description, char* out, size_t size)
{
    char sz[QRY_SIZE_FIELD], date[DATE_TEXT_LEN], time[DATE_TEXT_LEN], exp[NL_MSGBUF_LEN], unused[DATE_TEXT_LEN];
    clqSizeField(a.size, a.attrVersion == ATTR_VERSION_API, sz, sizeof sz);
    dateTexts(&sa.insDate, date, time);
    // An infinite expiration date shows as the text of MSG_NEVER, which is why this buffer has the
    // size of a message and not of a date. Otherwise only the date is printed, and the time goes
    // into a buffer nobody reads.
    if (GetTwo(sa.secondDate.b) == DATE_YEAR_PLUS_INF) nlsprintf(exp, MSG_NEVER);
    else dateTexts(&sa.secondDate, exp, unused);
    if (snprintf(out, size, "%17s  %10s %-10s  %s%s%s %s %s", sz, date, time, strCheckRoot(l.spec->fs, path),
                 path, name, exp, description) < 0)
        out[0] = '\0';
}

// Both ends are inclusive: an object dated exactly on the from or to date is kept. Only backups
// are filtered here, since sendQuery puts the range of an archive listing into the query itself.
bool outsideRange(const zqvcCB_t* cb, const nfDate& d)
{
    if (cb->fromDateGiven && dateCmp(&d, &cb->fromDate) < 0) return true;
    if (cb->toDateGiven && dateCmp(&d, &cb->toDate) > 0) return true;
    return false;
}

// Reads the answers to the end; a quit drains the rest of the stream.
int PrintQryResp(Listing& l, int kind)
{
    char path[CU_PATH_LEN], name[CU_NAME_LEN], desc[CU_DESC_LEN];
    char line[DISPLAY_LINE_MAX + 1];
    for (;;) {
        uint32_t fsID = 0;
        // Made anew for each answer, so that no attribute of the previous object is carried over.
        Attrib a{};
        ServerAttrib sa{};
        int rc = kind == QRY_KIND_BACKUP ? cuGetBackQryResp(l.sess, &fsID, path, name, &a, &sa, nullptr)
                                         : cuGetArchQryResp(l.sess, &fsID, path, name, &a, &sa, desc, nullptr);
        // Such an object does not end the listing: the loop goes on with the next answer, and the
        // count later turns the result of QueryBA into CLS_SOME_FAILED.
        if (rc == RC_NAME_TOO_LONG) {
            // Named as far as it was read, and counted.
            cuCutForReport(path);
            cuCutForReport(name);
            ProcessError2(rc, l.sess, strCheckRoot(l.spec->fs, path), path, name, 0, __FILE__, __LINE__);
            ++l.tooLong;
            continue;
        }
        if (rc == RC_NO_MORE_DATA) return 0;
        if (rc != 0) return rc;
        if (kind == QRY_KIND_BACKUP) {
            // Skipped objects are not counted as shown, so if all fall outside the range the user
            // is told that nothing matched.
            if (outsideRange(l.cb, sa.insDate)) continue;
            backupLine(l, path, name, a, sa, line, sizeof line);
        } else {
            archiveLine(l, path, name, a, sa, desc, line, sizeof line);
        }
        rc = ZqcDisplayResp(line, &l.lines);
        if (rc != 0) {
            nlprintf(MSG_ENDING_LISTING_READING_REST);
            // The answers still to come are read off before returning, so that they are not left
            // in the stream for the next user of the session.
            cuFlushServerStream(l.sess);
            nlprintf(MSG_LISTING_STOPPED);
            return rc;
        }
        ++l.shown;
    }
}

int sendQuery(Listing& l, int kind)
{
    zqvcCB_t* cb = l.cb;
    Sess_o* s = l.sess;
    // If both options are set, files only wins.
    uint8_t objType = cb->filesOnly ? OBJ_FILES : cb->dirsOnly ? OBJ_DIRS : OBJ_ANY;
    const char* node = s->sessGetString(s, SI_FROM_NODE);
    const char* owner = s->sessGetString(s, SI_FROM_OWNER);
    int rc = cuBeginTxn(s);
    if (rc != 0) return rc;
    if (kind == QRY_KIND_BACKUP) {
        nfDate date;
        // Without a point in time the query carries the minus-infinite date in its place.
        if (cb->pitDateGiven) date = cb->pitDate;
        else dateSetMinusInfinite(&date);
        return cuBackQry(s, node, l.spec, objType, 0, 0, owner, cb->inactive ? STATE_ANY : STATE_ACTIVE, 2, &date);
    }
    // Two ranges go out, as low and high pairs: the first is narrowed by the user's from and to
    // dates, the second is left open at both ends. An end not given becomes infinite, so with only
    // a from date the first range runs from that date to plus infinity.
    nfDate low, high, never, ever;
    if (cb->fromDateGiven) low = cb->fromDate;
    else dateSetMinusInfinite(&low);
    if (cb->toDateGiven) high = cb->toDate;
    else dateSetPlusInfinite(&high);
    dateSetMinusInfinite(&never);
    dateSetPlusInfinite(&ever);
    const nfDate* dates[4] = {&low, &high, &never, &ever};
    return cuArchQry(s, node, l.spec, objType, 0, 0, owner, 2, dates, cb->description[0] ? cb->description : "*");
}

} // namespace

void clqSizeField(zqUint64_t size, bool api, char* out, size_t outSize)
{
    if (!api) {
        char digits[40];
        const char* t = itoca64(size, digits, sizeof digits);
        snprintf(out, outSize, "%s", t ? t : "");
        return;
    }
    uint64_t s = asU64(size);
    // Both values stand for an unknown size and must be caught before the table is searched;
    // 4294967295 would otherwise show as 4294967 K. The two trailing blanks take the place of the
    // unit and keep the column 17 characters wide.
    if (s == 4294967295ULL || s == UINT64_MAX) {
        snprintf(out, outSize, "API %11s  ", "UNKNOWN");
        return;
    }
    for (const Unit& u : kUnits) {
        if (s > u.above) {
            snprintf(out, outSize, "API %11llu %c", (unsigned long long)(s / u.divisor), u.letter);
            return;
        }
    }
    snprintf(out, outSize, "API %11llu B", (unsigned long long)s);
}

// Besides the values named in the header, returns CLS_SOME_FAILED when the listing was completed
// but some names were too long to take. An empty listing is a success.
int QueryBA(int kind)
{
    zqvcCB_t* cb = &zqvcCB;
    Sess_o* s = cb->session;
    if (cb->operandCount < 2) {
        nlfprintf(stderr, MSG_COMMAND_NEEDS_FILE_NAME);
        return -1;
    }
    int rc = CheckSession(s, 1);
    if (rc != 0) {
        ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return 1;
    }
    if (cb->pitDateGiven && !s->sessTestFuncMap(s, SERVER_FUNC_ENHANCED)) {
        nlfprintf(stderr, MSG_SERVER_NOT_SUPPORT_QUERIES);
        return -1;
    }
    const char* operand = cb->operands[1];
    char fsName[CT_NAME_MAX + 1] = "";
    Listing l{cb, s, s->sessGetPolicy(s), 0, nullptr};
    // Decides from which node's policy the class names are looked up.
    l.other = sameNode(s->sessGetString(s, SI_FROM_NODE), s->sessGetString(s, SI_NODE_NAME)) ? 0 : 1;
    l.spec = parseRestOperand(operand, s->sessGetString(s, SI_FROM_NODE), fsName, nullptr, s);
    if (!l.spec) {
        nlfprintf(stderr, MSG_FILE_SPECIFICATION_NOT_VALID, operand);
        return -1;
    }
    int result = -1;
    // The operand was valid but has no file space id, so no query is sent; the result stays -1.
    if (l.spec->fsID == 0) {
        nlfprintf(stderr, kind == QRY_KIND_BACKUP ? MSG_NO_BACKED_UP_FILES : MSG_NO_ARCHIVED_FILES_HELD, operand);
    } else {
        clientOptions* o = s->sessGetOptions(s);
        if (clSubdirOn(o)) {
            // Subdirectories: the match-all character after the path also
            // matches every run of directories below it.
            char path[CU_PATH_LEN];
            snprintf(path, sizeof path, "%s*", l.spec->hl ? l.spec->hl : "");
            fmSetPathName(l.spec, path);
        }
        rc = sendQuery(l, kind);
        if (rc != 0) {
            nlfprintf(stderr, MSG_SERVER_COULD_NOT_ASKED);
        } else {
            rc = PrintQryResp(l, kind);
            // RC_ABORT_NO_MATCH is the server's way of saying that nothing was found, so it is
            // handled like an empty listing and not as an error.
            if (rc != 0 && rc != RC_ABORT_NO_MATCH) {
                ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
            } else {
                // Objects with names too long were already reported one by one, so the claim that
                // nothing matches would be wrong then.
                if (l.shown == 0 && l.tooLong == 0) nlfprintf(stderr, MSG_NO_OBJECTS_MATCH_FILE);
                result = l.tooLong ? CLS_SOME_FAILED : 0;
            }
        }
    }
    // Reached on every path after the operand was parsed, failed queries included.
    fmDeleteFileSpec(l.spec);
    return result;
}

int ZqcQueryTop()
{
    zqvcCB_t* cb = &zqvcCB;
    Sess_o* s = cb->session;
    // Commands that need no server.
    switch (cb->subcommand) {
    case SUB_TRACESTATUS:
        return trStatus(cb->traceStatusMode == 'e' ? TR_STATUS_ON
                        : cb->traceStatusMode == 'f' ? TR_STATUS_OFF : TR_STATUS_ALL) < 0 ? -1 : 0;
    case SUB_TSA: nlprintf(MSG_PLATFORM_NO_TARGET_SERVICE); return 0;
    case SUB_DEVELOPERS: QueryDevelopers(); return 0;
    default: break;
    }
    int rc = CheckSession(s, 1);
    if (rc != 0) {
        ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
        return rc;
    }
    // Comes before the session's node and owner are changed, so a refused request leaves them as
    // they were.
    if (clFromOwnerCheck(s, cb->fromNode, cb->fromOwner) != 0) return RC_ACCESS_DENIED;
    // Whose objects: the node of FROMNODE, and FROMOWNER or else the
    // session's own owner, never everyone's by default.
    s->sessSetString(s, SI_FROM_NODE, cb->fromNode);
    s->sessSetString(s, SI_FROM_OWNER, cb->fromOwner[0] ? cb->fromOwner : s->sessGetString(s, SI_OWNER));
    switch (cb->subcommand) {
    // After the sign-on: what the server's option set supplied is shown too.
    case SUB_OPTIONS:
        // Without an option object nothing is displayed, and the command still succeeds.
        if (optionObjectP) optionObjectP->optDisplay(optionObjectP);
        return 0;
    case SUB_INCLEXCL:
        if (optionObjectP)
            optionObjectP->optDispInclExclList(optionObjectP, cb->operandCount > 1 ? cb->operands[1] : nullptr);
        return 0;
    case SUB_ACCESS: return PrintAccess(0);
    case SUB_ARCHIVE: return QueryBA(QRY_KIND_ARCHIVE);
    case SUB_BACKUP: return QueryBA(QRY_KIND_BACKUP);
    case SUB_FILESPACE: return QueryFilespace();
    case SUB_MGMTCLASS: return QueryMC();
    case SUB_SCHEDULE: return QuerySchedules(s);
    case SUB_SESSION: ConnectionInfo(s); return 0;
    default: return 1;
    }
}

// Turning the changed items of the preferences record into option lines.
#include "gui/controllers/optcommon.h"
#include "gui/controllers/optmasks.h"
#include "runtime/commmethods.h"
#include "runtime/options/optids.h"
#include "runtime/options/optkeywords.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Compares the preferences record with a pending copy and hands option lines for the differences
// to the owner's setOptionString. stageChanges takes the items through a Step in a fixed order; a
// Step method returns true when no line is needed or its line was accepted, and an accepted line
// moves the pending item on. The first false ends the run, with the items before it already moved
// on. The words listed here are indexed by the language choice, so their order must match it.
const char* const languageWords[] = {
    "ameng", "german", "french", "spanish", "italian", "swedish",
    "japanese", "schinese", "tchinese", "korean", "bportuguese",
};
// Derived from the list, so the range check in stageChanges follows when a word is added.
constexpr int LANGUAGE_WORDS = int(sizeof languageWords / sizeof languageWords[0]);

const char* yesNo(zqBool_t v) { return v ? "YES" : "NO"; }

// A text that can stand as an option value: no line break ever, no double
// quote inside quotes, no blank in an unquoted value (it would end it).
bool writableText(const char* text, bool quoted)
{
    // A break would let one value start a second line, and with it a second option.
    if (std::strpbrk(text, "\r\n")) return false;
    return quoted ? !std::strchr(text, '"') : !std::strpbrk(text, " \t");
}

// The writer of one step: each accepted line moves the pending record on.
struct Step {
    // Step owns none of these four; what they point to must outlive it, as it does for the local
    // Step in stageChanges.
    optionCommonClass*       owner;
    const optCommonGuiData*  record;
    optCommonGuiData*        pending;
    optSharedTable*          table;

    // The file bits of an item: those the record and the kept masks share,
    // so that no caller makes a fixed item changeable.
    unsigned char fileBits(unsigned char recordMask, unsigned char keptMask) const
    {
        // An item fixed in either record yields 0. With both file bits in the record but the user
        // bit alone in the kept mask, the user bit is left; source bits are dropped.
        return recordMask & keptMask & (OPTM_USER | OPTM_SYSTEM);
    }
    std::string keyword(int id) const { return table->optSTGetKeyWord(table, id); }
    bool put(unsigned char mask, const std::string& line) const
    {
        return owner->setOptionString(record, mask, line.c_str()) != 0;
    }
    bool putNumber(unsigned char mask, int id, long value) const
    {
        return put(mask, keyword(id) + " " + std::to_string(value));
    }
    bool putWord(unsigned char mask, int id, const char* word) const
    {
        return put(mask, keyword(id) + " " + word);
    }

    // The order of the checks matters: an equal text needs no line, even if it could not be
    // written, and with skipEmpty a cleared text is passed over while kept holds on to the old
    // one.
    template <int N> bool text(int id, const optText<N>& now, optText<N>& kept, bool quoted, bool skipEmpty) const
    {
        if (std::strcmp(now.value, kept.value) == 0) return true;
        if (skipEmpty && !now.value[0]) return true;
        if (!writableText(now.value, quoted)) return false;
        // An empty unquoted value gives the keyword and one blank, which for NODENAME is the
        // clearing line OPTF_CLEAR_NODENAME; an empty quoted value gives a pair of quotes.
        std::string value = quoted ? "\"" + std::string(now.value) + "\"" : std::string(now.value);
        // kept is changed only after this line is accepted, so a refusal leaves the difference to
        // be found again.
        if (!put(fileBits(now.mask, kept.mask), keyword(id) + " " + value)) return false;
        // Clears the bytes behind a shorter new text as well.
        std::memset(kept.value, 0, sizeof kept.value);
        std::snprintf(kept.value, sizeof kept.value, "%s", now.value);
        return true;
    }
    bool flag(int id, const optFlag& now, optFlag& kept) const
    {
        if (now.value == kept.value) return true;
        if (!putWord(fileBits(now.mask, kept.mask), id, yesNo(now.value))) return false;
        kept.value = now.value;
        return true;
    }
    template <typename T> bool number(int id, const optRange<T>& now, optRange<T>& kept) const
    {
        // The item's limits play no part here; the value alone is compared and written.
        if (now.value == kept.value) return true;
        if (!putNumber(fileBits(now.mask, kept.mask), id, long(now.value))) return false;
        kept.value = now.value;
        return true;
    }
    bool log(int nameId, int retentionId, const optLogFrame& now, optLogFrame& kept) const
    {
        // An empty path writes no line and leaves the kept path alone.
        if (now.pathFileName[0] && std::strcmp(now.pathFileName, kept.pathFileName) != 0) {
            if (!writableText(now.pathFileName, true)) return false;
            std::string line = keyword(nameId) + " \"" + now.pathFileName + "\"";
            if (!put(fileBits(now.pathMask, kept.pathMask), line)) return false;
            // The path moves on by itself: if the retention line below is refused, the path still
            // counts as written.
            std::snprintf(kept.pathFileName, sizeof kept.pathFileName, "%s", now.pathFileName);
        }
        if (now.pruned == kept.pruned && now.retentionDays == kept.retentionDays && now.save == kept.save) return true;
        // Thirty days give "30 S" or "30 D"; a log that is not pruned gives "N", with neither days
        // nor disposition.
        std::string value = !now.pruned ? "N" : std::to_string(now.retentionDays) + (now.save ? " S" : " D");
        if (!putWord(fileBits(now.retentionMask, kept.retentionMask), retentionId, value.c_str())) return false;
        kept.pruned = now.pruned;
        kept.retentionDays = now.retentionDays;
        kept.save = now.save;
        return true;
    }
    // The caller picks the word, so now may lie outside its table while word is the fallback; kept
    // takes now as it stands.
    bool choice(int id, int now, int& kept, unsigned char nowMask, unsigned char keptMask, const char* word) const
    {
        if (now == kept) return true;
        if (!putWord(fileBits(nowMask, keptMask), id, word)) return false;
        kept = now;
        return true;
    }
    bool format(int id, int now, int& kept, unsigned char nowMask, unsigned char keptMask, int count) const
    {
        if (now == kept) return true;
        // Choices count from 0 and written formats from 1: choice 2 is written as 3, and with a
        // count of 5 a choice of 7 is written as 1.
        if (!putNumber(fileBits(nowMask, keptMask), id, now >= 0 && now < count ? now + 1 : 1)) return false;
        kept = now;
        return true;
    }
    bool schedule() const;
    bool chars(int id, const char* now, char* kept, size_t size, unsigned char nowMask, unsigned char keptMask) const
    {
        // The field need not be terminated, so its whole width is compared, and strnlen below
        // stops at size for the same reason.
        if (std::memcmp(now, kept, size) == 0) return true;
        std::string value(now, strnlen(now, size));
        if (!writableText(value.c_str(), false)) return false;
        if (!putWord(fileBits(nowMask, keptMask), id, value.c_str())) return false;
        std::memcpy(kept, now, size);
        return true;
    }
};

bool Step::schedule() const
{
    const optCommonGuiData& r = *record;
    optCommonGuiData& k = *pending;
    // A filled-in client address counts as a change on its own, even if the pending record already
    // holds it.
    bool changed = r.schedMode.value != k.schedMode.value || r.querySchedPeriod.value != k.querySchedPeriod.value ||
                   r.tcpClientPort.value != k.tcpClientPort.value || r.tcpClientAddress.value[0];
    if (!changed) return true;
    if (r.schedMode.value == 1) {
        if (r.tcpClientAddress.value[0]) {
            if (!writableText(r.tcpClientAddress.value, false)) return false;
            if (!putWord(fileBits(r.tcpClientAddress.mask, k.tcpClientAddress.mask), OPT_ID_TCPCLIENTADDRESS,
                         r.tcpClientAddress.value))
                return false;
        }
        if (r.tcpClientPort.value != k.tcpClientPort.value &&
            !putNumber(fileBits(r.tcpClientPort.mask, k.tcpClientPort.mask), OPT_ID_TCPCLIENTPORT, r.tcpClientPort.value))
            return false;
        // The mode follows its address and port, so a refusal of either returns before the mode
        // line is sent.
        if (!putWord(fileBits(r.schedMode.mask, k.schedMode.mask), OPT_ID_SCHEDMODE, "PROMPTED")) return false;
    } else {
        if (r.querySchedPeriod.value != k.querySchedPeriod.value &&
            !putNumber(fileBits(r.querySchedPeriod.mask, k.querySchedPeriod.mask), OPT_ID_QUERYSCHEDPERIOD,
                       r.querySchedPeriod.value))
            return false;
        if (!putWord(fileBits(r.schedMode.mask, k.schedMode.mask), OPT_ID_SCHEDMODE, "POLLING")) return false;
    }
    // A refusal above returns before this point and leaves the four pending values as they were,
    // so the next call takes up the whole group again.
    k.schedMode.value = r.schedMode.value;
    k.querySchedPeriod.value = r.querySchedPeriod.value;
    k.tcpClientPort.value = r.tcpClientPort.value;
    std::memcpy(k.tcpClientAddress.value, r.tcpClientAddress.value, sizeof k.tcpClientAddress.value);
    return true;
}

// Follows the choices deriveGuiData sets, where codes 2 and 4 share mode 2 and the read-only mark
// tells them apart.
const char* replaceWord(int mode, zqBool_t readOnly)
{
    if (mode == 1) return "NO";
    if (mode == 2) return readOnly ? "ALL" : "YES";
    return "PROMPT";
}

}   // namespace

// kept changes as lines are accepted and is not restored on a refusal, so after a return of 0 it
// may hold part of the new values.
int optionCommonClass::stageChanges(const optCommonGuiData* record, optCommonGuiData* kept)
{
    const optCommonGuiData& r = *record;
    optCommonGuiData& k = *kept;
    Step s{this, record, kept, options->shTab};

    // Each step runs only if the ones before it succeeded. Compress has to precede
    // compress-always, whose test reads k.compress as the earlier step left it: turning both on in
    // one call writes both lines, while turning compression off skips the second.
    bool ok = s.text(OPT_ID_NODENAME, r.nodeName, k.nodeName, false, false) &&
              s.flag(OPT_ID_TAPEPROMPT, r.tapePrompt, k.tapePrompt) &&
              s.text(OPT_ID_BOOKS, r.bookReader, k.bookReader, true, false) &&
              s.flag(OPT_ID_GUITREEVIEWAFTERBACKUP, r.treeViewAfterBackup, k.treeViewAfterBackup) &&
              s.number(OPT_ID_TXNBYTELIMIT, r.txnByteLimit, k.txnByteLimit) &&
              s.log(OPT_ID_ERRORLOGNAME, OPT_ID_ERRORLOGRETENTION, r.errorLog, k.errorLog) &&
              s.flag(OPT_ID_COMPRESSION, r.compress, k.compress) &&
              // Compress-always means something only while compression is on.
              (!k.compress.value || s.flag(OPT_ID_COMPRESSALWAYS, r.compressAlways, k.compressAlways)) &&
              s.flag(OPT_ID_MEMORYEFFICIENTBACKUP, r.memoryEfficient, k.memoryEfficient) &&
              s.number(OPT_ID_CHANGINGRETRIES, r.changingRetries, k.changingRetries);
    if (!ok) return 0;
    // No class list is offered, so the notebook never sets DIRMC.
    if (r.replaceMode.value != k.replaceMode.value || r.replaceMode.readOnly != k.replaceMode.readOnly) {
        // One keyword carries both the mode and the read-only mark, so a change in either writes
        // it: mode 2 goes from YES to ALL when the mark is set.
        if (!s.putWord(s.fileBits(r.replaceMode.mask, k.replaceMode.mask), OPT_ID_REPLACE,
                       replaceWord(r.replaceMode.value, r.replaceMode.readOnly)))
            return 0;
        k.replaceMode.value = r.replaceMode.value;
        k.replaceMode.readOnly = r.replaceMode.readOnly;
    }
    // The table word is looked up before choice compares anything, so the index has to be valid
    // even for an unchanged item; one out of range takes row 0.
    int method = r.commMethod.value >= 0 && r.commMethod.value < optCommRows() ? r.commMethod.value : 0;
    int language = r.language.value >= 0 && r.language.value < LANGUAGE_WORDS ? r.language.value : 0;
    // The two flags behind a text item are quoted and skipEmpty. The schedule commands are quoted
    // because they may hold blanks, and clearing one writes an empty value; clearing the pipe name
    // writes nothing and keeps the old name pending.
    ok = s.schedule() &&
         s.number(OPT_ID_RETRYPERIOD, r.retryPeriod, k.retryPeriod) &&
         s.number(OPT_ID_MAXCMDRETRIES, r.maxCmdRetries, k.maxCmdRetries) &&
         s.text(OPT_ID_POSTSCHEDULECMD, r.postScheduleCmd, k.postScheduleCmd, true, false) &&
         s.text(OPT_ID_PRESCHEDULECMD, r.preScheduleCmd, k.preScheduleCmd, true, false) &&
         s.log(OPT_ID_SCHEDLOGNAME, OPT_ID_SCHEDLOGRETENTION, r.schedLog, k.schedLog) &&
         s.choice(OPT_ID_COMMMETHOD, r.commMethod.value, k.commMethod.value, r.commMethod.mask, k.commMethod.mask,
                  commMethodTable[method].keyword) &&
         s.number(OPT_ID_COMMRESTARTDURATION, r.commRestartDuration, k.commRestartDuration) &&
         s.number(OPT_ID_COMMRESTARTINTERVAL, r.commRestartInterval, k.commRestartInterval) &&
         s.flag(OPT_ID_LARGECOMMBUFFERS, r.largeCommBuffers, k.largeCommBuffers) &&
         s.text(OPT_ID_NAMEDPIPENAME, r.namedPipeName, k.namedPipeName, false, true) &&
         s.number(OPT_ID_SHMPORT, r.shmPort, k.shmPort) &&
         s.text(OPT_ID_SHMQUEUENAME, r.shmQueueName, k.shmQueueName, false, true) &&
         s.number(OPT_ID_TCPBUFFSIZE, r.tcpBufferSize, k.tcpBufferSize) &&
         s.flag(OPT_ID_TCPNODELAY, r.tcpNoDelay, k.tcpNoDelay) &&
         s.number(OPT_ID_TCPPORT, r.tcpPort, k.tcpPort) &&
         s.text(OPT_ID_TCPSERVERADDRESS, r.tcpServerAddress, k.tcpServerAddress, false, true) &&
         s.number(OPT_ID_TCPWINDOWSIZE, r.tcpWindowSize, k.tcpWindowSize) &&
         s.number(OPT_ID_CPICBUFFERSIZE, r.cpicBufferSize, k.cpicBufferSize) &&
         s.text(OPT_ID_CPICMODENAME, r.cpicModeName, k.cpicModeName, false, true) &&
         s.text(OPT_ID_SYMBOLICDESTINATION, r.symbolicDestination, k.symbolicDestination, false, true) &&
         s.text(OPT_ID_TPNAME, r.tpName, k.tpName, false, false) &&
         s.text(OPT_ID_PARTNERLUNAME, r.partnerLuName, k.partnerLuName, true, true) &&
         s.number(OPT_ID_IPXBUFFERSIZE, r.ipxBufferSize, k.ipxBufferSize) &&
         s.chars(OPT_ID_IPXSERVERADDRESS, r.ipx.address, k.ipx.address, sizeof k.ipx.address, r.ipx.addressMask,
                 k.ipx.addressMask) &&
         s.chars(OPT_ID_IPXSOCKET, r.ipx.socket, k.ipx.socket, sizeof k.ipx.socket, r.ipx.socketMask,
                 k.ipx.socketMask) &&
         s.number(OPT_ID_NETBIOSBUFFERSIZE, r.netbiosBufferSize, k.netbiosBufferSize) &&
         s.text(OPT_ID_NETBIOSNAME, r.netbiosName, k.netbiosName, false, true) &&
         s.text(OPT_ID_NETBIOSSERVERNAME, r.netbiosServerName, k.netbiosServerName, false, true) &&
         s.number(OPT_ID_NETBIOSTIMEOUT, r.netbiosTimeout, k.netbiosTimeout) &&
         s.number(OPT_ID_LANADAPTER, r.lanAdapter, k.lanAdapter) &&
         s.choice(OPT_ID_LANGUAGE, r.language.value, k.language.value, r.language.mask, k.language.mask,
                  languageWords[language]) &&
         s.format(OPT_ID_DATEFORMAT, r.dateFormat.value, k.dateFormat.value, r.dateFormat.mask, k.dateFormat.mask, 5) &&
         s.format(OPT_ID_TIMEFORMAT, r.timeFormat.value, k.timeFormat.value, r.timeFormat.mask, k.timeFormat.mask, 4) &&
         s.format(OPT_ID_NUMBERFORMAT, r.numberFormat.value, k.numberFormat.value, r.numberFormat.mask,
                  k.numberFormat.mask, 6);
    // A 1 also covers a record without differences, not just one whose lines were accepted.
    return ok ? 1 : 0;
}

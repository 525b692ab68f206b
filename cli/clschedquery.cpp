// The schedule display.
#include "cli/clschedquery.h"
#include "messages/msgnames.h"
#include "session/cutxn.h"
#include "session/sesscontrol.h"
#include "runtime/bigendian.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>

namespace {

// Indexed by the record's actionCode, so the order must follow the action codes. cuReceiveScheds
// refuses a code of SCHED_ACTION_COUNT or above, which keeps the index inside the table.
const unsigned kActionMsgs[SCHED_ACTION_COUNT] = {11041, 11042, 11043, 11139, 11140, 11169, 11170};
// Singular and plural texts of interval units 0 to 6.
const unsigned kUnitMsgs[7][2] = {{11063, 11065}, {11066, 11068}, {11069, 11071}, {11072, 11048},
                                  {11049, 11051}, {11052, 11031}, {11032, 11034}};
constexpr uint16_t NO_YEAR = 65535;

// Puts the duration together from separate messages: 45 prints one minutes message, while 125
// prints the hours message with 2 and then the minutes message with 5. A whole number of hours,
// such as 120, still needs the newline message as its second part.
void printDuration(uint32_t minutes)
{
    if (minutes < 60) {
        if (minutes == 1) nlprintf(MSG_DURATION_1_MINUTE);
        else nlprintf(MSG_DURATION_MINUTES, int(minutes));
        return;
    }
    uint32_t hours = minutes / 60, rest = minutes % 60;
    if (hours == 1) nlprintf(MSG_DURATION_1_HOUR);
    else nlprintf(MSG_DURATION_HOURS, int(hours));
    if (rest == 0) nlprintf(MSG_NEWLINE_11281);
    else if (rest == 1) nlprintf(MSG_1_MINUTE_11279);
    else nlprintf(MSG_MINUTES_11280, int(rest));
}

} // namespace

// The buffer must hold SCHED_FIELD_TEXT bytes, because that constant and not the caller's real
// size bounds the writes.
void showInterval(uint32_t value, uint32_t unit, char* buffer)
{
    char text[SCHED_FIELD_TEXT] = "";
    if (unit <= 6) {
        nlsprintf(text, kUnitMsgs[unit][value == 1 ? 0 : 1]);
        // A value of 1 in units 3 to 6 gets a second trailing blank; units 0 to 2 and other values
        // get one.
        const char* form = unit >= 3 && value == 1 ? "%ld %s  " : "%ld %s ";
        snprintf(buffer, SCHED_FIELD_TEXT, form, long(value), text);
    } else if (unit == 7 || unit == 8) {
        // These two units carry no count, so value is ignored.
        nlsprintf(text, unit == 7 ? MSG_INDEFINITE : MSG_DEMAND);
        snprintf(buffer, SCHED_FIELD_TEXT, "%s", text);
    } else {
        nlsprintf(text, MSG_UNKNOWN_UNIT);
        snprintf(buffer, SCHED_FIELD_TEXT, "%s%d)", text, int(unit));
    }
}

// Codes 2 to 6 map to the consecutive messages 11053 to 11057, so code 4 gives 11055. A code
// without a case of its own, such as 7, keeps 11062.
void showDayOfWeek(uint32_t code, char* buffer)
{
    unsigned msg = 11062;
    if (code == 0) msg = 11058;
    else if (code == 1) msg = 11023;
    else if (code >= 2 && code <= 6) msg = 11053 + (code - 2);
    else if (code == 99) msg = 11059;
    else if (code == 100) msg = 11060;
    else if (code == 101) msg = 11061;
    nlsprintf(buffer, msg);
}

void CsShowDate(const nfDate* d, char* buffer)
{
    uint16_t year = GetTwo(d->b);
    // Year 0 and year 65535 both stand for no date and show the "never" text.
    if (year == 0 || year == NO_YEAR) {
        nlsprintf(buffer, MSG_NEVER);
        return;
    }
    snprintf(buffer, SCHED_FIELD_TEXT, "%02d/%02d/%4d %02d:%02d", d->b[2], d->b[3], int(year), d->b[4], d->b[5]);
}

void DisplaySched(const schedListRecord* r)
{
    // One buffer serves the formatted fields in turn, so each must be printed before the next is
    // formatted.
    char text[SCHED_FIELD_TEXT];
    nlprintf(MSG_SCHEDULE_NAME_11254, r->name);
    nlprintf(MSG_DESCRIPTION_11255, r->description);
    nlsprintf(text, kActionMsgs[r->actionCode]);
    nlprintf(MSG_SCHEDULE_STYLE, text);
    nlprintf(MSG_OPTIONS_11257, r->options);
    nlprintf(MSG_OBJECTS_11258, r->objects);
    nlprintf(MSG_PRIORITY, int(r->priority));
    printDuration(r->minutes);
    showInterval(r->interval1, r->unit1, text);
    nlprintf(MSG_PERIOD, text);
    showInterval(r->interval2, r->unit2, text);
    nlprintf(MSG_RECURRENCE, text);
    showDayOfWeek(r->dayCode, text);
    nlprintf(MSG_DAY_WEEK, text);
    CsShowDate(&r->date, text);
    nlprintf(MSG_EXPIRATION, text);
}

int QuerySchedules(Sess_o* s)
{
    int rc = CheckSession(s, 0);
    // No more data at this point counts as success with nothing to show, not as a failure.
    if (rc == RC_NO_MORE_DATA) return 0;
    if (rc != RC_OK) return -1;
    rc = cuBeginTxn(s);
    if (rc != RC_OK) {
        TRNLSLOG(TR_GENERAL, MSG_BEGINNING_TRANSACTION_SCHEDULE_QUERY, rc);
        return -1;
    }
    rc = cuRequestScheds(s);
    if (rc != RC_OK) {
        TRNLSLOG(TR_GENERAL, MSG_SENDING_SCHEDULE_QUERY_FAILED, rc);
        return -1;
    }
    int shown = 0;
    schedListRecord rec;
    // The record is refilled on each pass and shown at once. A failure in the middle of the list
    // therefore leaves the earlier schedules on the screen and still returns -1.
    while ((rc = cuReceiveScheds(s, &rec)) == RC_OK) {
        DisplaySched(&rec);
        ++shown;
    }
    if (rc == RC_NO_MORE_DATA) {
        if (shown == 0) nlprintf(MSG_NO_SCHEDULES_DEFINED_NODE);
        return 0;
    }
    TRNLSLOG(TR_GENERAL, MSG_RECEIVING_SCHEDULE_LIST_FAILED, rc);
    return -1;
}

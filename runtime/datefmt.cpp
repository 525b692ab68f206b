// Date and time texts by the current date and time formats of the
// national-language object, through the system's strftime, and the month
// names of the current locale.
#include "runtime/dates.h"
#include "runtime/linklist.h"
#include "runtime/nlsinfo.h"

#include <clocale>
#include <cstdio>
#include <cstring>

static constexpr size_t SHORT_DATE_LEN = 8;   // shorter date texts are padded to line up
static constexpr int    MONTHS         = 12;
static constexpr size_t MONTH_NAME_LEN = 48;

int psDateFormat(const nfDate* date, char* dateText, char* timeText)
{
    struct tm tm;
    dateNFDate2Tm(&tm, date);
    if (dateText) {
        size_t n = nls.dateFmt[0] ? strftime(dateText, DATE_TEXT_LEN, nls.dateFmt, &tm) : 0;
        dateText[n] = '\0';
        if (n > 0 && n <= SHORT_DATE_LEN) strcat(dateText, "  ");
    }
    if (!timeText) return 0;
    size_t n = nls.timeFmt[0] ? strftime(timeText, DATE_TEXT_LEN, nls.timeFmt, &tm) : 0;
    timeText[n] = '\0';
    return (int)n;
}

int dateFmt(const nfDate* date, char* dateText, char* timeText)
{
    return psDateFormat(date, dateText, timeText);
}

void dateNfDateToString(const nfDate* date, char* out)
{
    char d[DATE_TEXT_LEN], t[DATE_TEXT_LEN];
    psDateFormat(date, d, t);
    snprintf(out, DATE_STRING_LEN, "%s %s", d, t);
}

void dateTimeToString(time_t when, char* out)
{
    struct tm tm;
    nfDate d;
    localtime_r(&when, &tm);
    dateConvert(&tm, &d);
    dateNfDateToString(&d, out);
}

// The list is a heap block: it goes at clean-up with the rest of the heap.
static LinkedList_t* months = nullptr;

void dateFreeMonthList()
{
    delete_LinkedList(months);
    months = nullptr;
}

LinkedList_t* dateNlsMonthLL()
{
    static char names[MONTHS][MONTH_NAME_LEN];
    setlocale(LC_TIME, "");
    if (months) return months;
    LinkedList_t* list = new_LinkedList(nullptr);   // the names are ours, not the list's
    if (!list) return nullptr;
    for (int m = 0; m < MONTHS; ++m) {
        struct tm tm = {};
        tm.tm_mon = m;
        if (strftime(names[m], MONTH_NAME_LEN, "%B", &tm) == 0) names[m][0] = '\0';
        if (!llInsertAtBottom(list, names[m])) {
            delete_LinkedList(list);   // try again at the next call
            return nullptr;
        }
    }
    return months = list;
}

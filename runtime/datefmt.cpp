// Date and time texts by the current date and time formats of the
// national-language object, through the system's strftime.
#include "runtime/dates.h"
#include "runtime/nlsinfo.h"

#include <cstdio>
#include <cstring>

static constexpr size_t SHORT_DATE_LEN = 8;   // shorter date texts are padded to line up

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

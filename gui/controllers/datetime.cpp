// The date value's display text: date, blank, time.
#include "gui/controllers/datetime.h"
#include "runtime/dates.h"

void DcgDateTime::cgSetDateTime(zqDate_t d)
{
    date = d;
    nfDate wire;
    dateZqdateToNfdate(&d, &wire);
    char day[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "";
    dateFmt(&wire, day, time);
    text = std::string(day) + " " + time;
    hasText = true;
}

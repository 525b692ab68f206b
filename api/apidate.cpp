// ZqvDate from and to nfDate: year big-endian in bytes 0 and 1, then month,
// day, hour, minute and second.
#include "api/apidate.h"

void Date2ZqvDate(ZqvDate* out, const nfDate* in)
{
    out->year = uint16_t((in->b[0] << 8) | in->b[1]);
    out->month = in->b[2];
    out->day = in->b[3];
    out->hour = in->b[4];
    out->minute = in->b[5];
    out->second = in->b[6];
}

void ZqvDate2Date(nfDate* out, const ZqvDate* in)
{
    out->b[0] = uint8_t(in->year >> 8);
    out->b[1] = uint8_t(in->year);
    out->b[2] = in->month;
    out->b[3] = in->day;
    out->b[4] = in->hour;
    out->b[5] = in->minute;
    out->b[6] = in->second;
}

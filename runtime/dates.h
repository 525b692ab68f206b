// Dates: the 7-byte wire form nfDate and the local zqDate_t, conversions
// to and from the system's broken-down time, comparison, day arithmetic,
// parsing by the user's date and time formats and formatting by them.
#pragma once
#include "runtime/zqtypes.h"

#include <cstdint>
#include <ctime>

// nfDate byte positions.
enum : int { NFD_YEAR = 0, NFD_MON = 2, NFD_DAY = 3, NFD_HOUR = 4, NFD_MIN = 5, NFD_SEC = 6 };

constexpr uint16_t DATE_YEAR_MINUS_INF = 0;
constexpr uint16_t DATE_YEAR_PLUS_INF  = 65535;
constexpr int      DATE_PARSE_MAX_YEAR = 9999;   // typed years above this are refused
constexpr int      DATE_BAD_TEXT       = 2;      // dateParse, timeParse: the text is no valid date or time

// Text buffers of the formatting calls, terminating zero included.
constexpr int DATE_TEXT_LEN   = 12;                        // one date or one time text
constexpr int DATE_STRING_LEN = 2 * DATE_TEXT_LEN + 1;     // date, blank, time

// Day number: the year in the upper 16 bits, the day of that year (1 = January 1) below.
typedef uint32_t dateDayNum_t;

// Conversions.
void dateConvert(const struct tm* tm, nfDate* out);
void dateLocal(nfDate* out);
void dateNFDate2Tm(struct tm* out, const nfDate* date);
void dateNfdateToZqdate(const nfDate* src, zqDate_t* out);
void dateZqdateToNfdate(const zqDate_t* src, nfDate* out);
void dateSetMinusInfinite(nfDate* out);
void dateSetPlusInfinite(nfDate* out);

// Comparison: negative, 0 or positive as a is before, equal to or after b.
int dateCmp(const nfDate* a, const nfDate* b);

// Day arithmetic.
dateDayNum_t makeday(const nfDate* date);
void         makedate(dateDayNum_t day, nfDate* out);
void         dateIncr(const nfDate* date, uint32_t days, nfDate* out);
uint16_t     dateSub(const nfDate* a, const nfDate* b);

// Parsing by the current date and time formats of the national-language
// object: 0, or DATE_BAD_TEXT with the output untouched.
int dateParse(const char* text, nfDate* out);
int timeParse(const char* text, nfDate* out);

// Formatting by the current formats into buffers of DATE_TEXT_LEN (either
// may be null); returns the length of the time text.
int  psDateFormat(const nfDate* date, char* dateText, char* timeText);
int  dateFmt(const nfDate* date, char* dateText, char* timeText);
// Date, blank, time into a buffer of DATE_STRING_LEN.
void dateNfDateToString(const nfDate* date, char* out);
void dateTimeToString(time_t when, char* out);

// The twelve month names of the current locale (the time locale is taken
// from the environment at each call); one list for the whole process.
struct LinkedList_t;
LinkedList_t* dateNlsMonthLL();
// At clean-up, before the heap goes: frees the list, so that the next
// dateNlsMonthLL after a new start makes it again.
void          dateFreeMonthList();

// The national-language object: the string-function table of this
// single-byte platform, and the date, time and number formats with the
// separators derived from them.
#include "runtime/nlsinfo.h"
#include "jur/psnls.h"
#include "jur/pssbcs.h"
#include "runtime/options/optrecord.h"

#include <cstring>

// Holds the process's one table of text functions and keeps the date, time and number formats
// beside it. newNlsInfoObject zeroes the table and initNlsInfoObject then fills the slots and sets
// the formats through them, so no slot may be called between the two. The apply functions turn a
// small number into a format string or a pair of separators; the date and time separators are read
// back out of the format string. The two set functions take that number from the option record.
NlsInfoObject nls;
char gStrOSAnyMatch[8]   = "*";
char gStrOSExactMatch[8] = "?";

// The C++ library overloads these on constness; the slots take one form.
static char* sbcsStrPBrk(const char* s, const char* accept) { return const_cast<char*>(strpbrk(s, accept)); }
static char* sbcsStrStr(const char* s, const char* needle) { return const_cast<char*>(strstr(s, needle)); }

// Indexed directly by the format value. Entries 0 and 1 are equal, so value 0, used when there is
// no option record, gives the same format as 1. A new entry must have its separator as third
// character, because dateSep is taken from there.
static const char* const dateFormats[] = {
    "%m/%d/%Y", "%m/%d/%Y", "%d-%m-%Y", "%Y-%m-%d", "%d.%m.%Y", "%Y.%m.%d",
};
static const char* const timeFormats[] = {
    "%H:%M:%S", "%H:%M:%S", "%H,%M,%S", "%H.%M.%S", "%I:%M:%S%p",
};
constexpr int DATE_FMT_COUNT = sizeof dateFormats / sizeof dateFormats[0];
constexpr int TIME_FMT_COUNT = sizeof timeFormats / sizeof timeFormats[0];
// Index of the %p entry in timeFormats. It must move with that entry, or the AM and PM texts go to
// a 24-hour format.
constexpr int TIME_FMT_12H   = 4;

struct NumberFormat { char thousands; char decimal; };
static const NumberFormat numberFormats[] = {
    {',', '.'}, {',', ','}, {' ', ','}, {' ', '.'}, {'.', ','}, {'\'', ','},
};
constexpr int NUMBER_FMT_COUNT = sizeof numberFormats / sizeof numberFormats[0];

static void fillSlots(NlsInfoObject* o)
{
    o->StrLen     = strlen;
    o->StrLen2    = strlen;
    o->StrLen3    = strlen;
    o->StrIsEmpty = psSBCSStrIsEmpty;
    o->StrCat     = strcat;
    o->StrNCat    = strncat;
    o->StrCpy     = strcpy;
    o->StrNCpy    = strncpy;
    o->StrCmp     = strcmp;
    o->StrNCmp    = strncmp;
    o->StrChr     = psSBCSStrChr;
    o->StrrChr    = psSBCSStrrChr;
    o->StrSpn     = strspn;
    o->StrCSpn    = strcspn;
    o->StrPBrk    = sbcsStrPBrk;
    o->StrStr     = sbcsStrStr;
    // strtok keeps its position between calls in static storage, so two texts cannot be split in
    // turns through this slot.
    o->StrTok     = strtok;
    o->StrDup     = psSBCSStrDup;
    o->StriCmp    = psSBCSStriCmp;
    o->StrUpper   = psSBCSStrUpper;
    o->StrLower   = psSBCSStrLower;
    o->CharAdv    = psSBCSCharAdv;
    o->CharBack   = psSBCSCharBack;
    o->CharSize   = psSBCSCharSize;
    o->IsSpace    = psSBCSIsSpace;
    o->IsSBCSStr  = psSBCSIsSBCSStr;
    o->InitCS     = psSBCSInitCS;
    o->CSSpace    = psSBCSCSSpace;
    o->GetcType   = psSBCSGetcType;
    o->setDateFmt = setDateFmt;
    o->setTimeFmt = setTimeFmt;
    o->IsAlpha    = psSBCSIsAlpha;
    o->IsLower    = psSBCSIsLower;
    o->IsUpper    = psSBCSIsUpper;
    o->ToLower    = psSBCSToLower;
    o->ToUpper    = psSBCSToUpper;
}

// strncpy writes no zero byte when the text fills the space, so the last byte is set by hand; a
// longer text is cut to size - 1 characters.
static void copyText(char* field, int size, const char* text)
{
    strncpy(field, text, (size_t)size - 1);
    field[size - 1] = '\0';
}

NlsInfoObject* newNlsInfoObject()
{
    nls = NlsInfoObject{};
    return &nls;
}

int initNlsInfoObject(NlsInfoObject* obj)
{
    obj->envKind = psEnvInit();
    // The slots come first because the format calls below go through them.
    fillSlots(obj);
    // Formats of the option record (or the first of each table) until the
    // repository and the options set their own.
    obj->setDateFmt(obj);
    obj->setTimeFmt(obj);
    nlsApplyNumberFormat(obj, 1);
    psNlsInit();
    return 0;
}

int nlsInit()
{
    nls.envKind = psEnvInit();
    fillSlots(&nls);
    return 0;
}

// Accepts null. The object is static storage, so nothing is freed here.
void destroyNlsInfoObject(NlsInfoObject* obj)
{
    if (obj && obj->codeSetState) psNlsTerm();
}

int nlsTerm() { return 0; }

int nlsApplyDateFormat(NlsInfoObject* obj, int value)
{
    int rc = -1;
    if (value >= 0 && value < DATE_FMT_COUNT) {
        copyText(obj->dateFmt, NLS_FMT_LEN, dateFormats[value]);
        rc = 0;
    }
    // Also runs after a refused value; the kept format then yields its own separator.
    obj->dateSep = obj->dateFmt[2];
    return rc;
}

int nlsApplyTimeFormat(NlsInfoObject* obj, int value)
{
    int rc = -1;
    obj->amText[0] = '\0';
    obj->pmText[0] = '\0';
    if (value >= 0 && value < TIME_FMT_COUNT) {
        copyText(obj->timeFmt, NLS_FMT_LEN, timeFormats[value]);
        if (value == TIME_FMT_12H) {
            copyText(obj->amText, NLS_AMPM_LEN, "AM");
            copyText(obj->pmText, NLS_AMPM_LEN, "PM");
        }
        rc = 0;
    }
    obj->timeSep = obj->timeFmt[2];
    return rc;
}

int nlsApplyNumberFormat(NlsInfoObject* obj, int value)
{
    // Values count from 1 and the table from 0: value 5 takes entry 4, a point for thousands and a
    // comma for decimals.
    if (value < 1 || value > NUMBER_FMT_COUNT) return -1;
    obj->thousandsSep   = numberFormats[value - 1].thousands;
    obj->decimalSep     = numberFormats[value - 1].decimal;
    obj->decimalSepCopy = obj->decimalSep;
    return 0;
}

int setDateFmt(NlsInfoObject* obj)
{
    const clientOptions* opt = optGetThreadOptionP();
    // The result is dropped: an option value outside the table keeps the former format, and the
    // caller still gets 0.
    nlsApplyDateFormat(obj, opt ? opt->date_format : 0);
    return 0;
}

int setTimeFmt(NlsInfoObject* obj)
{
    const clientOptions* opt = optGetThreadOptionP();
    nlsApplyTimeFormat(obj, opt ? opt->time_format : 0);
    return 0;
}

// GenDefaultArchDescription: the message of the default archive description
// with today's date in the date format in force.
#include "runtime/textutil_desc.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/msgout.h"
#include "runtime/zqtypes.h"

int GenDefaultArchDescription(char* buffer)
{
    nfDate today;
    char dateText[DATE_TEXT_LEN] = "";
    dateLocal(&today);
    dateFmt(&today, dateText, nullptr);
    return nlsprintf(buffer, MSG_ARCHIVED, dateText);
}

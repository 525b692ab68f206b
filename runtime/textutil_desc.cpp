// GenDefaultArchDescription: the message of the default archive description
// with today's date in the date format in force.
#include "runtime/textutil_desc.h"
#include "runtime/zqtypes.h"

// Of the date and message modules, until their headers arrive.
void dateLocal(nfDate* date);
int  dateFmt(const nfDate* date, char* dateText, char* timeText);
int  nlsprintf(char* buffer, unsigned number, ...);

constexpr unsigned MSG_DEFAULT_ARCH_DESCRIPTION = 11174;
constexpr int      DATE_TEXT_LEN = 16;   // 12 bytes of strftime and two blanks

int GenDefaultArchDescription(char* buffer)
{
    nfDate today;
    char dateText[DATE_TEXT_LEN] = "";
    dateLocal(&today);
    dateFmt(&today, dateText, nullptr);
    return nlsprintf(buffer, MSG_DEFAULT_ARCH_DESCRIPTION, dateText);
}

// The message-number hook and its "?number?" fallback.
#include "gui/motif/motmess.h"

#include <cstdio>

namespace {
// Message texts come from one process-wide hook. Without a hook, or when it returns null, the
// number itself becomes the text: 12 gives "?12?".
MotifMessageFunction messageFunction = nullptr;
void*                messageData = nullptr;
char                 linebuffer[2000];
}  // namespace

void MotifMessageSetFunction(MotifMessageFunction function, void* data)
{
    messageFunction = function;
    messageData = data;
}

const char* MotifMessage(int number)
{
    if (messageFunction) {
        const char* text = messageFunction(messageData, number);
        if (text) return text;
    }
    snprintf(linebuffer, sizeof linebuffer, "?%d?", number);
    return linebuffer;
}

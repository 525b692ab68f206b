// SET PASSWORD: the given passwords are upper-cased copies, wiped after the
// change; missing ones are asked for through the login hook.
#include "console/clsetpswd.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/textutil_case.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <string.h>

int SetPassword(int adminForm, char** operands, int operandCount, Sess_o* session)
{
    int most = adminForm ? 2 : 3;
    int oldAt = adminForm ? 0 : 1;
    if (adminForm ? operandCount > most : operandCount > most + 1) {
        nlfprintf(stderr, MSG_TOO_MANY_OPERANDS_GIVEN);
        return 1;
    }
    char oldPw[65] = "", newPw[65] = "";
    bool haveOld = operandCount > oldAt && operands[oldAt];
    bool haveNew = operandCount > oldAt + 1 && operands[oldAt + 1];
    if (haveOld) std::snprintf(oldPw, sizeof oldPw, "%s", operands[oldAt]);
    if (haveNew) std::snprintf(newPw, sizeof newPw, "%s", operands[oldAt + 1]);
    StrUpper(oldPw);
    StrUpper(newPw);
    int rc = NewPassword(session, haveOld ? oldPw : nullptr, haveNew ? newPw : nullptr);
    explicit_bzero(oldPw, sizeof oldPw);
    explicit_bzero(newPw, sizeof newPw);
    return rc;
}

// Prompting functions of the console programs.
#include "console/clprompt.h"
#include "console/clplatform.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int ReadAnswer(char* answer, int size)
{
    char line[81];
    answer[0] = '\0';
    if (!std::fgets(line, sizeof line, stdin)) return -1;
    size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
    else {
        // A longer line: the rest of it is no part of the next answer.
        int c;
        while ((c = std::fgetc(stdin)) != EOF && c != '\n') {}
    }
    const char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    // strncpy writes no terminator when the text has size or more characters; the next line
    // supplies it, which is why answer needs size + 1 bytes.
    std::strncpy(answer, p, (size_t)size);
    answer[size] = '\0';
    return 0;
}

int Num2Int(const char* text, int* number)
{
    *number = 0;
    if (!text || !*text) return 1;
    // Digits only: a sign, blank or decimal point is refused, so "-5" gives 1 with 0 stored.
    for (const char* p = text; *p; p++)
        if (!std::isdigit((unsigned char)*p)) return 1;
    double asDouble = std::strtod(text, nullptr);
    long long asInt = std::strtoll(text, nullptr, 10);
    *number = asInt > INT_MAX ? INT_MAX : (int)asInt;
    // The comparison as doubles catches values too large for an int: "2147483647" gives 0, while
    // "2147483648" stores INT_MAX and gives 1.
    return (asDouble <= (double)INT_MAX && (double)*number == asDouble) ? 0 : 1;
}

// Response characters are tried in their order, so one placed before "*" wins over it and one
// placed after it is never reached. Letters match by the first character in either case: with "YN"
// the answer "no" gives 2.
int CheckRespList(const char* given, unsigned listMsg)
{
    char resp[16];
    std::snprintf(resp, sizeof resp, "%s", given ? given : "");
    for (char* p = resp; *p; p++) *p = (char)std::toupper((unsigned char)*p);
    if (!resp[0]) return RC_USER_ABORT;   // nothing could ever be accepted

    char list[256] = "";
    for (const char* r = resp; *r; r++) {
        if (list[0]) std::strncat(list, ", ", sizeof list - std::strlen(list) - 1);
        // A newline among the responses stands for an empty answer, so the list shows the text of
        // MSG_ENTER in its place.
        if (*r == '\n') std::strncat(list, nlmessage(MSG_ENTER), sizeof list - std::strlen(list) - 1);
        else {
            char one[2] = { *r, 0 };
            std::strncat(list, one, sizeof list - std::strlen(list) - 1);
        }
    }
    for (;;) {
        char answer[16];
        if (ReadAnswer(answer, 10) != 0) return RC_USER_ABORT;
        int first = std::toupper((unsigned char)answer[0]);
        for (int i = 0; resp[i]; i++) {
            char r = resp[i];
            if (r == '\n' && answer[0] == '\0') return i + 1;
            // Uses the answer as typed, not upper-cased: "q" gives 256 + 113 = 369, and an empty
            // answer gives 256.
            if (r == '*') return 256 + (unsigned char)answer[0];
            if (r == '#' && std::isdigit((unsigned char)answer[0])) {
                int n;
                // "12" gives -12. Text such as "12a" is no number and goes on to the remaining
                // responses.
                if (Num2Int(answer, &n) == 0) return -n;
                continue;
            }
            if (answer[0] && r == first) return i + 1;
        }
        nlprintf(listMsg, list);
    }
}

int CheckResp(unsigned msgNum)
{
    std::fflush(stdout);
    char resp[NL_RESPONSE_LEN] = "";
    // A failed lookup leaves the list empty, which CheckRespList answers with RC_USER_ABORT
    // instead of asking forever.
    if (nlresponse(msgNum, resp) < 0) resp[0] = '\0';
    return CheckRespList(resp, MSG_PLEASE_ANSWER_ONE);
}

int PromptYN()
{
    nlprintf(MSG_WANT_GO_YES_Y);
    std::fflush(stdout);
    // End of input and a missing response list also come out as 0, so only an explicit first
    // response means yes.
    return CheckResp(MSG_WANT_GO_YES_Y) == 1 ? 1 : 0;
}

void ClearScrn()
{
    // Home and erase the screen: the sequence "tput clear" gives for xterm.
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
}

void clcGetScreenSize(int* rows, int* columns) { clUtGetScreenSize(rows, columns); }

// zqvadmc's command loop: lines from the terminal or from macro files,
// continuation, redirection, one command with its confirmation dialogue,
// and the commit and roll-back the client sends on its own behalf.
#include "admin/zqvadmc.h"
#include "console/cleditor.h"
#include "console/clplatform.h"
#include "jur/pskeyhit.h"
#include "messages/msgnames.h"
#include "runtime/msgform.h"
#include "runtime/options/optobject.h"
#include "runtime/retcodes.h"

#include <cstdlib>
#include <cstring>

namespace {

// Reads commands, assembles them in admc.fullcmd and runs them until quit, end of input or the end
// of a batch run. CommandModeProcessing() is the driver: readLine() takes lines from the innermost
// macro file or else from the editor, and ProcessCommand() expands and sends the finished command.
// A MACRO command merely pushes a file on the stack in admc; its lines are then read by the same
// loop. Return codes feed admc.maxrc for the program's exit and admc.macrorc for the commit at the
// end of a macro.
constexpr int READ_BUF = 259;

bool inMacro() { return admc.macrolevel > 0; }

// Valid only while inMacro() is true; at level 0 the index would be -1.
FILE* currentMacro() { return admc.inmacro[admc.macrolevel - 1]; }

// Pops one level: closes the file and frees the command text that ProcessMacro() duplicated. Must
// not be called at level 0.
void closeMacroLevel()
{
    int top = admc.macrolevel - 1;
    fclose(admc.inmacro[top]);
    admc.inmacro[top] = nullptr;
    free(admc.macrocmd[top]);
    admc.macrocmd[top] = nullptr;
    admc.macrolevel = top;
    // The level has already dropped, so the argument is the level just left. Leaving level 2
    // closes a redirection opened at level 2 but keeps one opened at level 1.
    CloseRedirection(admc.macrolevel + 1);
}

void abandonMacros()
{
    while (admc.macrolevel > 0) closeMacroLevel();
    // Closing the levels leaves a redirection made at level 0, on the MACRO command itself, still
    // open; this call ends that one too.
    CloseRedirection(0);
    OutMsg(MSG_OPEN_MACRO_FILES_CLOSED, false);
}

// Reads the rest of an over-long line.
void flushLine(FILE* in)
{
    int c;
    while ((c = fgetc(in)) != EOF && c != '\n') {}
}

int adminPromptNl()
{
    optionObject* obj = optGetThreadOptionObjectP();
    return obj ? obj->optGetOptionP(obj)->adminPromptNl : 0;
}

// One line of input; null at end of input.
char* readLine(char* line, bool continuation, bool* tooLong)
{
    *tooLong = false;
    char prompt[NL_MSGBUF_LEN];
    // Built even when it is not shown, since Edit() below is given its length.
    MsgText(MSG_ZQVADMC, prompt);
    if (!inMacro() && !admc.stdinRedirected) {
        if (!continuation) {
            OutText("\n", false);
            OutText(prompt, false);
        } else {
            OutMsg(MSG_CONT, false);
        }
        if (adminPromptNl()) OutText("\n", false);
        fflush(stdout);
    }
    char* got;
    if (inMacro()) {
        got = fgets(line, READ_BUF, currentMacro());
        if (got) ++admc.macroline[admc.macrolevel - 1];
        // fgets() stores at most READ_BUF - 1 = 258 characters. The unread rest of a long line
        // must be skipped, or it would come back as a command of its own.
        if (got && !strchr(line, '\n') && strlen(line) > (size_t)ADM_LINE_MAX) {
            flushLine(currentMacro());
            *tooLong = true;
        }
    } else {
        got = Edit(admc.editor, line, READ_BUF, (int)strlen(prompt));
        if (got && strlen(line) > (size_t)ADM_LINE_MAX) {
            if (!strchr(line, '\n')) flushLine(stdin);
            *tooLong = true;
        }
    }
    // Checked before the end-of-input test, because a break can also make the read return null and
    // should not pass for a normal end.
    CheckInterrupt();
    if (!got) return nullptr;
    // Typed lines are copied to the output file so that it shows commands along with their
    // results; macro lines are left out.
    if (admc.fileout && admc.outlist && !inMacro()) {
        fputs(line, admc.outlist);
        if (!strchr(line, '\n')) fputc('\n', admc.outlist);
    }
    return got;
}

// The confirmation dialogue: 1 yes, 0 no (also at end of input). Only a
// terminal answers: lines from a pipe or a file are commands, so without
// one the answer is no.
int confirm()
{
    char yes[NL_MSGBUF_LEN], no[NL_MSGBUF_LEN];
    MsgText(MSG_YES_11088, yes);
    MsgText(MSG_NO_11089, no);
    // One letter is enough for either answer. Anything else repeats the question.
    for (;;) {
        OutMsg(MSG_SERVER_ASKS_WHETHER_COMMAND, false);
        OutMsg(MSG_WANT_GO_YES_Y, false);
        if (!psOwnsTerminal()) {
            OutText(no, false);
            OutText("\n", false);
            return 0;
        }
        fflush(stdout);
        char answer[1000];
        if (!fgets(answer, sizeof answer, stdin)) {
            CheckInterrupt();
            // End of input answers no, and no further command is read.
            admc.inputEnded = true;
            return 0;
        }
        admTrimControl(answer);
        if (admMatchVerb(answer, yes, 1)) return 1;
        if (admMatchVerb(answer, no, 1)) return 0;
    }
}

// Keeps the largest absolute code. With 4 stored, -8 is taken as 8 and replaces it. A -1, the quit
// signal, stays negative and so can never exceed an absolute value, which keeps quit out of the
// return code.
void raiseCode(int* target, int rc)
{
    int v = rc == -1 ? rc : std::abs(rc);
    if (v > std::abs(*target)) *target = v;
}

}   // namespace

// Opens the macro and pushes it, without running anything: the command loop reads its lines on the
// next pass. Each failure returns 16 and leaves the stack as it was.
int ProcessMacro(const char* text)
{
    if (admc.macrolevel >= ADM_MACRO_LEVELS) {
        OutMsg(MSG_MACRO_FILES_NOT_NESTED, false);
        return 16;
    }
    char name[ADM_TOKEN_MAX + 1];
    admGetAToken(name, text, 2, sizeof name);
    size_t n = strlen(name);
    // Removes one pair of matching quotes. For 'a b' n is 5, three characters move to the front
    // and the zero lands at index 3. The length test keeps a lone quote from being taken as a
    // pair.
    if (n >= 2 && (name[0] == '\'' || name[0] == '"') && name[n - 1] == name[0]) {
        memmove(name, name + 1, n - 2);
        name[n - 2] = '\0';
    }
    if (!name[0]) {
        OutMsg(MSG_MACRO_COMMAND_NEEDS_FILE, false);
        return 16;
    }
    ConvertFileName(name);
    FILE* f = fopen(name, "r");
    if (!f) {
        OutMsg(MSG_MACRO_FILE_COULD_NOT_OPENED, false, name);
        return 16;
    }
    // The caller's text sits in a static buffer that the next command overwrites, while the
    // macro's arguments are needed for each of its lines.
    char* copy = strdup(text);
    if (!copy) {
        OutMsg(MSG_NOT_ENOUGH_MEMORY_RUN, false, name);
        fclose(f);
        return 16;
    }
    // Reset for the outermost macro only, so an error in a nested macro still counts when the
    // outer one ends.
    if (admc.macrolevel == 0) admc.macrorc = 0;
    admc.inmacro[admc.macrolevel] = f;
    admc.macrocmd[admc.macrolevel] = copy;
    admc.macroline[admc.macrolevel] = 0;
    ++admc.macrolevel;
    return 0;
}

// Returns -1 for quit, 0 for success, and otherwise an error code, on which the loop rolls back.
// The static buffers are reused by each call, so nothing may keep a pointer into them.
int ProcessCommand(Sess_o* session, char* text, int displayFlag)
{
    char verb[ADM_VERB_MAX + 1], t[NL_MSGBUF_LEN];
    admGetAToken(verb, text, 1, sizeof verb);
    if (admMatchVerb(verb, MsgText(MSG_QUIT, t), 4)) return -1;

    static char rebuilt[ADM_CMD_MAX];
    const char* source = text;
    // Outside macros the tokens are rebuilt from admc.fullcmd, not from text, so the roll-back
    // command, which is not in fullcmd, is excluded. If rebuilding fails, the text is used as it
    // stands.
    if (!inMacro() && strcmp(text, admc.RollbackCmd) != 0) {
        if (admRebuildTokens(rebuilt, sizeof rebuilt, admc.fullcmd) == 0) source = rebuilt;
    }
    static char copy[ADM_CMD_MAX];
    if (inMacro()) {
        // The arguments come from the MACRO command that opened the current level, not from an
        // outer one.
        if (admSubstitute(copy, sizeof copy, source, admc.macrocmd[admc.macrolevel - 1]) != 0) {
            OutMsg(MSG_AFTER_MACRO_ARGUMENTS_FILLED, false, ADM_CMD_MAX);
            return 13;
        }
    } else {
        snprintf(copy, sizeof copy, "%s", source);
    }
    if (admMatchVerb(verb, MsgText(MSG_MACRO_18004, t), 5)) return ProcessMacro(copy);

    // The server asks; without a terminal to answer, confirm() says no.
    int confirmFlag = admc.mode == ADMC_INTERACTIVE && !inMacro() && !admc.justdoit;
    int rc = SendCommandToServer(session, copy, displayFlag, confirmFlag);
    // A 1 means the server wants confirmation. After a yes the same command is sent again with the
    // flag off; a no returns 0, so a declined command causes neither a roll-back nor a higher
    // return code.
    if (rc != 1) return rc;
    if (!confirm()) return 0;
    return SendCommandToServer(session, copy, displayFlag, 0);
}

// In a batch run admc.fullcmd is already filled from the command line, so the first pass skips
// reading. The editor started here is ended on the exit path by admcCloseAll().
int CommandModeProcessing(Sess_o* session)
{
    admc.stdinRedirected = clUtIsStdinRedirected() != 0;
    if (StartEditor(&admc.editor, clUtUseFget()) != 0) return RC_NO_MEMORY;
    bool endLoop = false;
    while (!endLoop) {
        bool bad = false;
        if (!admc.fullcmd[0]) {
            bool continuation = false;
            for (;;) {
                if (admc.inputEnded) {
                    endLoop = true;
                    break;
                }
                char line[READ_BUF + 1];
                bool tooLong = false;
                if (!readLine(line, continuation, &tooLong)) {
                    if (inMacro()) {
                        closeMacroLevel();
                        // The file ended after a line that asked for a continuation. The fragment
                        // is dropped, and the nonzero macrorc keeps the commit below from being
                        // sent.
                        if (continuation) {
                            OutMsg(MSG_MACRO_FILE_ENDED_INSIDE, false);
                            admc.macrorc = 12;
                            admc.fullcmd[0] = '\0';
                            continuation = false;
                        }
                        // A nested macro has ended: reading goes on in the macro that called it,
                        // and the commit waits for the outermost one.
                        if (inMacro()) continue;
                        // With itemcommit off, the work of the whole macro is committed at its
                        // end, provided none of its commands failed.
                        if (!admc.itemcommit && admc.macrorc == 0) {
                            snprintf(admc.fullcmd, sizeof admc.fullcmd, "%s", admc.CommitCmd);
                            ProcessCommand(session, admc.fullcmd, 0);
                        }
                        if (admc.mode == ADMC_BATCH) endLoop = true;
                        break;
                    }
                    if (!admc.stdinRedirected) OutMsg(MSG_END_INPUT, false);
                    endLoop = true;
                    break;
                }
                if (tooLong) {
                    OutMsg(MSG_INPUT_LINE_LONGER_CHARACTERS, false, ADM_LINE_MAX);
                    admc.fullcmd[0] = '\0';
                    bad = true;
                    break;
                }
                // The line is parsed in place. A result of -1 is an unclosed quote; other negative
                // results are reported as an unclosed comment.
                int pr = admParseString(line, line, inMacro());
                if (pr < 0) {
                    if (pr == -1) {
                        OutMsg(MSG_QUOTE_LINE_NOT_CLOSED, false, "'", inMacro() ? admc.macrocmd[admc.macrolevel - 1] : "-",
                               inMacro() ? admc.macroline[admc.macrolevel - 1] : 0, line);
                    } else {
                        OutMsg(MSG_COMMENT_NOT_CLOSED_COMMAND, false);
                    }
                    admc.fullcmd[0] = '\0';
                    bad = true;
                    break;
                }
                admTrimControl(line);
                // An empty line ends a continued command, which then runs as joined so far. With
                // nothing joined, fullcmd stays empty and the outer loop reads again.
                if (!line[0]) break;
                bool more = admCutContinuation(line);
                if (admJoinLine(admc.fullcmd, sizeof admc.fullcmd, line) != 0) {
                    OutMsg(MSG_COMMAND_NOT_LONGER_CHARACTERS, false, ADM_CMD_MAX);
                    admc.fullcmd[0] = '\0';
                    bad = true;
                    break;
                }
                if (!more) break;
                continuation = true;
            }
        }

        if (admc.fullcmd[0] && !bad) {
            // A command from the command line has not been through the parsing above, as macro
            // lines have, so it is parsed here.
            if (admc.mode == ADMC_BATCH && !inMacro()) {
                int pr = admParseString(admc.fullcmd, admc.fullcmd, false);
                if (pr == -1) OutMsg(MSG_QUOTE_LINE_NOT_CLOSED, false, "'", "-", 0, admc.fullcmd);
                if (pr == -2) OutMsg(MSG_COMMENT_NOT_CLOSED_COMMAND, false);
                if (pr < 0) bad = true;
            }
            if (!bad) {
                char file[ADM_FILENAME_MAX + 1] = "";
                int kind = admFindRedirection(admc.fullcmd, file, sizeof file);
                if (kind == -1) {
                    OutMsg(MSG_REDIRECTION_NAMES_NO_FILE, false);
                    bad = true;
                } else if (kind > 0 && admc.redirectlevel >= 0) {
                    OutMsg(MSG_OUTPUT_ALREADY_REDIRECTED_COMMAND, false);
                } else if (kind > 0) {
                    ConvertFileName(file);
                    FILE* f = fopen(file, kind == 1 ? "w" : "a");
                    if (!f) {
                        OutMsg(MSG_REDIRECTION_FILE_COULD_NOT_OPENED, false, file);
                        bad = true;
                    } else {
                        // Unbuffered, so output reaches the file as it is written.
                        setvbuf(f, nullptr, _IONBF, 0);
                        snprintf(admc.redirectfile, sizeof admc.redirectfile, "%s", file);
                        admc.redirectfileout = f;
                        // Remembers the level that opened the file, which CloseRedirection() later
                        // compares against.
                        admc.redirectlevel = admc.macrolevel;
                        OutMsg(MSG_OUTPUT_COMMAND_GOES_FILE, false, file);
                    }
                }
            }
            if (!bad) {
                if (admc.batchRedirectOutput && admc.redirectlevel < 0) admc.redirectlevel = admc.macrolevel;
                // Must follow admFindRedirection(), which needs the text that is cut here; the
                // server gets the command without it.
                admCutRedirection(admc.fullcmd);
                // The flag is 0 only when a delimiter option is on and the output is redirected or
                // goes to an output file. With commadelim set but neither of those, it stays 1.
                int displayFlag = (admc.commadelim || admc.tabdelim) && (admc.redirectlevel >= 0 || admc.fileout) ? 0 : 1;
                int rc = ProcessCommand(session, admc.fullcmd, displayFlag);
                // After an ordinary command the level is unchanged and its redirection closes.
                // After a MACRO command at level 0 the level is 1, so the redirection of level 0
                // stays open for the macro's own commands.
                CloseRedirection(admc.macrolevel);
                if (rc == -1) endLoop = true;
                if (rc != 0 && rc != -1) {
                    OutMsg(MSG_COMMAND_ENDED_RETURN_CODE, false, rc);
                    // Sent directly rather than through ProcessCommand(), so it is neither rebuilt
                    // nor confirmed, and its own result does not replace rc.
                    SendCommandToServer(session, admc.RollbackCmd, 0, 0);
                }
                raiseCode(&admc.maxrc, rc);
                if (inMacro()) raiseCode(&admc.macrorc, rc);
                // Without itemcommit a macro stands or falls as a whole, so the first failure
                // closes all open macros. With itemcommit on, the next line is read.
                if (rc != 0 && inMacro() && !admc.itemcommit) abandonMacros();
                // A batch run whose command opened a macro is still inside it here, so the loop
                // goes on until that macro has ended.
                if (admc.mode == ADMC_BATCH && !inMacro()) endLoop = true;
            }
        }
        admc.fullcmd[0] = '\0';
    }
    return 0;
}

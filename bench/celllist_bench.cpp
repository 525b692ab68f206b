// The cell list against a plain Motif XmList on a server of its own:
// 100,000 rows added in one batch, then scrolled through page by page,
// each page drawn and the server waited for. Prints both times and the
// ratio (the cell list's time over the XmList's).
#include "bench/ratio.h"
#include "gui/motif/celllist.h"

#include <X11/Shell.h>
#include <Xm/List.h>
#include <Xm/ScrollBar.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts a private X server, learns its display from a pipe and hands two run functions to
// benchRatios. Each run times creating, filling and paging its list inside a fresh shell, and
// leaves teardown outside the timed part. Both call settle after the fill and after every page, so
// drawing counts as well as queued requests. startServer sets the process id that stopServer later
// uses.
constexpr int ROWS = 100000;
constexpr int VISIBLE = 15;

pid_t server = -1;

// Xvfb on a free display; its name, or "" when it did not start in 30 s.
std::string startServer()
{
    int fds[2];
    if (pipe(fds) != 0) return "";
    server = fork();
    if (server == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               (char*)nullptr);
        // _exit skips the parent's atexit handlers and buffered output, which the fork copied.
        _exit(127);
    }
    // While the parent held this write end, a server that died early would never show up as end of
    // file, and the poll would run its full time.
    close(fds[1]);
    std::string got;
    pollfd p{fds[0], POLLIN, 0};
    char buf[32];
    ssize_t n;
    // The number may arrive in pieces; the newline marks it complete, so "99\n" becomes ":99".
    while (got.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0 && (n = read(fds[0], buf, sizeof buf)) > 0)
        got.append(buf, (size_t)n);
    close(fds[0]);
    return got.find('\n') == std::string::npos ? "" : ":" + got.substr(0, got.find('\n'));
}

void stopServer()
{
    // Also covers a failed fork: kill with -1 would signal every process this user may signal.
    if (server <= 0) return;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

void settle(MotifApplication* app)
{
    // False keeps the events already received, so that the loop below can dispatch them.
    XSync(app->display, False);
    while (XtAppPending(app->appContext)) XtAppProcessEvent(app->appContext, XtIMAll);
}

Widget newShell(MotifApplication* app)
{
    Widget s = XtVaAppCreateShell("bench", "Bench", topLevelShellWidgetClass, app->display, XmNwidth, 320, XmNheight,
                                  320, XmNallowShellResize, False, nullptr);
    return s;
}

struct Rows {
    MotifDrawingContext* dc;
    // d is the Rows given to setDrawFunction. The cell is filled first because XDrawString paints
    // only the glyphs and would leave old text showing.
    static void draw(void* d, void*, Range* cell, int index)
    {
        MotifDrawingContext* dc = static_cast<Rows*>(d)->dc;
        char text[32];
        int n = snprintf(text, sizeof text, "row %d", index);
        XSetForeground(dc->display, dc->gc, dc->application->getPixelForIndex(0));
        XFillRectangle(dc->display, dc->drawable, dc->gc, cell->x1, cell->y1, cell->width, cell->height);
        XSetForeground(dc->display, dc->gc, dc->application->getPixelForIndex(1));
        if (dc->font) XSetFont(dc->display, dc->gc, dc->font->fid);
        // y is the baseline: a cell at y1 40 with height 20 gets its text at 56.
        XDrawString(dc->display, dc->drawable, dc->gc, cell->x1 + 4, cell->y1 + cell->height - 4, text, n);
    }
};

double runXmList(MotifApplication* app)
{
    Widget shell = newShell(app);
    double t = benchSeconds([&] {
        Arg args[2];
        XtSetArg(args[0], XmNvisibleItemCount, VISIBLE);
        XtSetArg(args[1], XmNscrollBarDisplayPolicy, XmSTATIC);
        Widget list = XmCreateScrolledList(shell, (char*)"xmlist", args, 2);
        XtManageChild(list);
        XtRealizeWidget(shell);
        XmString* items = (XmString*)malloc(ROWS * sizeof(XmString));
        for (int i = 0; i < ROWS; ++i) {
            char text[32];
            snprintf(text, sizeof text, "row %d", i);
            items[i] = XmStringCreateLocalized(text);
        }
        XmListAddItemsUnselected(list, items, ROWS, 0);
        // The list keeps its own copies, so these are freed here.
        for (int i = 0; i < ROWS; ++i) XmStringFree(items[i]);
        free(items);
        settle(app);
        // XmList positions start at 1: tops run 1, 16, 31 up to 99991.
        for (int top = 1; top <= ROWS; top += VISIBLE) {
            XmListSetPos(list, top);
            settle(app);
        }
    });
    XtDestroyWidget(shell);
    settle(app);
    return t;
}

double runCellList(MotifApplication* app)
{
    Widget shell = newShell(app);
    MotifComponent parent;
    parent.setWidget(shell);
    MotifCellList* list = nullptr;
    double t = benchSeconds([&] {
        list = new MotifCellList(&parent, "cells", app, 300, 0);
        Rows rows{list->drawingContext};
        list->setDrawFunction(Rows::draw, &rows);
        XtRealizeWidget(shell);
        list->startAdding();
        for (intptr_t i = 0; i < ROWS; ++i) list->addCellEntry((void*)i, nullptr, (int)i);
        list->endAdding();
        settle(app);
        Widget bar = list->verticalScrollbar->_widget;
        // A page of 0 would keep the loop below from advancing.
        int page = list->visibleRows > 0 ? list->visibleRows : 1;
        // Tops start at 0 here and stop while a full page remains: with 15 rows the last is 99975.
        for (int top = 0; top <= ROWS - page; top += page) {
            // True makes the scrollbar call its callbacks, as a user's scroll would.
            XmScrollBarSetValues(bar, top, page, 1, page, True);
            settle(app);
        }
    });
    delete list;
    parent.setWidget(nullptr);
    XtDestroyWidget(shell);
    settle(app);
    return t;
}

}  // namespace

int main()
{
    std::string name = startServer();
    if (name.empty()) {
        fprintf(stderr, "celllist_bench: Xvfb did not start\n");
        // Called by hand, since the exit handler is not registered yet.
        stopServer();
        return 1;
    }
    atexit(stopServer);
    setenv("LC_ALL", "C", 1);
    static char arg0[] = "celllist_bench", arg1[] = "-display";
    std::string display = name;
    char* argv[] = {arg0, arg1, display.data(), nullptr};
    int argc = 3;
    auto* app = new MotifApplication(&argc, argv, "celllist_bench");
    benchRatios("100,000 rows: batch add, page scroll", {{"XmList", [&] { return runXmList(app); }},
                                                          {"MotifCellList", [&] { return runCellList(app); }}},
                3);
    return 0;
}

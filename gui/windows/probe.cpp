// Writes the widget tree to the probe file: name, class, window, place,
// size, managed, sensitive, viewable and text, for test drivers.
#include <X11/IntrinsicP.h>   // the widget records: children and pop-ups
#include "gui/windows/probe.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The pause between two looks at the tree. A change shows in the file at the earliest at the next
// tick, so a driver has to poll for it.
constexpr unsigned long PROBE_MS = 150;
std::string probeFile;
// The last dump written. It starts empty, so the first dump that holds a widget is written.
std::string lastDump;

std::string textOf(Widget w)
{
    std::string out;
    std::string cls = XtClass(w)->core_class.class_name;
    if (cls == "XmTextField" || cls == "XmText") {
        char* v = nullptr;
        XmTextPosition top = 0;
        // For a text widget XmNvalue yields a copy that the caller owns, hence the XtFree. The
        // class name is tested first because labels have no such resource.
        XtVaGetValues(w, XmNvalue, &v, nullptr);
        if (v) {
            out = v;
            XtFree(v);
        }
        if (cls == "XmText") {
            // A text area: the line at its top, then its beginning.
            XtVaGetValues(w, XmNtopCharacter, &top, nullptr);
            int line = 1;
            for (XmTextPosition i = 0; i < top && size_t(i) < out.size(); i++) line += out[size_t(i)] == '\n';
            out = "top=" + std::to_string(line) + " " + out;
        }
    } else {
        // Labels and buttons: other widgets leave the text null.
        XmString s = nullptr;
        // Yields a copy too, freed below with XmStringFree. The null set beforehand is what tells
        // a widget without a label.
        XtVaGetValues(w, XmNlabelString, &s, nullptr);
        if (s) {
            char* t = static_cast<char*>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
            if (t) {
                out = t;
                XtFree(t);
            }
            XmStringFree(s);
        }
    }
    // The cut comes after the "top=" mark is put in front, so the mark counts towards the 200
    // bytes.
    if (out.size() > 200) out.resize(200);
    // A line end in the text would break the rule of one widget a line.
    for (char& c : out)
        if (c == '\n' || c == '\t') c = ' ';
    return out;
}

// Appends one line for w, then goes down into its pop-ups and children with depth one greater. The
// depth at the start of a line is what lets a reader rebuild the tree.
void dump(Widget w, int depth, std::string& out)
{
    // Xt destroys in two phases, so a widget can still be in the tree while it is already marked
    // as going.
    if (!w || w->core.being_destroyed) return;
    // Gadgets are objects without a window of their own.
    bool widget = XtIsWidget(w);
    Display* d = XtDisplayOfObject(w);
    int x = 0, y = 0;
    bool viewable = false;
    // Before a widget is realised it has no window to ask about: its place stays 0 0 and viewable
    // stays 0.
    if (widget && XtWindow(w)) {
        Window child;
        XTranslateCoordinates(d, XtWindow(w), DefaultRootWindow(d), 0, 0, &x, &y, &child);
        XWindowAttributes wa;
        viewable = XGetWindowAttributes(d, XtWindow(w), &wa) && wa.map_state == IsViewable;
    } else if (!widget && XtParent(w) && XtWindow(XtParent(w))) {
        Window child;
        // A gadget's place is relative to its parent, so it is translated from the parent's
        // window. Its window, sensitive and viewable fields are always 0 in the dump.
        XTranslateCoordinates(d, XtWindow(XtParent(w)), DefaultRootWindow(d), w->core.x, w->core.y, &x, &y, &child);
    }
    // Names are one word in the dump.
    std::string name = XtName(w)[0] ? XtName(w) : "-";
    for (char& c : name)
        if (c == ' ') c = '_';
    char line[512];
    std::snprintf(line, sizeof line, "%d %s %s 0x%lx %d %d %d %d %d %d %d |", depth, name.c_str(),
                  XtClass(w)->core_class.class_name, (unsigned long)(widget ? XtWindow(w) : 0), x, y, int(w->core.width),
                  int(w->core.height), XtIsManaged(w) ? 1 : 0, widget && XtIsSensitive(w) ? 1 : 0, viewable ? 1 : 0);
    out += line;
    out += textOf(w);
    out += "\n";
    if (!widget) return;
    // Dialog shells and menus hang in the pop-up list and not among the children, so without this
    // loop they would be lacking.
    for (Cardinal i = 0; i < w->core.num_popups; i++) dump(w->core.popup_list[i], depth + 1, out);
    if (XtIsComposite(w)) {
        auto* c = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < c->composite.num_children; i++) dump(c->composite.children[i], depth + 1, out);
    }
}

void tick(XtPointer data, XtIntervalId*)
{
    auto* app = static_cast<MotifApplication*>(data);
    std::string out;
    dump(app->toplevelWidget, 0, out);
    if (out != lastDump) {
        // Written beside the probe file and renamed over it, so a driver that opens the file by
        // name does not find it half written.
        std::string tmp = probeFile + ".new";
        if (FILE* f = std::fopen(tmp.c_str(), "we")) {
            std::fwrite(out.data(), 1, out.size(), f);
            std::fclose(f);
            std::rename(tmp.c_str(), probeFile.c_str());
            // Set only once the file could be opened, so after a failed open the next tick tries
            // again.
            lastDump = out;
        }
    }
    // An Xt timeout fires once, so each tick sets the next. This goes on as long as events are
    // processed, and app must live as long.
    XtAppAddTimeOut(app->appContext, PROBE_MS, tick, app);
}

}   // namespace

// Without ZQV_PROBE, or with an empty value, no timer is set. The top-level widget is read at each
// tick, so it need not exist yet when this is called.
void zqvStartProbe(MotifApplication* app)
{
    const char* file = std::getenv("ZQV_PROBE");
    if (!app || !file || !file[0]) return;
    probeFile = file;
    XtAppAddTimeOut(app->appContext, PROBE_MS, tick, app);
}

// The probe reader and the xdotool driver.
#include "tests/gui/windows/zqvdrive.h"
#include "tests/support/testsupport.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

// Reads the program's probe file into widget records and acts on the program through xdotool
// commands or a client message. Each query parses the file afresh, so the driver keeps nothing
// between calls but the display name and the probe path. The waits poll through waitFor, which
// hands a new record list to a predicate. A record from find or a wait is a copy that goes on to
// click or closeWindow, and does not follow the widget when it moves.
std::vector<ProbeWidget> ZqvDriver::widgets() const
{
    std::vector<ProbeWidget> out;
    std::istringstream in(zqtReadFile(probe_));
    std::string line;
    while (std::getline(in, line)) {
        size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        // The eleven fields before the first bar are split at blanks; the text after it may hold
        // blanks and further bars. "2 ok XmPushButton 0x1c 10 20 80 30 1 1 1|a|b" gives the text
        // "a|b".
        std::istringstream f(line.substr(0, bar));
        ProbeWidget w;
        std::string win;
        int m = 0, s = 0, v = 0;
        if (!(f >> w.depth >> w.name >> w.cls >> win >> w.x >> w.y >> w.width >> w.height >> m >> s >> v)) continue;
        w.window = std::strtoul(win.c_str(), nullptr, 16);
        w.managed = m, w.sensitive = s, w.viewable = v;
        w.text = line.substr(bar + 1);
        out.push_back(w);
    }
    return out;
}

bool ZqvDriver::find(const std::string& name, ProbeWidget* out, const std::string& cls) const
{
    for (const ProbeWidget& w : widgets()) {
        if (w.name != name || !w.viewable || (!cls.empty() && w.cls != cls)) continue;
        if (out) *out = w;
        return true;
    }
    return false;
}

bool ZqvDriver::waitFor(const std::function<bool(const std::vector<ProbeWidget>&)>& pred, int seconds) const
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The predicate is tested at least once, even with 0 seconds.
    do {
        if (pred(widgets())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool ZqvDriver::waitWidget(const std::string& name, ProbeWidget* out, int seconds, const std::string& cls) const
{
    // The list passed in is ignored: find reads the probe again and fills out from that reading.
    return waitFor([&](const std::vector<ProbeWidget>&) { return find(name, out, cls); }, seconds);
}

bool ZqvDriver::waitText(const std::string& part, ProbeWidget* out, int seconds) const
{
    return waitFor(
        [&](const std::vector<ProbeWidget>& all) {
            for (const ProbeWidget& w : all)
                if (w.viewable && w.text.find(part) != std::string::npos) {
                    if (out) *out = w;
                    return true;
                }
            return false;
        },
        seconds);
}

bool ZqvDriver::gone(const std::string& name, int seconds) const
{
    // A widget still in the probe but no longer viewable counts as gone.
    return waitFor([&](const std::vector<ProbeWidget>&) { return !find(name, nullptr); }, seconds);
}

int ZqvDriver::xdotool(const std::string& args) const
{
    std::string cmd = "DISPLAY=" + display_ + " timeout 20 xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

// Aims at the middle: x 100 and width 41 give 120.
bool ZqvDriver::click(const ProbeWidget& w) const
{
    // A pause after the move: Motif takes the pointer's entry first.
    return xdotool("mousemove --sync " + std::to_string(w.x + w.width / 2) + " " +
                   std::to_string(w.y + w.height / 2) + " sleep 0.2 click 1 sleep 0.2") == 0;
}

bool ZqvDriver::type(const std::string& text) const
{
    // "type" takes every word after it as text: the pause comes here.
    bool ok = xdotool("type --delay 30 '" + text + "'") == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return ok;
}

bool ZqvDriver::key(const std::string& keys) const
{
    return xdotool("key --delay 30 " + keys + " sleep 0.2") == 0;
}

bool ZqvDriver::shellOf(const std::string& name, ProbeWidget* out) const
{
    // Motif names a dialog's shell after its child with "_popup" added, so "open" is looked up as
    // "open_popup". Unlike in find, out must not be null.
    for (const ProbeWidget& w : widgets())
        if (w.name == name + "_popup" && w.cls == "XmDialogShell" && w.viewable) {
            *out = w;
            return true;
        }
    return false;
}

bool ZqvDriver::closeWindow(const ProbeWidget& shell) const
{
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return false;
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = shell.window;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // Without an event mask the event goes to the client that created the window. The result tells
    // only that the event could be sent, not that the window closed.
    Status ok = XSendEvent(d, shell.window, False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
    return ok != 0;
}

std::string ZqvDriver::dump() const
{
    return zqtReadFile(probe_);
}

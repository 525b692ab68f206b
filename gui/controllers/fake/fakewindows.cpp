// The fakes' call record and answer script, and the fake windows.
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/winseam.h"
#include "gui/controllers/help.h"
#include "runtime/retcodes.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>

namespace {

// Records the calls made to the fake windows and answers them from queues that a test fills. A
// call goes through fakeRecord, which adds it to the shared call list, writes it to the log file
// if one is set, and takes the next answer queued under that operation's name. Answers come from
// fakeAnswer or, once per program, from an environment variable. The dialogs, hubs, trace window
// and help object below are thin layers over fakeRecord, so answers must be queued before the call
// they are meant for.
struct Scripted {
    int         answer;
    std::string text;
    bool        hasText;
};

// Grows until fakeReset. fakeCalls hands out this very vector, so references to its elements do
// not survive a further recorded call, while fakeCallsOf returns copies that do.
std::vector<FakeCall>                       calls;
std::map<std::string, std::deque<Scripted>> script;

}   // namespace

std::vector<FakeCall>& fakeCalls() { return calls; }

void fakeReset()
{
    // Answers from ZQ_FAKE_SCRIPT that were already loaded are dropped too and are not read again,
    // since loadScript runs its body only once.
    calls.clear();
    script.clear();
}

void fakeAnswer(const char* op, int answer, const char* text)
{
    // Answers for one op are used in the order queued. A null text and an empty one differ: only
    // the empty one replaces the caller's text in fakeRecord.
    script[op].push_back({answer, text ? text : "", text != nullptr});
}

namespace {

// ZQ_FAKE_SCRIPT: answers for a program run by a test, "op=answer[:text]"
// separated by commas, queued once at the first call.
void loadScript()
{
    static bool loaded = false;
    if (loaded) return;
    // Set before the variable is read, so a missing or empty script also counts as loaded.
    loaded = true;
    const char* env = std::getenv("ZQ_FAKE_SCRIPT");
    std::string all = env ? env : "";
    size_t p = 0;
    while (p < all.size()) {
        size_t end = all.find(',', p);
        // The last item has no comma after it and runs to the end of the text.
        if (end == std::string::npos) end = all.size();
        std::string item = all.substr(p, end - p);
        // The first colon ends the answer, so the text may hold further colons but no comma. In
        // "DoLoginDialog=0:abc" eq is 13 and colon 15, which gives one character of answer, "0",
        // and the text "abc".
        size_t eq = item.find('='), colon = item.find(':');
        // An item without "=" is passed over, as is the empty one between two commas.
        if (eq != std::string::npos) {
            std::string answer = item.substr(eq + 1, colon == std::string::npos ? std::string::npos : colon - eq - 1);
            std::string op = item.substr(0, eq);
            if (colon == std::string::npos) fakeAnswer(op.c_str(), std::atoi(answer.c_str()));
            else fakeAnswer(op.c_str(), std::atoi(answer.c_str()), item.substr(colon + 1).c_str());
        }
        p = end + 1;
    }
}

}   // namespace

int fakeRecord(const char* op, int type, unsigned msg, const std::string& text, int dflt,
               std::string* scripted)
{
    // Must come before the lookup below, or the first call would miss its answer from the
    // environment. Answers queued by fakeAnswer before this point stay ahead of the loaded ones.
    loadScript();
    calls.push_back({op, type, msg, text});
    // A program run by a test writes its calls where the test reads them.
    if (const char* log = std::getenv("ZQ_FAKE_LOG")) {
        // Opened for appending and closed again for each call, so a line is in the file as soon as
        // the call returns. A file that cannot be opened is passed over without changing the
        // answer.
        if (FILE* f = std::fopen(log, "ae")) {
            std::fprintf(f, "%s %d %u %s\n", op, type, msg, text.c_str());
            std::fclose(f);
        }
    }
    auto it = script.find(op);
    // A queue that has run out stays in the map, so it is treated like an op that was never
    // scripted.
    if (it == script.end() || it->second.empty()) return dflt;
    // Copied first, because pop_front destroys the element.
    Scripted s = it->second.front();
    it->second.pop_front();
    // Without a scripted text the caller's string keeps what it held.
    if (scripted && s.hasText) *scripted = s.text;
    return s.answer;
}

std::vector<FakeCall> fakeCallsOf(const char* op)
{
    std::vector<FakeCall> out;
    for (const FakeCall& c : calls)
        if (c.op == op) out.push_back(c);
    return out;
}

namespace {

class FakeHub : public DHubView {
public:
    explicit FakeHub(const char* name) : name(name) {}
    void ciShowWindow() override { fakeRecord((name + ".show").c_str(), 0, 0, "", 0); }
    void ciHideWindow() override { fakeRecord((name + ".hide").c_str(), 0, 0, "", 0); }
    void ciSetController(DcgBaseController*) override {}
    std::string name;
};

class FakeTraceWindow : public DTraceWindow {
public:
    void ciSetController(DcgBaseController*) override {}
    void ciInitializeConsole() override { fakeRecord("trace.init", 0, 0, "", 0); }
    void ciOutputString(const char* text) override { fakeRecord("trace.output", 0, 0, text, 0); }
};

// Copies a scripted text into a dialog's buffer of size characters.
void fill(char* buffer, int size, const std::string& text)
{
    // Writes at most size characters and then the ending null, so the buffer needs size + 1 bytes;
    // longer texts are cut.
    if (buffer && size > 0) std::snprintf(buffer, size + 1, "%s", text.c_str());
}

// The toolkit destroys real windows with the application; the fakes live
// as long as the program.
template <class W> W* keep(W* window)
{
    // One list for each type W. The hubs name DHubView explicitly so that both kinds share a list
    // of the base type; deletion goes through W, which therefore needs a virtual destructor.
    static std::vector<std::unique_ptr<W>> windows;
    windows.emplace_back(window);
    return window;
}

}   // namespace

DHubView* DHubNormalView::ciCreateHubNormalView(DZqvApplication*)
{
    fakeRecord("hub.create", 0, 0, "hub", 0);
    return keep<DHubView>(new FakeHub("hub"));
}

DHubView* DHubSmallView::ciCreateHubSmallView(DZqvApplication*)
{
    fakeRecord("hub.create", 0, 0, "smallhub", 0);
    return keep<DHubView>(new FakeHub("smallhub"));
}

DTraceWindow* DTraceWindow::ciCreateTraceWindow(DZqvApplication*)
{
    // A scripted non-zero answer: the window cannot be made.
    if (fakeRecord("trace.create", 0, 0, "", 0) != 0) return nullptr;
    return keep<DTraceWindow>(new FakeTraceWindow);
}

int DoLoginDialog(loginLogin* login)
{
    std::string text;
    int rc = fakeRecord("DoLoginDialog", 0, 0, login->node ? login->node : "", 0, &text);
    // Filled only on answer 0. With no scripted text the string is still empty, so an unscripted
    // login succeeds with an empty password; the dialogs below work the same way.
    if (rc == 0) fill(login->password, login->passwordSize, text);
    return rc;
}

int DoPasswordExpDialog(loginNewPassword* p)
{
    std::string text;
    int rc = fakeRecord("DoPasswordExpDialog", 0, 0, p->node ? p->node : "", 0, &text);
    if (rc == 0) fill(p->fresh, p->size, text);
    return rc;
}

int DoPassword(loginPassword* p)
{
    std::string text;
    int rc = fakeRecord("DoPassword", 0, 0, p->node ? p->node : "", 0, &text);
    if (rc == 0) fill(p->password, p->size, text);
    return rc;
}

int DoNewPassword(loginNewPassword* p)
{
    std::string text;
    int rc = fakeRecord("DoNewPassword", 0, 0, p->node ? p->node : "", 0, &text);
    if (rc == 0) fill(p->fresh, p->size, text);
    return rc;
}

int DoOpenRegDialog(loginRegister* r)
{
    std::string text;
    int rc = fakeRecord("DoOpenRegDialog", 0, 0, r->node ? r->node : "", 0, &text);
    if (rc == 0) fill(r->password, r->size, text);
    return rc;
}

int DoConnectionInfo(const loginConnInfo* info)
{
    return fakeRecord("DoConnectionInfo", 0, 0, info && info->server ? info->server : "", 0);
}

namespace {

// The help object of builds without a display: it records what it is asked.
class FakeHelp : public DcgHelp {
public:
    FakeHelp(const char* volume, const char* second) : DcgHelp(volume, second) {}
    void cgQuitHelp() override { fakeRecord("help.quit", 0, 0, "", 0); }
    void cgDisplayGettingStarted() override { fakeRecord("help.gettingStarted", 0, 0, "", 0); }
    void cgReInitialize() override
    {
        // The base class runs first, so the record shows helpPath as it stands after the
        // reinitialization.
        DcgHelp::cgReInitialize();
        fakeRecord("help.reinit", 0, 0, helpPath, 0);
    }
};

}   // namespace

DcgHelp* DNoCdeHelp::ciCreateHelp(const char* volume, const char* secondName)
{
    fakeRecord("help.create", 0, 0, volume ? volume : "", 0);
    // Not passed to keep, so nothing here deletes the object.
    return new FakeHelp(volume, secondName);
}

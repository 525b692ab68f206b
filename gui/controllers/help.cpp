// The help object's paths.
#include "gui/controllers/help.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr const char* HELP_DEFAULT_DIR = "/usr/oryx";
}

DcgHelp::DcgHelp(const char* v, const char* s)
{
    // Passing the name through "%s" keeps a percent sign in it as plain text.
    std::snprintf(volume, sizeof volume, "%s", v ? v : "");
    std::snprintf(second, sizeof second, "%s", s ? s : "");
    cgUpdateVolumePath();
}

void DcgHelp::cgUpdateVolumePath()
{
    std::string dir;
    optionObject* obj = optGetThreadOptionObjectP();
    clientOptions* rec = obj ? optGetOptionP(obj) : nullptr;
    if (rec) {
        dir = rec->zq_dir;   // an empty one leaves the paths relative
    } else {
        // The environment is read only when there is no options record. A variable that is set but
        // empty also leaves the paths relative.
        const char* env = std::getenv("ZQV_DIR");
        dir = env ? env : HELP_DEFAULT_DIR;
    }
    // An empty directory gets no slash, as that would turn a relative path into one from the root.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::snprintf(helpPath, sizeof helpPath, "%s%s", dir.c_str(), volume);
    std::snprintf(secondPath, sizeof secondPath, "%s%s", dir.c_str(), second);
}

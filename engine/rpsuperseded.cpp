// The versions' order decides between objects of different kinds at one
// name: what a later backup found there wins.
#include "engine/rpsuperseded.h"
#include "engine/restbatch.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Whether a is a newer version than b.
bool newer(const RestoreEntry* a, const RestoreEntry* b)
{
    if (a->active != b->active) return a->active > b->active;
    return dateCmp(&a->insDate, &b->insDate) > 0;
}

bool isDir(const RestoreEntry* e) { return attrKind(e->attrib.objType) == ATTR_KIND_DIR; }

}   // namespace

int rpDropSuperseded(RestoreObj* obj, RestoreSpec* spec)
{
    try {
        std::unordered_map<std::string, RestoreEntry*> files, dirs;
        std::vector<std::string> names(obj->count);
        for (uint32_t i = 0; i < obj->count; ++i) {
            RestoreEntry* e = obj->list[i];
            if (e->done) continue;
            names[i] = rpDestFullName(e);
            auto& map = isDir(e) ? dirs : files;
            auto [it, fresh] = map.emplace(names[i], e);
            if (!fresh && newer(e, it->second)) it->second = e;
        }
        if (files.empty()) return RC_OK;
        std::unordered_set<std::string> reported;
        for (uint32_t i = 0; i < obj->count; ++i) {
            RestoreEntry* e = obj->list[i];
            if (e->done || names[i].empty()) continue;
            const std::string& n = names[i];
            // The same name as a file and as a folder: the newer one stays.
            if (isDir(e)) {
                auto f = files.find(n);
                if (f != files.end() && newer(f->second, e)) e->done = 1;
                else if (f != files.end() && newer(e, f->second)) f->second->done = 1;
                if (e->done) continue;
            }
            // A file above: the older of the two kinds goes.
            for (size_t cut = n.rfind('/'); cut != std::string::npos && cut > 0; cut = n.rfind('/', cut - 1)) {
                auto f = files.find(n.substr(0, cut));
                if (f == files.end() || f->second->done) continue;
                if (newer(e, f->second)) {
                    f->second->done = 1;   // a folder came later at its name
                    continue;
                }
                if (!newer(f->second, e)) continue;   // no order between them: both are tried
                e->done = 1;
                if (reported.insert(f->first).second) {
                    TRNLSLOG(TR_GENERAL, MSG_NOT_DIRECTORY_OBJECTS_BELOW, f->first.c_str());
                    SetupCallback(obj, spec, e);
                    int reply = rmCall(obj, RM_CB_FAILED, RC_NOT_A_DIRECTORY, zqUint64_t{0, 0}, 0, 0);
                    if (reply == RC_USER_ABORT) return reply;
                }
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        return RC_NO_MEMORY;
    }
    return RC_OK;
}

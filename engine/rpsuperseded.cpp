// The versions' order decides between objects of different kinds at one
// name: what a later backup found there wins.
#include "engine/rpsuperseded.h"
#include "engine/restbatch.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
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

uint32_t hashOf(std::string_view name) { return uint32_t(std::hash<std::string_view>{}(name)); }

// The hashes of the names at which the list has folders: every folder
// entry's and every folder's above a listed object. Only a file at one of
// them can meet an object of another kind, so most files are passed over
// without a place in any table. Entries of one folder follow each other
// mostly: a run of one parent adds its folders once.
class FolderNames {
public:
    explicit FolderNames(const RestoreObj* obj)
    {
        std::string lastParent;
        for (uint32_t i = 0; i < obj->count; ++i) {
            const RestoreEntry* e = obj->list[i];
            if (e->done) continue;
            const std::string n = rpDestFullName(e);
            if (isDir(e)) add(n);
            const size_t cut = n.rfind('/');
            if (cut == std::string::npos || cut == 0) continue;
            const std::string_view parent(n.data(), cut);
            if (parent == lastParent) continue;
            lastParent = parent;
            for (size_t at = cut; at != std::string::npos && at > 0; at = n.rfind('/', at - 1))
                add(std::string_view(n.data(), at));
        }
        std::sort(hashes_.begin(), hashes_.end());
        hashes_.erase(std::unique(hashes_.begin(), hashes_.end()), hashes_.end());
    }
    // Whether name may be one of them (hashes may meet: the caller compares names).
    bool mayHave(std::string_view name) const
    {
        return std::binary_search(hashes_.begin(), hashes_.end(), std::hash<std::string_view>{}(name));
    }

private:
    void add(std::string_view name) { hashes_.push_back(std::hash<std::string_view>{}(name)); }
    std::vector<size_t> hashes_;
};

// The newest file of every local name a folder may have, found by the hash
// of the name: the names themselves are made again when hashes meet, so
// the table holds a hash and a list index per such file.
class Files {
public:
    explicit Files(RestoreObj* obj) : list_(obj->list)
    {
        const FolderNames folders(obj);
        for (uint32_t i = 0; i < obj->count; ++i) {
            RestoreEntry* e = obj->list[i];
            if (e->done || isDir(e)) continue;
            const std::string n = rpDestFullName(e);
            if (!n.empty() && folders.mayHave(n)) byHash_.push_back({hashOf(n), i});
        }
        std::sort(byHash_.begin(), byHash_.end(), [](const Item& a, const Item& b) { return a.hash < b.hash; });
        keepNewest();
    }
    bool empty() const { return byHash_.empty(); }
    // The newest file named name, or null.
    RestoreEntry* find(std::string_view name) const
    {
        const uint32_t h = hashOf(name);
        auto it = std::lower_bound(byHash_.begin(), byHash_.end(), h,
                                   [](const Item& a, uint32_t v) { return a.hash < v; });
        for (; it != byHash_.end() && it->hash == h; ++it)
            if (rpDestFullName(list_[it->index]) == name) return list_[it->index];
        return nullptr;
    }

private:
    struct Item {
        uint32_t hash;
        uint32_t index;   // in the list
    };
    // Of the files of one name only the newest stays.
    void keepNewest()
    {
        size_t w = 0;
        for (size_t a = 0; a < byHash_.size();) {
            size_t b = a + 1;
            while (b < byHash_.size() && byHash_[b].hash == byHash_[a].hash) ++b;
            if (b - a == 1) {
                byHash_[w++] = byHash_[a];
            } else {
                std::vector<std::pair<std::string, uint32_t>> run;
                for (size_t i = a; i < b; ++i) {
                    const uint32_t at = byHash_[i].index;
                    std::string n = rpDestFullName(list_[at]);
                    auto same = std::find_if(run.begin(), run.end(), [&](const auto& r) { return r.first == n; });
                    if (same == run.end()) run.emplace_back(std::move(n), at);
                    else if (newer(list_[at], list_[same->second])) same->second = at;
                }
                const uint32_t h = byHash_[a].hash;
                for (const auto& r : run) byHash_[w++] = {h, r.second};
            }
            a = b;
        }
        byHash_.resize(w);
    }
    RestoreEntry** list_;
    std::vector<Item> byHash_;
};

}   // namespace

int rpDropSuperseded(RestoreObj* obj, RestoreSpec* spec)
{
    try {
        const Files files(obj);
        if (files.empty()) return RC_OK;
        std::unordered_set<std::string> reported;
        for (uint32_t i = 0; i < obj->count; ++i) {
            RestoreEntry* e = obj->list[i];
            if (e->done) continue;
            const std::string n = rpDestFullName(e);
            if (n.empty()) continue;
            // The same name as a file and as a folder: the newer one stays.
            if (isDir(e)) {
                RestoreEntry* f = files.find(n);
                if (f && newer(f, e)) e->done = 1;
                else if (f && newer(e, f)) f->done = 1;
                if (e->done) continue;
            }
            // A file above: the older of the two kinds goes.
            for (size_t cut = n.rfind('/'); cut != std::string::npos && cut > 0; cut = n.rfind('/', cut - 1)) {
                const std::string_view above(n.data(), cut);
                RestoreEntry* f = files.find(above);
                if (!f || f->done) continue;
                if (newer(e, f)) {
                    f->done = 1;   // a folder came later at its name
                    continue;
                }
                if (!newer(f, e)) continue;   // no order between them: both are tried
                e->done = 1;
                if (reported.emplace(above).second) {
                    TRNLSLOG(TR_GENERAL, MSG_NOT_DIRECTORY_OBJECTS_BELOW, std::string(above).c_str());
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

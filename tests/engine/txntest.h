// Shared by the transaction list tests: a signed-on session to a loopback
// server of the test's own configuration, the classes the items bind to,
// local files in a temporary tree, a status callback that records what it
// is told and answers as the test asks, and the client's verbs and the
// server's store read back from the journal and the dump.
#pragma once
#include "engine/txnlist.h"
#include "fileaccess/fioattrlocal.h"
#include "session/mcbind.h"
#include "session/policy.h"
#include "tests/engine/enginetest.h"

#include <functional>
#include <map>
#include <sstream>
#include <vector>

// The classes of the scenario's policy set (numbers as the server knows them),
// and MC_TWO of the extra lines below, whose backup copies go to another pool.
inline const char* kTxnPolicyExtra = R"(
[class STANDARD MC_TWO]
number = 3
description = other pool
[backup STANDARD MC_TWO]
name = STANDARD
number = 31
destination = OTHERPOOL
)";

struct TxnClasses {
    pmBackCG    defBack{};
    pmArchCG    defArch{};
    pmMgmtClass def{};
    pmBackCG    twoBack{};
    pmMgmtClass two{};
    pmArchCG    archOnly{};
    pmMgmtClass arch{};
    TxnClasses()
    {
        defBack = pmBackCG{const_cast<char*>("STANDARD"), 11, 0, 0, 0, 0, 5, TL_SER_SHARED_STATIC, 1,
                           const_cast<char*>("BACKUPPOOL"), nullptr};
        defArch = pmArchCG{const_cast<char*>("STANDARD"), 12, 0, 7, TL_SER_SHARED_STATIC, 1,
                           const_cast<char*>("ARCHIVEPOOL"), nullptr};
        def = pmMgmtClass{&defBack, &defArch, 1, const_cast<char*>("MC_DEF"), nullptr, 1, 0, 0, nullptr, nullptr};
        twoBack = defBack;
        twoBack.number = 31;
        twoBack.destination = const_cast<char*>("OTHERPOOL");
        two = pmMgmtClass{&twoBack, nullptr, 3, const_cast<char*>("MC_TWO"), nullptr, 1, 0, 0, nullptr, nullptr};
        archOnly = pmArchCG{const_cast<char*>("LONG"), 21, 0, 9, TL_SER_SHARED_STATIC, 1,
                            const_cast<char*>("TAPEPOOL"), nullptr};
        arch = pmMgmtClass{nullptr, &archOnly, 2, const_cast<char*>("MC_ARCH"), nullptr, 1, 0, 0, nullptr, nullptr};
    }
};

// Binds a record to a class for backup (archive: its archive copy group).
inline void txnBind(Attrib* a, pmMgmtClass* c, bool archive = false)
{
    a->mcP = c;
    a->mcNum = c ? c->number : 0;
    a->cgNum = !c ? 0 : archive ? (c->archCG ? c->archCG->number : 0) : (c->backCG ? c->backCG->number : 0);
    a->flags = uint8_t((a->flags & ~BIND_STATE_MASK) | (c ? BIND_INCLUDED : BIND_EXCLUDED));
}

// One call of the status callback.
struct TxnEvent {
    int         code;
    int         kind;
    std::string name;   // the item's file name
    int         rc;     // the item's return code, or the error record's
};

struct TxnRecorder {
    std::vector<TxnEvent> events;
    std::map<int, int> replies;                  // code -> answer (RC_CONTINUE otherwise)
    std::function<void(int code, void* record)> hook;
    static int callback(int code, void* record, void* data)
    {
        auto* r = static_cast<TxnRecorder*>(data);
        TxnEvent e{code, 0, "", 0};
        if (code == TL_STATUS_ERROR) e.rc = static_cast<tlErrorRecord*>(record)->rc;
        else if (code >= TL_STATUS_SENDING && code <= TL_STATUS_MEDIA_WAIT && code != TL_STATUS_THROUGHPUT &&
                 code != TL_STATUS_EXAMINING) {
            auto* item = static_cast<TxnBlock*>(record);
            e.kind = item->kind;
            e.name = item->spec && item->spec->ll ? item->spec->ll : "";
            e.rc = item->rc;
        } else if (code == TL_STATUS_EXAMINING) {
            auto* x = static_cast<tlExamRecord*>(record);
            e.name = x->spec && x->spec->ll ? x->spec->ll : "";
        }
        r->events.push_back(e);
        if (r->hook) r->hook(code, record);
        auto it = r->replies.find(code);
        return it == r->replies.end() ? RC_CONTINUE : it->second;
    }
    // The names reported with code, in order.
    std::vector<std::string> names(int code) const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.code == code) out.push_back(e.name);
        return out;
    }
    std::vector<int> rcs(int code) const
    {
        std::vector<int> out;
        for (const auto& e : events)
            if (e.code == code) out.push_back(e.rc);
        return out;
    }
};

struct TxnServer : Scenario {
    Sess_o* s = nullptr;
    uint32_t fsID = 0;
    TempDir tree;
    TxnClasses mc;
    TxnRecorder rec;
    TxnList* list = nullptr;

    // Starts the server with extra [server] lines and sections, signs on
    // and registers /home.
    void bring(const std::string& serverLines = "", const std::string& more = "")
    {
        Scenario::SetUp();
        start(scenarioConfig(serverLines, std::string(kTxnPolicyExtra) + more));
        s = alphaSession();
        ASSERT_EQ(Logon(s), 0);
        registerHome(s, &fsID);
    }
    void SetUp() override {}
    void TearDown() override
    {
        tlDeleteTransaction(list);
        list = nullptr;
        if (s) Scenario::TearDown();
    }
    // A list of the type with the limits given.
    TxnList* newList(uint16_t itemLimit, uint32_t byteLimit = 2097152, int sparse = 0, uint8_t noWait = 1)
    {
        list = tlNewTransaction(s, TxnRecorder::callback, sparse, &rec);
        EXPECT_NE(list, nullptr);
        EXPECT_NE(tlInitialzeEx(list, byteLimit, itemLimit, noWait), nullptr);
        return list;
    }

    // A local file (directories made as needed) and its specification.
    struct Local {
        fileSpec_t* spec = nullptr;
        Attrib      attr{};
        ~Local() { fmDeleteFileSpec(spec); }
    };
    std::unique_ptr<Local> file(const std::string& hl, const std::string& ll, size_t bytes, pmMgmtClass* c,
                                bool archive = false)
    {
        std::string dir = tree.path() + hl;
        std::string cmd = "mkdir -p '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        if (!ll.empty()) zqtWriteFile(dir + ll, std::string(bytes, 'x'));
        auto l = std::make_unique<Local>();
        l->spec = fmNewFileSpec(tree.path().c_str(), hl.c_str(), ll.c_str());
        fmSetfsID(l->spec, fsID);
        l->spec->dirDelimiter = '/';
        EXPECT_EQ(fioGetAttrib(l->spec, &l->attr, 0), 0);
        txnBind(&l->attr, c, archive);
        return l;
    }

    // The verbs the client sent, by name, in order (every session).
    std::vector<std::string> clientVerbs() const
    {
        std::vector<std::string> out;
        std::istringstream in(server.journal());
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string who, dir, code, name;
            f >> who >> dir >> code >> name;
            if (dir == "IN") out.push_back(name);
        }
        return out;
    }
    // The number of objects of each transaction that carried any (inserts,
    // deletions, rebinds), in order.
    std::vector<int> txnSizes() const
    {
        std::vector<int> out;
        int n = -1;
        for (const auto& v : clientVerbs()) {
            if (v == "BeginTxn" || v == "BeginTxnEnhanced") n = 0;
            else if (n >= 0 && (v == "BackIns" || v == "ArchIns" || v == "BackDel" || v == "ArchDel" ||
                                v == "BackRebind" || v == "BackUpd"))
                ++n;
            else if (v == "EndTxn" && n >= 0) {
                if (n > 0) out.push_back(n);
                n = -1;
            }
        }
        return out;
    }
    // The OBJECT lines of the server's dump.
    std::vector<std::string> dump() const
    {
        std::vector<std::string> out;
        std::string text;
        server.dump(&text);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("OBJECT ", 0) == 0) out.push_back(line + "\n");
        return out;
    }
    // Dump lines of backup objects named name, active ("state 1") or all.
    size_t stored(const std::string& name, bool activeOnly = true) const
    {
        size_t n = 0;
        for (const auto& l : dump())
            if (l.find(" name \"" + name + "\" ") != std::string::npos &&
                (!activeOnly || l.find(" state 1 ") != std::string::npos))
                ++n;
        return n;
    }
};

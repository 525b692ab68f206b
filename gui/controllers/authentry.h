// One access rule as the access-rules window edits it, and the list of the
// node's rules: read from the server, checked against the server's objects,
// and written back as definitions and withdrawals.
#pragma once
#include "filespace/corrstab.h"
#include "session/session.h"
#include "runtime/zqtypes.h"

#include <cstdint>
#include <string>
#include <vector>

enum : int { AUTH_BACKUP = 0, AUTH_ARCHIVE = 1 };
// The rule types on the wire.
constexpr uint8_t AUTH_WIRE_BACKUP  = 11;
constexpr uint8_t AUTH_WIRE_ARCHIVE = 10;

class DcgAuthorisationAccessEntry {
public:
    DcgAuthorisationAccessEntry() = default;
    ~DcgAuthorisationAccessEntry();
    DcgAuthorisationAccessEntry(const DcgAuthorisationAccessEntry&) = delete;
    DcgAuthorisationAccessEntry& operator=(const DcgAuthorisationAccessEntry&) = delete;

    // Each frees the old text and keeps a copy (null leaves it null); the
    // user, path and file name take "*" for an empty text.
    void cgSetNode(const char* text) { set(&node, text, false); }
    void cgSetUser(const char* text) { set(&user, text, true); }
    void cgSetPath(const char* text) { set(&path, text, true); }
    void cgSetFileName(const char* text) { set(&fileName, text, true); }
    void cgSetDrive(const char* text) { set(&drive, text, false); }
    void cgSetLabel(const char* text) { set(&label, text, false); }

    int      type = AUTH_BACKUP;
    uint32_t ruleId = 0;       // the server's, 0 for a rule made here
    int      onServer = 0;     // 1 once the server holds the rule
    char*    node = nullptr;
    char*    user = nullptr;
    char*    path = nullptr;
    char*    fileName = nullptr;
    char*    drive = nullptr;  // never set on this platform
    char*    label = nullptr;  // never set on this platform

private:
    static void set(char** field, const char* text, bool emptyIsAny);
};

// Null equals only null; otherwise the texts compare.
bool stringEqual(const char* a, const char* b);

class DcgAuthorisationAccess {
public:
    explicit DcgAuthorisationAccess(Sess_o* session);
    ~DcgAuthorisationAccess();
    DcgAuthorisationAccess(const DcgAuthorisationAccess&) = delete;
    DcgAuthorisationAccess& operator=(const DcgAuthorisationAccess&) = delete;

    // 0, or the code of the session check or of the query; a query that
    // breaks off gives its code too, with the rules read so far listed.
    int  cgReadEntries();
    // Defines every rule the server does not hold yet, then withdraws the
    // deleted ones. 0 when all are done; otherwise each failure was shown,
    // and what is not done stays in the list for the next write.
    int  cgWriteEntries();
    int  cgDeleteList();

    // Takes the entry: 1 added, 0 refused (a duplicate or, with check, a
    // rule the server's objects do not bear out; the entry is deleted).
    int  cgAddEntry(DcgAuthorisationAccessEntry* entry, zqBool_t check);
    // 1 replaced; 0 refused (the entry is deleted) or a bad index (the
    // entry stays the caller's).
    int  cgChangeEntry(int index, DcgAuthorisationAccessEntry* entry);
    int  cgDeleteEntry(int index);
    DcgAuthorisationAccessEntry* cgGetEntry(int index) const;
    int  cgGetEntryCount() const { return int(rules.size()); }
    int  cgGetDeletedCount() const { return int(deleted.size()); }
    int  cgAddToDeleted(DcgAuthorisationAccessEntry* entry);

    int  CheckEntry(DcgAuthorisationAccessEntry* entry);
    static std::string MakeFileString(const DcgAuthorisationAccessEntry* entry);

private:
    // Moves a rule out of the list: to the deleted ones when the server
    // holds it, else away.
    void retire(DcgAuthorisationAccessEntry* entry);

    std::vector<DcgAuthorisationAccessEntry*> deleted;
    std::vector<DcgAuthorisationAccessEntry*> rules;
    Sess_o*       session;
    corrSTable_t* table = nullptr;
};

// The text that stands for every user of a node: it holds a blank, so that
// no user name is ever taken for it.
const char* cgAnyUserText();

// The filter engine: criteria on the files of a file-system tree (owner,
// group, dates, name, size, type, insertion date), used to hide the files
// that do not match (filtering) or to mark those that do (finding).
#pragma once
#include "gui/controllers/treetypes.h"
#include "runtime/zqtypes.h"

#include <cstdint>

// Declares the criteria of the filter and the two classes that hold them. DFilterExtension keeps
// owner, group and the modification and access dates; DcgFilterEngine adds name, size, type and
// insertion date and the calls that work on a tree. Date tests of both classes meet in the virtual
// MatchesDate, which the engine supplies. Setters only store values, and the private NodeMatches
// combines them for one node. The tree is held by plain pointer, so it must outlive the engine.
class DcgBaseTree;
class DcgFileSystemTree;
struct DcgBaseNode;

// Both markers are negative, which keeps them apart from ids typed as digits, as those are limited
// to 0 up to 2147483647.
constexpr int FLT_ANY_ID     = -1;   // owner or group: any
constexpr int FLT_NO_ID      = -2;   // a name neither known nor numeric: nothing
// Counts the ending null, so a mask holds at most 255 characters.
constexpr int FLT_MASK_LEN   = 256;
constexpr int FLT_ID_TEXT_LEN = 64;
// Room for two parts of 1024 characters, plus two more.
constexpr int FLT_PATH_LEN   = 1024 + 1024 + 2;   // file space and path

// Name modes; size modes; type codes; date modes.
enum : uint8_t { FLT_NAME_ANY = 1, FLT_NAME_PATTERN, FLT_NAME_STARTS, FLT_NAME_ENDS, FLT_NAME_CONTAINS, FLT_NAME_EQUALS };
// Modes start at 1, so 0 is no valid mode and fails the tests that switch on it. The values are
// also the codes in the criteria tables.
enum : uint8_t { FLT_SIZE_AT_LEAST = 1, FLT_SIZE_EXACTLY, FLT_SIZE_AT_MOST };
enum : uint16_t { FLT_TYPE_ALL = 1, FLT_TYPE_NOT_SPECIAL, FLT_TYPE_SPECIAL };
enum : uint8_t { FLT_DATE_ANY = 1, FLT_DATE_BEFORE, FLT_DATE_AFTER, FLT_DATE_ON, FLT_DATE_BETWEEN };

// A date criterion: the range and how a date is compared with it.
struct cgDateCriterion_t {
    nfDate  from, to;
    uint8_t mode = FLT_DATE_ANY;
    // Copies both dates, so the caller's may go afterwards. Neither pointer may be null, even with
    // FLT_DATE_ANY, whereas get skips null pointers. The order of the dates is not checked, since
    // the "between" test sorts them itself.
    void set(const nfDate* f, const nfDate* t, uint8_t m) { from = *f, to = *t, mode = m; }
    void get(nfDate* f, nfDate* t, uint8_t* m) const
    {
        if (f) *f = from;
        if (t) *t = to;
        if (m) *m = mode;
    }
};

// One entry of a criteria table: the message of the menu entry and its code.
struct cgCriterion_t {
    int msg;
    int code;
};
// Table kinds of cgGetCriteria.
enum : int { FLT_TABLE_NAME, FLT_TABLE_SIZE, FLT_TABLE_TYPE, FLT_TABLE_DATE, FLT_TABLE_AMPM };

// Progress of a walk: the directory examined, files examined and matched;
// false stops the walk.
typedef bool (*cgFilterProgress_t)(const char* path, unsigned examined, unsigned matched, void* data);

class DFilterExtension {
public:
    DFilterExtension(DcgBaseTree* tree, cliFuncState_t op);
    virtual ~DFilterExtension() = default;

    // MatchExtension calls this through the virtual table, so a derived class must override it:
    // the base version asserts.
    virtual int MatchesDate(const nfDate* date, const nfDate* from, const nfDate* to, uint8_t mode);

    void cgSetModDates(const nfDate* from, const nfDate* to, uint8_t mode) { mod_.set(from, to, mode); }
    void cgGetModDates(nfDate* from, nfDate* to, uint8_t* mode) const { mod_.get(from, to, mode); }
    void cgSetAccDates(const nfDate* from, const nfDate* to, uint8_t mode) { acc_.set(from, to, mode); }
    void cgGetAccDates(nfDate* from, nfDate* to, uint8_t* mode) const { acc_.get(from, to, mode); }
    void cgSetSpecUser(const char* name);
    void cgSetSpecGroup(const char* name);
    const char* cgGetSpecUser() const { return ownerText_; }
    const char* cgGetSpecGroup() const { return groupText_; }
    // Covers the criteria of this class only; the engine's cgIsFullyWildcarded adds its own to the
    // answer.
    int  ExtIsFullyWildcarded() const;

protected:
    // The owner criterion alone.
    bool MatchImplicit(const DcgBaseNode* node) const;
    // Not const, because it calls MatchesDate, which is not const either.
    bool MatchExtension(const DcgBaseNode* node);

    uint32_t       realUid_;
    DcgBaseTree*   baseTree_;
    cliFuncState_t extOp_;
    // Has no initializer here because its default depends on the operation and the user; the
    // constructor sets it.
    int            owner_;
    int            group_ = FLT_ANY_ID;
    cgDateCriterion_t mod_, acc_;
    // The text as the caller gave it, cut to 63 characters. It stays empty when the constructor
    // itself puts a user id in owner_, so an empty text does not prove that owner_ is FLT_ANY_ID.
    char           ownerText_[FLT_ID_TEXT_LEN] = {};
    char           groupText_[FLT_ID_TEXT_LEN] = {};
};

class DcgFilterEngine : public DFilterExtension {
public:
    explicit DcgFilterEngine(DcgFileSystemTree* tree);
    ~DcgFilterEngine() override = default;

    int MatchesDate(const nfDate* date, const nfDate* from, const nfDate* to, uint8_t mode) override;

    // The table is static data: callers must not free it, and count may be null.
    static const cgCriterion_t* cgGetCriteria(int kind, int* count);

    void        cgSetFileMask(const char* mask, uint8_t mode);
    // Points into the engine, so the text changes with the next cgSetFileMask.
    const char* cgGetFileMask(uint8_t* mode) const;
    void        cgSetSpecSize(zqUint64_t kb, uint8_t mode);
    zqUint64_t  cgGetSpecSize(uint8_t* mode) const;
    void        cgSetSpecType(uint16_t type) { type_ = type; }
    uint16_t    cgGetSpecType() const { return type_; }
    void        cgSetInsDates(const nfDate* from, const nfDate* to, uint8_t mode) { ins_.set(from, to, mode); }
    void        cgGetInsDates(nfDate* from, nfDate* to, uint8_t* mode) const { ins_.get(from, to, mode); }

    void               cgSetStartNode(cgLink_t link) { start_ = link; }
    cgLink_t           cgGetStartNode() const { return start_; }
    DcgFileSystemTree* cgGetBaseTree() const { return tree_; }
    char*              cgGetStartDir(char* buffer, int emptyForTop);
    void               cgActivityCallback(cgFilterProgress_t fn, void* data);

    int  cgIsFullyWildcarded() const;
    int  cgNodeIsFiltered(cgLink_t link);
    int  cgDoFilter(cgLink_t link);
    int  cgDoSearch();
    int  cgReset();
    void ChangeSelState(cgLink_t link);
    static bool CaseStrStr(const char* text, const char* part);

    unsigned cgGetExaminedCount() const { return examined_; }
    unsigned cgGetMatchedCount() const { return matched_; }

private:
    bool NodeMatches(const DcgBaseNode* node, int ownerOnly);
    bool NameMatches(const char* name) const;
    int  TraverseTree(cgLink_t node, int ownerOnly, bool siblings = false);
    void Mark(cgLink_t pet, bool match, int ownerOnly);
    bool isBelow(cgLink_t link, cgLink_t top);
    // True as soon as either flag is false, so a filter counts as in force if the tree or the
    // criteria still restrict something.
    bool filterInForce() const { return !treeWildcarded_ || !criteriaWildcarded_; }
    void ChangeSelStateInSubTree(cgLink_t link, cgLink_t stop);
    void walkPath(cgLink_t node);

    cliFuncState_t     op_;
    // The mask used for comparing; it is "*" in mode FLT_NAME_ANY, whatever was entered.
    char               mask_[FLT_MASK_LEN] = "*";
    char               enteredMask_[FLT_MASK_LEN] = {};
    uint8_t            nameMode_ = FLT_NAME_ANY;
    // In units of 1024 bytes, compared with file sizes rounded down to the same unit.
    uint64_t           sizeKb_ = 0;
    uint8_t            sizeMode_ = FLT_SIZE_AT_LEAST;
    uint16_t           type_ = FLT_TYPE_ALL;
    cgDateCriterion_t  ins_;
    // The same tree as baseTree_, kept under its derived type so that no cast is needed.
    DcgFileSystemTree* tree_;
    cgLink_t           start_ = nullptr;
    cgLink_t           prevRoot_ = nullptr;
    bool               find_ = false;
    // Lets NameMatches skip the comparison. It must agree with mask_ and nameMode_, which is why
    // cgSetFileMask sets all three together.
    bool               matchAll_ = true;
    bool               treeWildcarded_ = true;
    // While this is true NodeMatches applies the owner rule alone. The setters do not touch it, so
    // a newly set criterion counts only once this flag has been brought up to date.
    bool               criteriaWildcarded_ = true;
    cgFilterProgress_t progress_ = nullptr;
    // Handed to the callback unchanged and never freed by cgActivityCallback; it is null whenever
    // no callback is set.
    void*              progressData_ = nullptr;
    char               path_[FLT_PATH_LEN] = {};
    unsigned           examined_ = 0, matched_ = 0;
    bool               goOn_ = true;
};

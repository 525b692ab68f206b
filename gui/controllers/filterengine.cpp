// The name, size, type and insertion-date criteria of the filter engine,
// their tables, and the test of one file.
#include "gui/controllers/filterengine.h"
#include "gui/controllers/fstree.h"
#include "runtime/dates.h"
#include "runtime/int64.h"
#include "runtime/wildpat.h"

#include <cstdio>
#include <cstring>

namespace {
// Holds the criteria set on a file tree and decides whether one node meets them. The setters store
// name, size and insertion date in the form the tests need, and cgGetCriteria hands out the tables
// that pair a message number with a mode code. NodeMatches puts the tests together: the owner rule
// alone in some cases, otherwise the base class's criteria first, then type, size, insertion date
// and name. A node must pass all the tests that apply. The table codes equal the FLT_ mode values,
// so the two must change together.
const cgCriterion_t kName[] = {{15694, 1}, {15695, 2}, {15696, 3}, {15697, 4}, {15698, 5}, {15699, 6}};
const cgCriterion_t kSize[] = {{15700, 1}, {15701, 2}, {15702, 3}};
const cgCriterion_t kType[] = {{15705, 1}, {15706, 2}, {15707, 3}};
const cgCriterion_t kDate[] = {{15723, 1}, {15724, 2}, {15725, 3}, {15726, 4}, {15727, 5}};
const cgCriterion_t kAmPm[] = {{15735, 1}, {15736, 2}};
}

DcgFilterEngine::DcgFilterEngine(DcgFileSystemTree* tree)
    : DFilterExtension(tree, tree->cgGetOperationType()), op_(tree->cgGetOperationType()), tree_(tree)
{
    dateLocal(&ins_.from);
    // The mode stays FLT_DATE_ANY, so these dates are only starting values and restrict nothing
    // yet.
    ins_.to = ins_.from;
}

const cgCriterion_t* DcgFilterEngine::cgGetCriteria(int kind, int* count)
{
    const cgCriterion_t* t = nullptr;
    int n = 0;
    switch (kind) {
    case FLT_TABLE_NAME: t = kName, n = 6; break;
    case FLT_TABLE_SIZE: t = kSize, n = 3; break;
    case FLT_TABLE_TYPE: t = kType, n = 3; break;
    case FLT_TABLE_DATE: t = kDate, n = 5; break;
    case FLT_TABLE_AMPM: t = kAmPm, n = 2; break;
    default: break;
    }
    // An unknown kind gives null with a count of 0, so a loop over the count does nothing.
    if (count) *count = n;
    return t;
}

void DcgFilterEngine::cgSetFileMask(const char* mask, uint8_t mode)
{
    nameMode_ = mode;
    // The text as entered is kept apart from mask_, so cgGetFileMask returns it even when the mode
    // is FLT_NAME_ANY. Texts over 255 characters are cut.
    snprintf(enteredMask_, sizeof enteredMask_, "%s", mask ? mask : "");
    if (mode == FLT_NAME_ANY) {
        strcpy(mask_, "*");
        matchAll_ = true;
    } else {
        strcpy(mask_, enteredMask_);
        // An empty mask matches all names in any mode. A pattern "*" leaves matchAll_ false and
        // goes through the matcher.
        matchAll_ = enteredMask_[0] == '\0';
    }
}

const char* DcgFilterEngine::cgGetFileMask(uint8_t* mode) const
{
    if (mode) *mode = nameMode_;
    return enteredMask_;
}

void DcgFilterEngine::cgSetSpecSize(zqUint64_t kb, uint8_t mode)
{
    sizeKb_ = pkTo64(kb);
    sizeMode_ = mode;
}

zqUint64_t DcgFilterEngine::cgGetSpecSize(uint8_t* mode) const
{
    if (mode) *mode = sizeMode_;
    return pkFrom64(sizeKb_);
}

void DcgFilterEngine::cgActivityCallback(cgFilterProgress_t fn, void* data)
{
    progress_ = fn;
    progressData_ = fn ? data : nullptr;
}

int DcgFilterEngine::cgIsFullyWildcarded() const
{
    // "At least 0" is the only size setting that excludes nothing; "at most 0" is a real
    // criterion, so both value and mode are checked.
    return matchAll_ && sizeKb_ == 0 && sizeMode_ == FLT_SIZE_AT_LEAST && ins_.mode == FLT_DATE_ANY &&
           type_ == FLT_TYPE_ALL && ExtIsFullyWildcarded();
}

bool DcgFilterEngine::CaseStrStr(const char* text, const char* part) { return strstr(text, part) != nullptr; }

int DcgFilterEngine::MatchesDate(const nfDate* date, const nfDate* from, const nfDate* to, uint8_t mode)
{
    switch (mode) {
    case FLT_DATE_ANY: return 1;
    case FLT_DATE_BEFORE: return dateCmp(date, from) < 0;
    case FLT_DATE_AFTER: return dateCmp(date, from) > 0;
    // Compares the bytes up to and including the day, so the time of day does not count.
    case FLT_DATE_ON: return memcmp(date->b, from->b, NFD_DAY + 1) == 0;
    case FLT_DATE_BETWEEN: {
        // The two ends may come in either order and both are included: from the 20th to the 10th
        // accepts the 10th, the 15th and the 20th.
        const nfDate* lo = dateCmp(from, to) <= 0 ? from : to;
        const nfDate* hi = lo == from ? to : from;
        return dateCmp(date, lo) >= 0 && dateCmp(date, hi) <= 0;
    }
    default: return 0;
    }
}

bool DcgFilterEngine::NameMatches(const char* name) const
{
    // Leading slashes are not part of the compared name: "/a.txt" equals the mask "a.txt".
    if (matchAll_) return true;
    while (*name == '/') name++;
    size_t n = strlen(name), m = strlen(mask_);
    switch (nameMode_) {
    case FLT_NAME_PATTERN: {
        mxCharSet set{};
        unsigned char compiled[4 * FLT_MASK_LEN + 64];
        size_t used = 0;
        // A character set or pattern that cannot be prepared matches no name. The pattern is
        // compiled anew for each name tested.
        if (mxSetSpecialChars(MX_PLATFORM_LOCAL, &set) != 0) return false;
        set.flag = 0;   // "..." has no meaning in a name
        if (mxCompile(mask_, compiled, sizeof compiled, &used, &set) != 0) return false;
        return mxMatch(compiled, name, &set) == 1;
    }
    case FLT_NAME_STARTS: return n && m && m <= n && strncmp(name, mask_, m) == 0;
    // For "report.txt" and ".txt" n is 10 and m is 4, so the comparison starts at offset 6. The
    // test m <= n keeps that offset from going below zero.
    case FLT_NAME_ENDS: return n && m && m <= n && strcmp(name + n - m, mask_) == 0;
    case FLT_NAME_CONTAINS: return CaseStrStr(name, mask_);
    case FLT_NAME_EQUALS: return strcmp(name, mask_) == 0;
    default: return false;
    }
}

bool DcgFilterEngine::NodeMatches(const DcgBaseNode* node, int ownerOnly)
{
    // The owner rule holds even when no other criterion is set, so this path must not simply
    // return true.
    if (ownerOnly || criteriaWildcarded_) return MatchImplicit(node);
    if (!MatchExtension(node)) return false;
    const DcgFsNode* f = static_cast<const DcgFsNode*>(node);
    const Attrib* a = f->attr;
    if (type_ != FLT_TYPE_ALL) {
        bool special = a && attrKind(a->objType) == ATTR_KIND_SPECIAL;
        // A node without attributes counts as not special. A type code outside the three known
        // ones matches nothing.
        if (type_ == FLT_TYPE_NOT_SPECIAL ? special : type_ == FLT_TYPE_SPECIAL ? !special : true) return false;
    }
    if (sizeKb_ != 0 || sizeMode_ != FLT_SIZE_AT_LEAST) {
        if (!a) return false;
        // Division drops the remainder: 1535 bytes count as 1 KB, and "at most 1" accepts up to
        // 2047 bytes.
        uint64_t kb = pkTo64(a->size) / 1024;
        bool ok = sizeMode_ == FLT_SIZE_AT_LEAST ? kb >= sizeKb_
                : sizeMode_ == FLT_SIZE_EXACTLY  ? kb == sizeKb_
                : sizeMode_ == FLT_SIZE_AT_MOST  ? kb <= sizeKb_
                                                 : false;
        if (!ok) return false;
    }
    // For other operations the insertion date is ignored here, although cgIsFullyWildcarded still
    // counts its mode.
    if ((op_ == FUNC_RESTORE || op_ == FUNC_RETRIEVE) && ins_.mode != FLT_DATE_ANY) {
        if (!f->sattr || !MatchesDate(&f->sattr->insDate, &ins_.from, &ins_.to, ins_.mode)) return false;
    }
    return NameMatches(node->name);
}

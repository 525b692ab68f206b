// The walks of the filter engine: filtering a subtree, finding, resetting
// the criteria and repairing selection states after a filter is removed.
#include "gui/controllers/filterengine.h"
#include "gui/controllers/fstree.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_path.h"
#include "runtime/dates.h"
#include "runtime/yieldhook.h"

#include <cassert>
#include <cstdio>
#include <cstring>

// Runs the filter engine's criteria over the tree, either to hide files or to mark found ones.
// cgDoFilter and cgDoSearch set the member flags find_ and goOn_ and then hand over to
// TraverseTree, which tests the files of each directory it reaches and passes each verdict to
// Mark. start_ is the top of the filtered subtree, and isBelow measures other nodes against it.
// treeWildcarded_ remembers whether the last filter pass hid nothing by criteria, so that lifting
// a filter can be told from having none. Lifting one ends in ChangeSelStateInSubTree, which brings
// directory selection states back in line with their files.
char* DcgFilterEngine::cgGetStartDir(char* buffer, int emptyForTop)
{
    buffer[0] = '\0';
    if (!start_) return buffer;
    int type = tree_->cgGetNodeType(start_);
    // Group, machine and similar nodes have no path, so their name stands in for one. The buffer
    // must hold FLT_PATH_LEN bytes.
    if (type != NODE_VOLUME && type != NODE_DIRECTORY && type != NODE_FILE) {
        if (emptyForTop != 1) snprintf(buffer, FLT_PATH_LEN, "%s", tree_->cgGetNodeName(start_));
        return buffer;
    }
    char fs[FST_FS_MAX + 1], path[FST_PATH_MAX + 1];
    if (tree_->cgGetFilespacePath(start_, 0, fs, path, nullptr, nullptr) != RC_OK) return buffer;
    // A file space "/" is left out of the text, since "/" and "/home" would join to "//home". With
    // no directory below it, "/" itself is shown.
    if (strcmp(fs, "/") == 0) snprintf(buffer, FLT_PATH_LEN, "%s", path[0] ? path : "/");
    else snprintf(buffer, FLT_PATH_LEN, "%s%s", fs, path);
    return buffer;
}

// Climbs the parent chain from link. A node counts as below itself, so the start node passes the
// test too.
bool DcgFilterEngine::isBelow(cgLink_t link, cgLink_t top)
{
    for (cgLink_t l = link; l; l = tree_->cgGetParent(l))
        if (l == top) return true;
    return false;
}

int DcgFilterEngine::cgNodeIsFiltered(cgLink_t link)
{
    return start_ && isBelow(link, start_) && filterInForce();
}

// In find mode only the match mark changes. When filtering, a file that fails the criteria also
// loses its selection, so that no hidden file stays selected; an ownerOnly pass leaves the
// selection alone.
void DcgFilterEngine::Mark(cgLink_t pet, bool match, int ownerOnly)
{
    if (find_) {
        tree_->cgSetMatch(pet, match);
        return;
    }
    tree_->cgSetVisibility(pet, match);
    if (!match && !ownerOnly) tree_->cgSetSelectionState(pet, SEL_NONE, 0);
}

void DcgFilterEngine::walkPath(cgLink_t node)
{
    char fs[FST_FS_MAX + 1], path[FST_PATH_MAX + 1];
    // Cleared first, so a path that cannot be built leaves an empty text and not the one of the
    // previous directory.
    path_[0] = '\0';
    if (tree_->cgGetFilespacePath(node, 0, fs, path, nullptr, nullptr) != RC_OK) return;
    if (strcmp(fs, "/") == 0) snprintf(path_, sizeof path_, "%s", path);
    else snprintf(path_, sizeof path_, "%s%s", fs, path);
}

// Walks node (and its following siblings when asked); 0 when
// something matched, 104 when nothing did, or the code of a failed load.
int DcgFilterEngine::TraverseTree(cgLink_t node, int ownerOnly, bool siblings)
{
    int result = RC_FILE_NOT_FOUND;
    for (cgLink_t n = node; n && goOn_; n = tree_->cgGetSibling(n)) {
        if (find_) {
            // A search has to look into directories nobody has opened yet, so each is read before
            // its files are tested.
            int rc = tree_->cgLoadNode(n, 1, 0);
            if (rc != RC_OK) return rc;
        }
        bool here = false;
        for (cgLink_t p = tree_->cgGetPet(n); p; p = tree_->cgGetSibling(p)) {
            DcgBaseNode* pn = tree_->cgGetDataItem(p);
            bool match = pn && NodeMatches(pn, ownerOnly);
            if (match) {
                matched_++;
                here = true;
            }
            Mark(p, match, ownerOnly);
            // Every tenth file reports progress or, without a progress function, yields. Files 10,
            // 20 and 30 do so; directories are not counted.
            if (++examined_ % 10 == 0) {
                if (progress_) {
                    walkPath(n);
                    // The text is shortened in place to 50, which is why walkPath builds it anew
                    // for each report.
                    strCompressPathName(path_, 50);
                    goOn_ = progress_(path_, examined_, matched_, progressData_);
                    // With goOn_ false, the loops of the callers up the recursion end as well.
                    // Matches found so far still count as success.
                    if (!goOn_) return here ? RC_OK : result;
                } else {
                    zqYield(0);
                }
            }
        }
        if (cgLink_t c = tree_->cgGetChild(n)) {
            int rc = TraverseTree(c, 0, true);
            // "Nothing matched" in a subtree is no failure, so the walk goes on to the next
            // sibling; other codes end it.
            if (rc != RC_OK && rc != RC_FILE_NOT_FOUND) return rc;
            if (rc == RC_OK) here = true;
        }
        // A directory is marked when it or anything below it holds a match, which leaves a marked
        // trail from the start node down to the file.
        if (find_) tree_->cgSetMatch(n, here);
        if (here) result = RC_OK;
        if (!siblings) break;
    }
    return result;
}

// Applies the criteria to link, or to the start node when link is null. The first node ever passed
// in becomes the start node. A walk without any match still returns RC_OK.
int DcgFilterEngine::cgDoFilter(cgLink_t link)
{
    if (!start_) start_ = link;
    if (!link) link = start_;
    assert(link != nullptr && "nodeP != NULL");
    if (!link) return RC_INTERNAL_ERROR;
    find_ = false;
    goOn_ = true;

    bool criteriaNow = cgIsFullyWildcarded();
    // Outside the filtered subtree, or when there was no filter before and there is none now, the
    // criteria have nothing to change and the ownerOnly pass is enough.
    if (!isBelow(link, start_) || (treeWildcarded_ && criteriaNow)) {
        int rc = TraverseTree(link, 1);
        return rc == RC_FILE_NOT_FOUND ? RC_OK : rc;
    }
    if (prevRoot_ && !isBelow(prevRoot_, start_)) {
        // The old filter root left the filtered subtree: show its files again.
        criteriaWildcarded_ = true;
        cgLink_t old = prevRoot_;
        TraverseTree(old, 0);
        prevRoot_ = nullptr;
    }
    bool wasWildcarded = treeWildcarded_;
    // Set again from the real criteria, because the pass over the old root may have forced it to
    // true.
    criteriaWildcarded_ = criteriaNow;
    if (!treeWildcarded_ || !criteriaWildcarded_) {
        treeWildcarded_ = criteriaWildcarded_;
        prevRoot_ = link;
        int rc = TraverseTree(link, 0);
        if (rc != RC_OK && rc != RC_FILE_NOT_FOUND) return rc;
    }
    // Only the step from filtered to unfiltered needs the repair. wasWildcarded was saved above
    // because treeWildcarded_ has been overwritten by now.
    if (!wasWildcarded && criteriaWildcarded_) ChangeSelStateInSubTree(link, link);
    return RC_OK;
}

// Returns 0 when something matched and RC_FILE_NOT_FOUND when nothing did or no start node is set.
// The counters start from zero for each search.
int DcgFilterEngine::cgDoSearch()
{
    if (!start_) return RC_FILE_NOT_FOUND;
    find_ = true;
    examined_ = matched_ = 0;
    goOn_ = true;
    walkPath(start_);
    criteriaWildcarded_ = cgIsFullyWildcarded();
    int rc = TraverseTree(start_, 0);
    find_ = false;
    return rc;
}

int DcgFilterEngine::cgReset()
{
    enteredMask_[0] = '\0';
    strcpy(mask_, "*");
    nameMode_ = FLT_NAME_ANY;
    matchAll_ = true;
    sizeKb_ = 0;
    sizeMode_ = FLT_SIZE_AT_LEAST;
    type_ = FLT_TYPE_ALL;
    dateLocal(&ins_.from);
    ins_.to = ins_.from;
    ins_.mode = FLT_DATE_ANY;
    criteriaWildcarded_ = true;
    // The tree keeps its filter state, so that the pass below shows the
    // hidden files again and repairs the selection.
    return start_ ? cgDoFilter(start_) : RC_OK;
}

void DcgFilterEngine::ChangeSelState(cgLink_t link) { ChangeSelStateInSubTree(link, link); }

void DcgFilterEngine::ChangeSelStateInSubTree(cgLink_t link, cgLink_t stop)
{
    // Children are repaired before their parent, because the parent's new state is read from
    // theirs. The inner call passes a null stop and so covers all siblings, while the outer one
    // ends after its own node.
    for (cgLink_t n = link; n; n = tree_->cgGetSibling(n)) {
        if (cgLink_t c = tree_->cgGetChild(n)) ChangeSelStateInSubTree(c, nullptr);
        zqSelState_t s = tree_->cgGetSelectionState(n);
        if (tree_->cgIsNodeLoaded(n) && (s == SEL_CHILDREN || s == SEL_FULL) && tree_->cgGetPet(n)) {
            int sel = 0, all = 0;
            for (cgLink_t p = tree_->cgGetPet(n); p; p = tree_->cgGetSibling(p), all++)
                if (tree_->cgGetSelectionState(p) != SEL_NONE) sel++;
            zqSelState_t now = s;
            // With 3 of 5 files selected the directory becomes SEL_PARTIAL. With all 5 it keeps
            // its state, and with none the child directories decide.
            if (sel > 0 && sel < all) {
                now = SEL_PARTIAL;
            } else if (sel == 0) {
                bool child = false;
                for (cgLink_t c = tree_->cgGetChild(n); c && !child; c = tree_->cgGetSibling(c))
                    child = tree_->cgGetSelectionState(c) != SEL_NONE;
                now = child ? SEL_PARTIAL : SEL_NONE;
            }
            if (now != s) {
                tree_->cgSetSelectionState(n, now, 0);
                tree_->cgSetSelectionState(n, now, 1);
            }
        }
        if (n == stop) break;
    }
}

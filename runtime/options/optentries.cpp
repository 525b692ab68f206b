// Freeing the lists and strings that the option record owns.
#include "runtime/options/optentries.h"
#include "runtime/options/optlistindex.h"
#include "runtime/memheap.h"

#include <cstring>

static void freeText(char** p)
{
    if (*p) ZQ_FREE(*p);
    *p = nullptr;
}

void optFreeInclExclEntry(OptInclExcl* e)
{
    if (!e) return;
    ++optListGeneration;   // the duplicate indexes must look again
    freeText(&e->mcName);
    freeText(&e->rawForm);
    if (e->pattern) ZQ_FREE(e->pattern);
    ZQ_FREE(e);
}

void optFreeDirExclEntry(OptDirExcl* e)
{
    if (!e) return;
    freeText(&e->text);
    if (e->pattern) ZQ_FREE(e->pattern);
    ZQ_FREE(e);
}

void optFreeInclExclList(OptInclExcl** head)
{
    while (*head) {
        OptInclExcl* e = *head;
        *head = e->next;
        optFreeInclExclEntry(e);
    }
}

void optFreeDirExclList(OptDirExcl** head)
{
    while (*head) {
        OptDirExcl* e = *head;
        *head = e->next;
        optFreeDirExclEntry(e);
    }
}

void optFreeDomainList(DomainEntry** head)
{
    if (*head) ++optListGeneration;
    while (*head) {
        DomainEntry* e = *head;
        *head = e->next;
        freeText(&e->name);
        ZQ_FREE(e);
    }
}

// The resolved classes (mcP) belong to the session's policy object and the
// S_ commands to the scheduler that sets them; the rest is the record's.
void optFreeOptions(clientOptions* rec)
{
    if (!rec) return;
    optFreeInclExclList(&rec->fileInExList);
    optFreeDirExclList(&rec->dirExList);
    optFreeDirExclList(&rec->fsExList);
    optFreeDomainList(&rec->domainList);
    optFreeDomainList(&rec->fileSpaceList);
    optFreeDomainList(&rec->automountList);
    freeText(&rec->groups);
    freeText(&rec->users);
    freeText(&rec->inclExcl);
    for (char*& t : rec->FSTypes) freeText(&t);
    freeText(&rec->archMC.mcName);
    freeText(&rec->dirMC.mcName);
    freeText(&rec->dirArchMC.mcName);
    rec->archMC.mcP = rec->dirMC.mcP = rec->dirArchMC.mcP = nullptr;
    // The secrets go with the rest: empty is their built-in default.
    explicit_bzero(rec->curVerifier, sizeof rec->curVerifier);
    explicit_bzero(rec->cryptKey, sizeof rec->cryptKey);
    explicit_bzero(rec->cryptVector, sizeof rec->cryptVector);
    explicit_bzero(rec->keyRingPassword, sizeof rec->keyRingPassword);
}

// Attributes of local objects: a record filled from stat or lstat, the
// access check, and attributes applied to restored objects.
#pragma once
#include "filedesc/filespec.h"
#include "filedesc/fioattrib.h"
#include "jur/psfio.h"

#include <sys/stat.h>

struct zqvStatResult;

// Filling a record.
int  fioGetAttrib(fileSpec_t* spec, Attrib* attr, int follow);
// The same for the entry named entry of the open directory dirFd, whose
// full name is fullName: the status is taken relative to the directory
// (by the full name when it goes to the stat helper).
int  fioGetAttribAt(fileSpec_t* spec, int dirFd, const char* entry, const char* fullName, Attrib* attr, int follow);
// The same from the status known already (zqvStatNames).
int  fioGetAttribKnown(fileSpec_t* spec, const char* fullName, const zqvStatResult* known, Attrib* attr, int follow);
void CopyStatToAttrib(Attrib* attr, const struct stat* st, uint16_t objType);
int  fioGetACL_Attrib(fileSpec_t* spec, Attrib* attr);
int  psGetACLAttrib(fileSpec_t* spec, Attrib* attr);

// Access and applying attributes.
int fioCheckFileAccess(fileSpec_t* spec, int how);   // how 2: write
int fioResetAttrib(fileSpec_t* spec);
int FIOChgAttrib(fileSpec_t* spec, const Attrib* attr);
int FIOChgUtime(fileSpec_t* spec, const Attrib* attr);
// Owner (when this user may give it), mode and times, through fd when it is
// open, else by path without following a link; failures are traced only.
void fioApplyAttrib(int fd, const char* path, const Attrib* attr, int keepOwnerMode);
// The same for the object name of the open directory dirFd ("" is dirFd
// itself), pinned without following a link at name; with wantType set
// (S_IFDIR ...) an object of another type is left alone. RC_OK, or the
// code of the first step that failed (traced).
// What fioApplyAttrib sets on a restored file of attr, to be applied
// with psFioApplyAttr.
psFioAttrSet fioRestoredAttrSet(const Attrib* attr);
int fioApplyAttribAt(int dirFd, const char* name, mode_t wantType, const Attrib* attr, int keepOwnerMode);

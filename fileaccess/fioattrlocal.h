// Attributes of local objects: a record filled from stat or lstat, the
// access check, and attributes applied to restored objects.
#pragma once
#include "filedesc/filespec.h"
#include "filedesc/fioattrib.h"

#include <sys/stat.h>

// Filling a record.
int  fioGetAttrib(fileSpec_t* spec, Attrib* attr, int follow);
// The same for the entry named entry of the open directory dirFd, whose
// full name is fullName: the status is taken relative to the directory
// (by the full name when it goes to the stat helper).
int  fioGetAttribAt(fileSpec_t* spec, int dirFd, const char* entry, const char* fullName, Attrib* attr, int follow);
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

// File specification object (least version until the file layer lands):
// making one in its own pool and setting its parts.
#pragma once
#include "fileaccess/fioattrib.h"

#include <cstdint>

fileSpec_t* fmNewFileSpec(const char* fs, const char* hl, const char* ll);
void        fmDeleteFileSpec(fileSpec_t* spec);
int         fmSetfsID(fileSpec_t* spec, uint32_t fsID);
int         fmSetPathName(fileSpec_t* spec, const char* text);
int         fmSetFileName(fileSpec_t* spec, const char* text);

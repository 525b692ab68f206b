// The walk of one incremental begun before the server's lists are asked
// for: the directories it enters first are read while the server answers,
// and each later directory query reads further ahead while it is answered.
// Once a directory's file versions are in, the queries of the next few
// directories it will enter go out, so that the server answers them while
// this one is compared.
#pragma once
#include "engine/backupfill.h"

struct baWalk;

// A walk of spec's operand (spec must outlive it); null without memory,
// when the caller walks with PrivIncrFileSpace instead.
baWalk* baWalkBegin(BackupObj* obj, baSpec* bs, const fileSpec_t* spec);
// A baFillWork: reads the next directory the walk will enter, 1 when it
// read one and there is room for more.
int     baWalkReadAhead(void* walk);
// The walk itself, as PrivIncrFileSpace, taking what was read ahead.
int     baWalkRun(baWalk* walk, fileSpec_t* spec, const nfDate* date);
void    baWalkEnd(baWalk* walk);
// Whether a query of the walk's for a directory's files is on its way.
bool    baWalkQueryOut(const baWalk* walk);
// Reads the answers of every such query now, so that the session is free.
void    baWalkSettle(baWalk* walk);
// The connection those queries went on is lost: each is asked again when
// the walk gets to its directory.
void    baWalkForgetAsked(baWalk* walk);

// This process's own id and effective user id, kept between the calls that
// change them, so that a restore asks the system once and not per file.
#pragma once
#include <sys/types.h>

pid_t psSelfPid();
uid_t psSelfEuid();
// The effective user id was changed (the privilege switches call it; a
// forked child forgets both by itself).
void psSelfEuidChanged();

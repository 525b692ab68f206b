// The yield hook: every deliverable supplies its own SwitchProcess. The
// library calls it with 0 inside long loops; it must return promptly and
// must not re-enter the library (no message, log, trace or session call).
#pragma once

void SwitchProcess(int flag);

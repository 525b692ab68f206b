// Consistency checks of the memory modules: a failed check names the
// expression, the source file and the line, and stops the program.
#pragma once

[[noreturn]] void memAssertFail(const char* expr, const char* file, int line);

#define MEM_ASSERT(e) ((e) ? (void)0 : memAssertFail(#e, __FILE_NAME__, __LINE__))

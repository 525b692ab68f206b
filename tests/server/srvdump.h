// The store of a data directory as stable text, for tests to compare:
// file spaces, objects with their data digests, restartable restores.
#pragma once
#include <cstdio>
#include <string>

namespace zqs {

// Writes the dump to out; false (err set) when the catalogue cannot be read.
bool dumpStore(const std::string& dir, FILE* out, std::string& err);

} // namespace zqs

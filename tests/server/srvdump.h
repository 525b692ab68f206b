// The store of a data directory as stable text, for tests to compare:
// file spaces, objects with their data digests, restartable restores; and
// the data of each object as a file of its own.
#pragma once
#include <cstdio>
#include <string>

namespace zqs {

// Writes the dump to out; false (err set) when the catalogue cannot be read.
bool dumpStore(const std::string& dir, FILE* out, std::string& err);

// Writes the data of each object that has any to toDir/<id> (toDir must
// exist), for tests that compare what the server received; false (err set)
// when the catalogue or a data range cannot be read or a file written.
bool extractData(const std::string& dir, const std::string& toDir, std::string& err);

} // namespace zqs

// The loopback server's catalogue read with the sqlite3 program, apart
// from the client and the server: the rows of a query, one a line, fields
// split by "|", the wire's match-any byte shown as "*" and match-one as "?".
#pragma once
#include "tests/support/childrun.h"

#include <gtest/gtest.h>

#include <string>

inline std::string zqtCatalogRows(const std::string& dataDir, const std::string& sql)
{
    ZqtChild c;
    c.argv = {"sqlite3", "-readonly", dataDir + "/catalog.db", sql};
    c.seconds = 20;
    ZqtChildResult r = zqtRunChild(c);
    EXPECT_EQ(r.status, 0) << r.output << r.error;
    for (char& ch : r.output) ch = ch == '\x18' ? '*' : ch == '\x19' ? '?' : ch;
    return r.output;
}

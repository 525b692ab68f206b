// The query area of a session: the query that runs, and the begin and
// next steps of the file-space and management-class queries.
#pragma once
#include "api/include/zqvapitypes.h"

#include <cstdint>

struct ApiAnchor;
struct ApiSessionState;
struct ApiMCQuery;

struct ApiQueryInfo {
    int         type;         // ZQV_QUERY_*
    bool        askedServer;  // the server answers this query
    bool        finished;     // its end-of-transaction verb was read
    ApiMCQuery* mc;           // the management-class query's own state
};

int  beginQueryFS(ApiAnchor* anchor, const ApiFSQueryDesc* desc);
// The next file space into data's buffer; *size the record's size.
// 0, 121 at the end, or the failure (2001, 2065, 2210, the server's).
int  getNextFS(ApiAnchor* anchor, DataBlk* data, uint32_t* size);
// True when rc means the reply stream was read up to its end.
bool fsReplyEnded(int rc);

int  BeginQueryMC(ApiAnchor* anchor, const void* desc);
int  GetNextMC(ApiAnchor* anchor, DataBlk* data);
void apiFreeMCQuery(ApiMCQuery* mc);

// Frees the query area with all it holds.
void apiFreeQuery(ApiSessionState* state);

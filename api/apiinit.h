// The steps of zqvInit: the node and owner checks, the session's
// preparation and the server's file-space table.
#pragma once

struct ApiAnchor;
struct ApiSessionState;

// 400 for a node name over 64 characters; 2032 or 2033 for an owner or
// node name with PASSWORDACCESS GENERATE; 0. The node name goes into the
// options, upper-cased.
int CheckNodeName(ApiAnchor* anchor, const char* nodeName, const char* ownerName);
int apiSessionPrep(ApiAnchor* anchor, const char* ownerName, const char* applicationType);
// Makes the table when there is none and fetches it (for FROMNODE when set).
int GetMyFSTable(ApiSessionState* state);

// Code pages of the server: texts go to an EBCDIC server through the
// client-to-EBCDIC table and come back through its inverse; the two server
// wildcard bytes are never converted.
#pragma once
#include <cstddef>

constexpr int CS_SERVER_ASCII  = 21;   // texts pass unchanged
constexpr int CS_SERVER_EBCDIC = 22;   // texts pass through the tables

constexpr unsigned char SRV_MATCH_ALL = 0x18;   // the client's "*"
constexpr unsigned char SRV_MATCH_ONE = 0x19;   // the client's "?"

extern const unsigned char asciitoebcdic[256];
extern const unsigned char ebcdictoascii[256];   // the exact inverse

// In place to and from the server's character set.
void Cvt2ServerCS(int serverCS, char* buffer, size_t length);
void Cvt2ClientCS(int serverCS, char* buffer, size_t length);

// Console help of zqvc: the binary help file (zqvc.hlp, big-endian), its
// paged index and the paged display of a topic's text.
#pragma once
#include <cstdio>

// The HELP command (zqvc passes kind 1). 0, or -1 when the file cannot be
// loaded (after its message).
int   Help(int kind);
// Locates, opens and loads the help file of the user's language. 0, or -1
// after a message.
int   InitHelp(int kind);
// Reads and checks the header, link directory and topic table. 1 on
// success; 0 when memory runs out, the file ends early or its tables are
// damaged (a topic number out of range, a cyclic continuation chain, a text
// outside the file); nothing is kept then.
int   retrieve_toc(FILE* file);
// First topic at or after start that the index stops at; 65535 for none.
unsigned get_menu_item(unsigned start);
int   CountButtons();
// Position (from 1) of the first link with the identifier; -1 for none.
int   GetLinkIndex(unsigned linkId);
// The text of the link's topic and its continuation chain in one
// zero-filled block (ZQ_FREE by the caller); null for an unknown link, no
// memory or a short read.
char* GetHelpText(unsigned linkId);
void  DispHelpIndex(int first, int count);
void  DispHelpText(const char* text, int rows);

// For tests: the loaded tables are dropped and the file closed, so that the
// next HELP loads again.
void  clhelpReset();
int   clhelpIndexCount();
int   clhelpTextLines();
int   clhelpIndexEntry(int position);
// Title of the topic at an index position ("" when out of range).
const char* clhelpIndexTitle(int position);

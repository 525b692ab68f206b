// Pointers kept in a session's pool are stored as distances from the pool's
// base, so that a process that maps the pool at another address (the
// trusted agent) can follow them. 0 stands for no pointer.
#pragma once
#include <cstdint>

struct Sess_o;

uint8_t* sessPoolBase(const Sess_o* sess);
intptr_t sessToOffset(const Sess_o* sess, const void* p);
void*    sessFromOffset(const Sess_o* sess, intptr_t offset);

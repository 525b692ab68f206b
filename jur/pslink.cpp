// The text of a symbolic link.
#include "jur/pslink.h"
#include "jur/pssys.h"

#include <unistd.h>

ssize_t psReadLink(const char* path, char* buf, size_t size) { return psSys.readlink(path, buf, size); }

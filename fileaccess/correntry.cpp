// What an object takes from its file space's correlation entry; apart
// from the tables so that reading attributes pulls in nothing more.
#include "fileaccess/corrtab.h"

int ctDriveTypeOf(const fileSpec_t* spec)
{
    return spec && spec->corrEntry ? static_cast<const corrCEntry*>(spec->corrEntry)->driveType : 0;
}

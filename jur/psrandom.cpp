// The random-byte loop over getrandom.
#include "jur/psrandom.h"
#include "jur/pssys.h"

#include <cerrno>
#include <cstdint>
#include <sys/types.h>

// Fills the buffer from getrandom, which may deliver fewer bytes than asked or be interrupted, by
// going on at got until n bytes are there.
int psRandomBytes(void* buf, size_t n)
{
    uint8_t* p = static_cast<uint8_t*>(buf);
    size_t got = 0;
    while (got < n) {
        ssize_t k = psSys.getrandom(p + got, n - got, 0);
        if (k < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        got += size_t(k);
    }
    return 0;
}

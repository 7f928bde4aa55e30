// Random bytes from getrandom(2), looping over short returns and EINTR so
// that any count is filled completely or the call fails as a whole.
#include "engine/random.h"

#include <sys/random.h>

#include <cerrno>

extern "C" ErrorCode RandomBytes(uint32_t count, uint8_t* buffer) {
    uint32_t done = 0;
    while (done < count) {
        ssize_t got = getrandom(buffer + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return kErrRandom;
        }
        done += static_cast<uint32_t>(got);
    }
    return kErrSuccess;
}

extern "C" ErrorCode RandomBytesAlt(uint32_t count, uint8_t* buffer) {
    return RandomBytes(count, buffer);
}

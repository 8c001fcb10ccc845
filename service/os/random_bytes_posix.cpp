/*
 * Fills the span from getrandom, which may return fewer bytes than asked: the loop resumes where
 * the last call stopped, retries an interrupted call and gives false on any other error.
 */
#include <sys/random.h>

#include <cerrno>

#include "os/random_bytes.h"

namespace miravue::player_service {

bool FillWithSystemRandom(std::span<unsigned char> into) {
    size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = getrandom(into.data() + done, into.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace miravue::player_service

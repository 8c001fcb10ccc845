// The libcurl state of the process.

#include "platform/gtk/curl_process_state.h"

#include <array>
#include <cstddef>
#include <mutex>

namespace miravue::platform::curl_backend {

namespace {

// A share handle for cookies, with the locks libcurl asks for when transfers on several
// threads use it.
class CookieStore {
  public:
    // When curl_share_init fails, share_ stays null and no option is set, so CookieShare returns
    // null. The lock callbacks get `this` as their data, which is why copying is deleted.
    CookieStore() : share_(curl_share_init()) {
        if (share_ != nullptr) {
            curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::Lock);
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::Unlock);
            curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        }
    }
    ~CookieStore() {
        if (share_ != nullptr) {
            curl_share_cleanup(share_);
        }
    }
    CookieStore(const CookieStore&) = delete;
    CookieStore& operator=(const CookieStore&) = delete;

    CURLSH* share() const { return share_; }

  private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CookieStore*>(self)->MutexFor(data).lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CookieStore*>(self)->MutexFor(data).unlock();
    }
    // Any lock kind at or past the array's size falls back to mutex 0, so an unexpected kind still
    // locks something rather than indexing past the end.
    std::mutex& MutexFor(curl_lock_data data) {
        const auto index = static_cast<std::size_t>(data);
        return mutexes_[index < mutexes_.size() ? index : 0];
    }

    CURLSH* share_;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

}  // namespace

// call_once runs curl_global_init exactly once, even when first calls race on several threads; its
// result is not checked.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The function-local static is built on first call under C++ thread-safe initialisation and
// cleaned up at process exit.
CURLSH* CookieShare() {
    static CookieStore store;
    return store.share();
}

}  // namespace miravue::platform::curl_backend

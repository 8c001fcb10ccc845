#pragma once
// What every transfer of the process shares on libcurl: the library's one-time set-up and
// the one cookie store.

#include <curl/curl.h>

namespace miravue::platform::curl_backend {

// Sets libcurl up on first use; later calls do nothing.
void InitCurlOnce();

// The one cookie store of the process, as WinINet keeps one: every request that does not
// ask for NO_COOKIES reads and feeds it. In memory only; it ends with the process. Null
// when libcurl could not make one.
CURLSH* CookieShare();

}  // namespace miravue::platform::curl_backend

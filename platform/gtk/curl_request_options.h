#pragma once
// A request's options on a libcurl handle: the caller's header lines, the settings every
// transfer of a send shares, the proxy, the verb and body.

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/gtk/internet_handles.h"

namespace miravue::platform::curl_backend {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Host names reach curl inside a URL, where "@", "/", "?" or "#" would change its meaning
// (a user name, another path); such a name cannot be a host, so the send fails.
bool IsPlainHostName(std::string_view host);

// The caller's header block as curl header lines, into `list`. Without credentials, the
// lines that say who the user is or where they came from are left out. False when curl
// could not take a line.
bool BuildHeaderList(std::string_view block, ListPtr& list, bool withCredentials = true);

// Sets the options that stay the same for every transfer of one send.
bool SetCommonOptions(CURL* easy, const Request& request, curl_slist* headerList,
                      const std::string& agent);

// Sets the proxy for a transfer to an http or (`https`) https URL; tells whether one is
// used. A direct session uses none, whatever the environment says, as WinINet's direct
// access does.
bool SetProxy(CURL* easy, const Session& session, bool https);

// Sets the verb and body of one transfer.
void SetVerbAndBody(CURL* easy, std::string_view verb, std::span<const std::uint8_t> body);

}  // namespace miravue::platform::curl_backend

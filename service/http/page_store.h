#pragma once
// The pages the service has handed out, and what each may ask. A player page is made by the
// program's own /play load; it gets a token that only its own script sends back (in a request
// header, which no media element, stylesheet or playlist fetch carries and no other origin can
// add without a preflight), and each address it may load as media is a capability of its own.
// Everything a page holds goes with it: the least recently used page makes room for a new one.

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/media_resource.h"

namespace miravue::player_service {

// The request header that carries a page's token.
inline constexpr std::string_view kPageTokenHeader = "X-Miravue-Page";
// A user watches one thing at a time; a few windows, and the history page, fit many times.
inline constexpr size_t kMaxPages = 64;
// Capabilities and one-time addresses of one page: a torrent's files and the history's
// entries (at most 200) fit; dedupe keeps a polling page within it.
inline constexpr size_t kMaxGrantsPerPage = 1024;
// Addresses a page's own resolution produced that it may probe or find subtitles beside.
inline constexpr size_t kMaxReachedPerPage = 16;

enum class PageKind { kPlayer, kHistory };

struct PageFacts {
    PageKind kind = PageKind::kPlayer;
    std::string address;               // what the page plays, as the user copied it (UTF-8)
    std::string info_hash;             // a magnet's torrent, else empty
    std::vector<std::string> reached;  // addresses its resolution produced
};

// What a one-time address opens: the history page, or a play of `address`.
struct Ticket {
    enum class Kind { kHistoryPage, kPlay };
    Kind kind = Kind::kHistoryPage;
    std::string address;
};

class PageStore {
  public:
    // `on_drop` hears of every page that goes, with the relays it was given (from under the
    // store's lock: it must not call back into the store).
    explicit PageStore(size_t max_pages = kMaxPages,
                       std::function<void(const std::vector<std::string>&)> on_drop = {});

    // A new page's token; nullopt when the system gives no random bytes.
    std::optional<std::string> Open(PageFacts facts);
    std::optional<PageFacts> Find(std::string_view token);
    // Notes an address the page's resolution produced. False when the page is gone.
    bool NoteReached(std::string_view token, const std::string& address);

    // The capability path token for `resource`, the same one each time the page asks.
    std::optional<std::string> Grant(std::string_view token, const MediaResource& resource);
    // The resource behind a capability; nullopt when unknown or its page is gone.
    std::optional<MediaResource> Resource(std::string_view capability) const;

    // A one-time address token held by the page; Redeem gives it once, for its own kind.
    std::optional<std::string> IssueTicket(std::string_view token, Ticket ticket);
    std::optional<Ticket> Redeem(std::string_view ticket, Ticket::Kind kind);

    size_t size() const;

  private:
    struct Page {
        std::string token;
        PageFacts facts;
        std::vector<std::string> grants;  // capability and ticket tokens it holds
    };
    using Pages = std::list<Page>;  // most recently used first
    struct Held {
        Pages::iterator page;
        std::optional<MediaResource> resource;  // else a ticket
        std::optional<Ticket> ticket;
    };

    Pages::iterator Touch(std::string_view token);
    std::optional<std::string> AddGrant(Pages::iterator page, Held grant);
    void DropLast();

    const size_t max_pages_;
    std::function<void(const std::vector<std::string>&)> on_drop_;
    mutable std::mutex mutex_;
    Pages pages_;
    std::map<std::string, Pages::iterator, std::less<>> by_token_;
    std::map<std::string, Held, std::less<>> grants_;
};

// 32 lower-case hex digits from the system's random source; nullopt when it gives none.
std::optional<std::string> NewRandomToken();

}  // namespace miravue::player_service

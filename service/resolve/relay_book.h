#pragma once
// What the relay keeps: each relayed media's target and, for an HLS stream, the addresses its
// playlists named, by number. A live stream names new segments for as long as it plays, so
// what is kept is counted in bytes, per stream and for the whole service, and the oldest goes
// first past either bound.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "fetch/pinned_host.h"
#include "resolve/page_resolver.h"

namespace miravue::player_service {

struct RelayTarget {
    std::string url;
    HeaderPairs headers;
    PinnedHost users_host;  // of the page the user copied: the one internal host allowed
};

enum class RelayKind { kMedia, kHlsStream };

// A two-hour film in several qualities and languages names some tens of thousands of
// addresses of a few hundred bytes; a live stream's player only asks for the newest.
inline constexpr size_t kMaxRelayStreamBytes = 16 * 1024 * 1024;
// One user plays one thing at a time; a few streams left playing in other windows fit.
inline constexpr size_t kMaxRelayBytes = 64 * 1024 * 1024;
// What one playlist may name: half a stream's bound, so that the names of the playlist read
// before it still answer while the player moves over to the new ones.
inline constexpr size_t kMaxPlaylistNamedBytes = kMaxRelayStreamBytes / 2;

class RelayBook {
  public:
    using Clock = std::chrono::steady_clock;
    // What one relayed address is: where, with what, and whether it is a playlist to rewrite.
    struct Found {
        RelayTarget target;
        bool playlist = false;
    };

    explicit RelayBook(size_t stream_bytes = kMaxRelayStreamBytes,
                       size_t total_bytes = kMaxRelayBytes)
        : stream_bytes_(stream_bytes), total_bytes_(total_bytes) {}

    // What keeping the name of `url` costs, in bytes.
    static size_t NamedCost(const std::string& url);

    void Add(const std::string& token, RelayTarget target, RelayKind kind, Clock::time_point now);
    // The token's media (`part` empty) or the address its stream named `part`.
    std::optional<Found> Find(const std::string& token, const std::string& part,
                              Clock::time_point now) const;
    // The number under which `token`'s stream names `url`; nothing when the stream is gone or
    // the address alone is past the stream's bound.
    std::optional<std::int64_t> Name(const std::string& token, const std::string& url,
                                     bool playlist);

    void Forget(const std::string& token);

    size_t bytes() const { return bytes_; }
    size_t StreamBytes(const std::string& token) const;

  private:
    struct Named {
        std::string url;
        bool playlist = false;
    };
    struct Entry {
        RelayTarget target;
        Clock::time_point registered;
        RelayKind kind = RelayKind::kMedia;
        std::map<std::int64_t, Named> named;
        std::map<std::string, std::int64_t> number_of;
        std::int64_t next_number = 0;
        size_t target_bytes = 0;
        size_t named_bytes = 0;
    };
    using Entries = std::map<std::string, Entry>;

    void Drop(Entries::iterator entry);
    void DropOldestName(Entry& entry);
    // Drops the oldest streams but `keep` while the whole is past its bound.
    void KeepWithinTotal(const std::string& keep);

    size_t stream_bytes_;
    size_t total_bytes_;
    size_t bytes_ = 0;
    Entries entries_;
};

}  // namespace miravue::player_service

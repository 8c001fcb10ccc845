#pragma once
// The optional record of every request, for tests and measurements.

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/private_file.h"

namespace miravue::player_service {

// Appends one entry per request to a file:
//   <seconds since the epoch, microseconds> <method> <target as sent> <version>
//   \t<header name>: <value>        (one line per request header)
// a playback event of the page as one line:
//   <seconds since the epoch, microseconds> EVENT <the event as one line of JSON>
// and flushes it, so a reader polling the file sees each request as soon as it is answered.
// A request's time is when it had come in whole, not when it was answered, so that the log
// measures the way to the service apart from the making of its answer.
class RequestLog {
  public:
    using HeaderList = std::vector<std::pair<std::string, std::string>>;

    // An empty path gives a log that records nothing. A new log file is the user's alone, and
    // no entry holds `secret` or any capability or cookie value: each stands as a mark.
    RequestLog(const std::string& path, std::string secret);

    bool is_open() const { return file_ != nullptr; }
    void Write(double arrived, std::string_view method, std::string_view target,
               std::string_view version, const HeaderList& headers);

    // Seconds since the epoch, as the entries give them.
    static double Now();

    void WriteEvent(std::string_view json_line);

    // The entry as Write puts it into the file, for a given time stamp (Write also hides the
    // secret it was given).
    static std::string FormatEntry(double seconds, std::string_view method, std::string_view target,
                                   std::string_view version, const HeaderList& headers);

  private:
    void Append(const std::string& given);

    const std::string secret_;
    FileHandle file_;
    std::mutex mutex_;
};

}  // namespace miravue::player_service

/*
 * Records requests and page events as lines of a log file, if one was opened. FormatEntry builds a
 * request's text. Write and WriteEvent do nothing without a file; otherwise they pass their text
 * to Append. Append hides the secret, then writes and flushes under the mutex, so entries from
 * concurrent requests never interleave.
 */
#include "http/request_log.h"

#include <chrono>
#include <cstdio>

#include "http/log_redaction.h"
#include "os/private_file.h"

namespace miravue::player_service {

namespace {

// A request line or header value carries no line break on the wire; should one arrive anyway
// it must not forge a second log entry.
std::string OneLine(std::string_view text) {
    // Copies the text and puts a space where each CR or LF was, so "GET /a\r\nX: y" stays one line
    // and keeps its length.
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return line;
}

}  // namespace

RequestLog::RequestLog(const std::string& path, std::string secret) : secret_(std::move(secret)) {
    // With an empty path file_ stays null, and every later Write and WriteEvent returns at once.
    if (!path.empty()) {
        file_ = AppendToPrivateFile(path);
    }
}

std::string RequestLog::FormatEntry(double seconds, std::string_view method,
                                    std::string_view target, std::string_view version,
                                    const HeaderList& headers) {
    char stamp[40];
    // Six decimals give microseconds. A present-day time takes about 17 of the buffer's 40
    // characters.
    std::snprintf(stamp, sizeof stamp, "%.6f", seconds);
    std::string entry = stamp;
    entry += ' ' + OneLine(method) + ' ' + OneLine(HideQueryCredentials(target)) + ' ' +
             OneLine(version) + '\n';
    for (const auto& [name, value] : headers) {
        entry += '\t' + OneLine(name) + ": " + OneLine(HideHeaderCredentials(name, value)) + '\n';
    }
    return entry;
}

double RequestLog::Now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

void RequestLog::Write(double arrived, std::string_view method, std::string_view target,
                       std::string_view version, const HeaderList& headers) {
    if (file_) {
        Append(FormatEntry(arrived, method, target, version, headers));
    }
}

void RequestLog::WriteEvent(std::string_view json_line) {
    if (file_) {
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "%.6f", Now());
        // The event's JSON is treated like a target, so credentials in its query strings are
        // hidden too.
        Append(std::string(stamp) + " EVENT " + OneLine(HideQueryCredentials(json_line)) + '\n');
    }
}

void RequestLog::Append(const std::string& given) {
    // Whatever carried the secret here (an address inside another, an encoding), it stays out.
    const std::string entry = HideSecret(given, secret_);
    // The secret is hidden before the lock is taken, so the lock is held only for the write and
    // the flush.
    std::lock_guard lock(mutex_);
    std::fwrite(entry.data(), 1, entry.size(), file_.get());
    // A flush per entry lets a reader that polls the file see the entry at once.
    std::fflush(file_.get());
}

}  // namespace miravue::player_service

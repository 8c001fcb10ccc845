/*
 * Adapts the httplib server so that the gate, not a pool, decides when a request is read. Each
 * accepted connection goes straight to on_connection_. ServeOne answers a single request on a
 * connection, starting from the bytes the gate already holds, and gives back what was left unread.
 * A thread-local flag lets a handler ask for the connection to close after its answer.
 * StopListening closes the listening socket, and from then on no connection is kept open.
 */
#include "http/gated_server.h"

#include <algorithm>
#include <cstring>

namespace miravue::player_service {

namespace {

// The flag is thread-local, so each serving thread has its own. ServeOne resets it before and
// after each request, so one request's choice never carries over to the next on that thread.
thread_local bool close_after_answer = false;

// The accepting thread hands each connection on at once; nothing runs on it for long.
class HandOnAtOnce : public httplib::TaskQueue {
  public:
    // The task runs at once on the accepting thread, so no pool thread is ever spent.
    void enqueue(std::function<void()> task) override { task(); }
    void shutdown() override {}
};

// The bytes the gate has read come first, then the socket itself, read only as far as asked so
// that what follows the request stays for the next one.
class CarriedStream final : public httplib::Stream {
  public:
    CarriedStream(socket_t connection, std::string received, time_t read_sec, time_t read_usec,
                  time_t write_sec, time_t write_usec)
        : socket_(connection, read_sec, read_usec, write_sec, write_usec),
          received_(std::move(received)) {}

    bool is_readable() const override {
        return offset_ < received_.size() || socket_.is_readable();
    }
    bool is_writable() const override { return socket_.is_writable(); }
    ssize_t read(char* destination, size_t size) override {
        // The carried bytes are drained before the socket is read at all.
        if (offset_ < received_.size()) {
            const size_t n = std::min(size, received_.size() - offset_);
            std::memcpy(destination, received_.data() + offset_, n);
            offset_ += n;
            return static_cast<ssize_t>(n);
        }
        // is_readable waits up to the read timeout. When nothing comes in that time, the read
        // fails with -1.
        if (!socket_.is_readable()) {
            return -1;
        }
        // Only as much as asked is read, so bytes past this request stay in the socket or in
        // received_ for TakeUnread.
        return httplib::detail::read_socket(socket_.socket(), destination, size, 0);
    }
    ssize_t write(const char* source, size_t size) override { return socket_.write(source, size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        socket_.get_remote_ip_and_port(ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        socket_.get_local_ip_and_port(ip, port);
    }
    socket_t socket() const override { return socket_.socket(); }

    std::string TakeUnread() { return received_.substr(offset_); }

  private:
    httplib::detail::SocketStream socket_;  // waits, writes and addresses
    std::string received_;
    size_t offset_ = 0;
};

}  // namespace

GatedServer::GatedServer() {
    new_task_queue = [] { return new HandOnAtOnce; };
}

void GatedServer::CloseAfterThisAnswer() {
    close_after_answer = true;
}

void GatedServer::StopListening() {
    // The exchange means a second or concurrent call finds INVALID_SOCKET and closes nothing.
    const socket_t listening = svr_sock_.exchange(INVALID_SOCKET);
    if (listening != INVALID_SOCKET) {
        httplib::detail::shutdown_socket(listening);
        httplib::detail::close_socket(listening);
    }
}

bool GatedServer::ServeOne(socket_t connection, std::string& received) {
    CarriedStream stream(connection, std::move(received), read_timeout_sec_, read_timeout_usec_,
                         write_timeout_sec_, write_timeout_usec_);
    const bool keep = ServeOne(stream);
    // Leftover bytes, such as a pipelined next request, are handed back so the caller can carry
    // them into the connection's next wait.
    received = stream.TakeUnread();
    return keep;
}

bool GatedServer::ServeOne(httplib::Stream& stream) {
    close_after_answer = false;
    bool connection_closed = false;
    // Reads and answers exactly one request. connection_closed reports whether the exchange asked
    // for the connection to end.
    const bool answered = process_request(stream, false, connection_closed, nullptr);
    const bool keep =
        answered && !connection_closed && !close_after_answer && svr_sock_ != INVALID_SOCKET;
    close_after_answer = false;
    return keep;
}

bool GatedServer::process_and_close_socket(socket_t connection) {
    // Without on_connection_, an accepted connection is closed unanswered.
    if (on_connection_) {
        on_connection_(connection);
    } else {
        httplib::detail::close_socket(connection);
    }
    return true;
}

}  // namespace miravue::player_service

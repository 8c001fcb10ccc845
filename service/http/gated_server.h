#pragma once
// The HTTP server with its connections in our hands: httplib parses, routes and answers one
// request at a time, while the connection gate decides when a connection is worth a worker and
// which workers it gets.

#include <httplib.h>

#include <functional>
#include <string>

namespace miravue::player_service {

class GatedServer : public httplib::Server {
  public:
    GatedServer();

    // httplib listens only on sockets it made itself; socket activation hands one over.
    void AdoptListeningSocket(socket_t listening) { svr_sock_ = listening; }

    // Closes the listening socket: the accepting loop ends, or never starts. httplib's own stop
    // does nothing before its loop has begun, and a stop that comes then would be lost.
    void StopListening();

    // Where accepted connections go, on the accepting thread.
    void OnConnection(std::function<void(socket_t)> handler) {
        on_connection_ = std::move(handler);
    }

    // Answers the request whose bytes begin `received`. True when the connection may carry
    // another; `received` then holds what arrived after this request.
    bool ServeOne(socket_t connection, std::string& received);

    // The same for a request read from anything: what a connection's bytes make of the
    // server, without the connection (the fuzzer's way in).
    bool ServeOne(httplib::Stream& stream);

    // A handler's word that whoever sent this request gets no further answers on its
    // connection.
    static void CloseAfterThisAnswer();

  private:
    bool process_and_close_socket(socket_t connection) override;

    std::function<void(socket_t)> on_connection_;
};

}  // namespace miravue::player_service

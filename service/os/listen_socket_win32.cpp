// First: it brings httplib and so winsock2.h, which must come before windows.h.
#include "os/listen_socket.h"

#include <windows.h>

#include <string>

namespace miravue::player_service {

namespace {

std::string SystemMessage(int error) {
    char text[512] = {};
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "socket error " + std::to_string(error) : message;
}

}  // namespace

// Windows' SO_REUSEADDR, which httplib sets by default there, lets another program bind the
// very port we listen on and take over its connections. Exclusive use refuses every other bind
// of it instead; a listener on Windows never waits for TIME_WAIT anyway.
void SetListenerOptions(socket_t sock) {
    BOOL yes = TRUE;
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
}

void ClearSocketError() {
    WSASetLastError(0);
}

BindFailure LastBindFailure() {
    const int error = WSAGetLastError();
    // A port that another program holds for exclusive use is refused as an access violation.
    if (error == WSAEADDRINUSE || error == WSAEACCES) {
        return {true, {}};
    }
    return {false, error != 0 ? SystemMessage(error) : std::string()};
}

}  // namespace miravue::player_service

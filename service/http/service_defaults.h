#pragma once
// Where the service listens unless told otherwise: the key endpoint the program is built with
// by default, and only this machine.

namespace miravue::player_service {

constexpr int kDefaultPort = 17380;
constexpr const char* kDefaultHost = "127.0.0.1";

}  // namespace miravue::player_service

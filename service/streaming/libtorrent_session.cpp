// Starting the engine: its settings from the options, and its saved state.

#include "streaming/libtorrent_streamer.h"

#include <libtorrent/read_resume_data.hpp>

#include "os/private_file.h"

namespace miravue::player_service::engine {

lt::settings_pack SettingsFor(const TorrentOptions& options) {
    lt::settings_pack settings;
    const std::string port = std::to_string(options.listen_port);
    const bool v6 = options.listen_address.find(':') != std::string::npos;
    settings.set_str(
        lt::settings_pack::listen_interfaces,
        (v6 ? "[" + options.listen_address + "]" : options.listen_address) + ":" + port);
    settings.set_int(lt::settings_pack::alert_mask,
                     lt::alert_category::error | lt::alert_category::status |
                         lt::alert_category::storage | lt::alert_category::piece_progress |
                         lt::alert_category::connect | lt::alert_category::peer);
    settings.set_bool(lt::settings_pack::enable_dht, options.dht);
    // With DHT off the user asked for a closed network: no multicast or router chatter either.
    settings.set_bool(lt::settings_pack::enable_lsd, options.dht);
    settings.set_bool(lt::settings_pack::enable_upnp, options.dht);
    settings.set_bool(lt::settings_pack::enable_natpmp, options.dht);
    settings.set_int(lt::settings_pack::upload_rate_limit, kUploadLimit);
    settings.set_int(lt::settings_pack::in_enc_policy, lt::settings_pack::pe_enabled);
    settings.set_int(lt::settings_pack::out_enc_policy, lt::settings_pack::pe_enabled);
    // Loopback and LAN peers count against the limits only when the user says so: not here.
    settings.set_bool(lt::settings_pack::rate_limit_ip_overhead, false);
    settings.set_int(lt::settings_pack::request_timeout, 10);
    // A peer that dropped us when the file playing was complete is needed again as soon as the
    // viewer picks another file; the engine's default waits a minute before calling it back.
    settings.set_int(lt::settings_pack::min_reconnect_time, 2);
    // Once the file playing is complete, the engine would drop every seed; the viewer's next
    // pick from the list would then find no peers at all.
    settings.set_bool(lt::settings_pack::close_redundant_connections, false);
    // uTP's congestion control is made to yield: a background download's, not that of a stream
    // a viewer waits for. Through links of 40 ms it took a second or two longer to bring the
    // first frame than TCP. Peers that connect to us over uTP are still taken.
    settings.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    return settings;
}

}  // namespace miravue::player_service::engine

namespace miravue::player_service {

std::unique_ptr<TorrentStreamer> StartTorrentStreamer(const TorrentOptions& options,
                                                      std::string& error) {
    using engine::LibtorrentStreamer;
    using engine::SettingsFor;
    const ResumeStore store(options.state_dir);
    if (!store.Prepare(error)) {
        return nullptr;
    }
    if (!MakePrivateFolders(options.download_dir, error)) {
        return nullptr;
    }
    lt::session_params params;
    if (const std::vector<char> state = store.LoadSession(); !state.empty()) {
        try {
            params = lt::read_session_params(state, lt::session_handle::save_dht_state);
        } catch (const std::exception&) {
            params = lt::session_params();  // a damaged state file costs only a slower start
        }
    }
    params.settings = SettingsFor(options);
    try {
        return std::make_unique<LibtorrentStreamer>(options, std::move(params));
    } catch (const std::exception& failure) {
        error = std::string("cannot start the torrent engine: ") + failure.what();
        return nullptr;
    }
}

}  // namespace miravue::player_service

#include "torrent_page.h"

#include <cstdint>

#include "html_escape.h"
#include "magnet_page.h"

namespace miravue::player_service {

namespace {

constexpr std::string_view kTorrentStyle = R"css(
html, body { margin: 0; padding: 0; height: 100%; }
body { background: #1b2230; color: #e8ecf3; font: 15px/1.5 "Segoe UI", "Noto Sans", "DejaVu Sans", sans-serif; }
header { padding: 10px 18px; background: #141a25; border-bottom: 1px solid #2c3650; font-size: 16px; }
main { padding: 12px 18px 48px; }
video, audio { display: block; width: 100%; height: calc(100vh - 190px); min-height: 120px; background: #000; border-radius: 6px; }
audio { height: 54px; }
#state { margin: 8px 0; color: #8c9ab3; font-size: 13px; }
#problem { display: none; margin: 12px 0; padding: 12px 16px; background: #4a2430; border: 1px solid #7a3346; border-radius: 6px; }
#files { margin: 10px 0; border-collapse: collapse; font-size: 13px; }
#files td { padding: 2px 12px 2px 0; word-break: break-all; }
#files a { color: #7fb2ff; }
#files tr.playing td { color: #7fd4a0; }
.address { word-break: break-all; font-family: "DejaVu Sans Mono", Consolas, monospace; font-size: 12px; color: #8c9ab3; }
)css";

// ES5 only, with no feature a plain <video> page does not already need: the Windows program's
// browser control must run it without a script error.
constexpr std::string_view kTorrentScript = R"js(
(function () {
  var hash = document.body.getAttribute('data-hash');
  var stateLine = document.getElementById('state');
  var problem = document.getElementById('problem');
  var stage = document.getElementById('stage');
  var fileTable = document.getElementById('files');
  var player = null, playingIndex = -1, listed = false, reported = '', lastTick = -1;

  var pageId = String(Math.random()).slice(2, 10);
  // The same playback events as every player page: {type, page, kind, time, ...}.
  function post(type, extra) {
    if (!window.XMLHttpRequest || !window.JSON) { return; }
    var event = { type: type, page: pageId, kind: 'torrent', hash: hash, file: playingIndex,
                  time: player ? player.currentTime : null,
                  duration: player && isFinite(player.duration) ? player.duration : null,
                  paused: player ? !!player.paused : null, muted: player ? !!player.muted : null,
                  volume: player ? player.volume : null };
    for (var key in extra || {}) {
      if (Object.prototype.hasOwnProperty.call(extra, key)) { event[key] = extra[key]; }
    }
    try {
      var request = new XMLHttpRequest();
      request.open('POST', '/event', true);
      request.setRequestHeader('Content-Type', 'application/json');
      request.send(JSON.stringify(event));
    } catch (ignored) { /* the event is lost, the playback is not */ }
  }
  function bytes(n) {
    if (n >= 1073741824) { return (n / 1073741824).toFixed(2) + ' GiB'; }
    if (n >= 1048576) { return (n / 1048576).toFixed(1) + ' MiB'; }
    if (n >= 1024) { return (n / 1024).toFixed(0) + ' KiB'; }
    return n + ' B';
  }
  function setText(node, text) {
    while (node.firstChild) { node.removeChild(node.firstChild); }
    node.appendChild(document.createTextNode(text));
  }
  function report(reason) {
    setText(problem, reason);
    problem.style.display = 'block';
    if (reported !== reason) {
      reported = reason;
      post('error', { reason: reason });
    }
  }
  function clearProblem() { problem.style.display = 'none'; reported = ''; }
  function mediaError(code) {
    return ['', 'playback aborted', 'network error while fetching the media',
            'the media could not be decoded', 'format not supported'][code] || 'media error';
  }
  function play(file) {
    if (player) { player.pause(); stage.removeChild(player); }
    playingIndex = file.index;
    player = document.createElement(file.playable === 'audio' ? 'audio' : 'video');
    player.controls = true;
    player.autoplay = true;
    player.id = 'player';
    player.src = '/stream/' + hash + '/' + file.index;
    player.onloadeddata = function () { post('loaded'); };
    player.onplaying = function () { clearProblem(); post('playing'); };
    player.onwaiting = function () { post('waiting'); };
    player.ontimeupdate = function () {
      var second = Math.floor(player.currentTime);
      if (!player.paused && second !== lastTick) { lastTick = second; post('playing'); }
    };
    player.onerror = function () {
      report('Cannot play ' + file.path + ': ' + mediaError(player.error ? player.error.code : 0));
    };
    stage.appendChild(player);
    var started = player.play && player.play();
    if (started && started['catch']) { started['catch'](function () {}); }
    markPlaying();
  }
  function markPlaying() {
    var rows = fileTable.getElementsByTagName('tr');
    for (var i = 0; i < rows.length; i++) {
      rows[i].className = rows[i].getAttribute('data-index') === String(playingIndex) ? 'playing' : '';
    }
  }
  function listFiles(files) {
    var playable = 0;
    for (var i = 0; i < files.length; i++) {
      var file = files[i], row = fileTable.insertRow(-1), name = row.insertCell(-1);
      row.setAttribute('data-index', String(file.index));
      if (file.playable) {
        playable++;
        var link = document.createElement('a');
        link.href = '#';
        link.onclick = (function (f) { return function () { play(f); return false; }; })(file);
        link.appendChild(document.createTextNode(file.path));
        name.appendChild(link);
      } else {
        name.appendChild(document.createTextNode(file.path));
      }
      setText(row.insertCell(-1), bytes(file.size));
    }
    // One playable file needs no list; several videos, or none, do.
    fileTable.style.display = playable === 1 ? 'none' : 'table';
    markPlaying();
  }
  function describe(s) {
    if (s.phase === 'metadata') {
      return 'Fetching the torrent\'s file list · ' + s.peers + ' peer(s) · ' + Math.floor(s.seconds) + ' s';
    }
    var text = (s.phase === 'complete' ? 'Downloaded' : 'Downloading ' + (s.progress * 100).toFixed(1) + '%') +
      ' · ' + s.peers + ' peer(s) · ' + bytes(s.downloadRate) + '/s';
    if (playingIndex >= 0 && s.phase !== 'complete') {
      text += ' · ' + bytes(s.bufferedAhead) + ' buffered ahead';
    }
    return text;
  }
  function show(s) {
    setText(stateLine, describe(s));
    if (s.files.length && !listed) {
      listed = true;
      listFiles(s.files);
    }
    if (s.error) {
      report(s.error);
    } else if (s.files.length && s.chosen === null) {
      var names = [];
      for (var n = 0; n < s.files.length && n < 20; n++) { names.push(s.files[n].path); }
      report('No playable file in this torrent: ' + names.join(', ') +
             (s.files.length > 20 ? ', ...' : '') + '.');
    } else if (reported && !player) {
      clearProblem();
    }
    if (s.chosen !== null && playingIndex < 0 && s.phase !== 'failed') {
      for (var i = 0; i < s.files.length; i++) {
        if (s.files[i].index === s.chosen) { play(s.files[i]); }
      }
    }
    return s.phase !== 'failed';
  }
  function poll() {
    var request = new XMLHttpRequest();
    request.open('GET', '/torrent/' + hash + '/status', true);
    request.onreadystatechange = function () {
      if (request.readyState !== 4) { return; }
      var goOn = true;
      if (request.status === 200) {
        try { goOn = show(JSON.parse(request.responseText)); } catch (e) { goOn = true; }
      }
      if (goOn) { setTimeout(poll, 700); }
    };
    request.send(null);
  }
  // Number keys jump to that tenth of the video, as in most web players.
  document.onkeydown = function (event) {
    event = event || window.event;
    var key = event.keyCode;
    if (player && key >= 48 && key <= 57 && isFinite(player.duration)) {
      player.currentTime = player.duration * (key - 48) / 10;
      post('seek');
    }
  };
  poll();
})();
)js";

}  // namespace

std::string MagnetHexHash(std::string_view magnet_link) {
    const std::string hash = MagnetInfoHash(magnet_link);
    if (hash.size() != 32) {
        return hash;
    }
    // 32 base32 letters are 160 bits, five to a letter.
    std::string hex;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::uint64_t bits = 0;
    int count = 0;
    for (const char c : hash) {
        const int value = c >= 'A' && c <= 'Z' ? c - 'A' : c - '2' + 26;
        bits = (bits << 5) | static_cast<std::uint64_t>(value);
        count += 5;
        while (count >= 4) {
            count -= 4;
            hex += kDigits[(bits >> count) & 15];
        }
    }
    return hex;
}

std::string RenderTorrentPage(std::string_view magnet_link, std::string_view info_hash) {
    std::string html;
    html.reserve(8192);
    html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
    html += "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n";
    html += "<title>Miravue player</title>\n<style>";
    html += kTorrentStyle;
    html += "</style></head>\n<body data-hash=\"" + HtmlEscape(info_hash) + "\">\n";
    html += "<header>&#9654; Miravue player</header>\n<main>\n";
    html += "<div id=\"stage\"></div>\n<p id=\"state\">Starting the torrent&hellip;</p>\n";
    html += "<div id=\"problem\" role=\"alert\"></div>\n";
    html += "<table id=\"files\"></table>\n";
    html += "<p class=\"address\" id=\"address\">" + HtmlEscape(magnet_link) + "</p>\n";
    html += "</main>\n<script>";
    html += kTorrentScript;
    html += "</script>\n</body></html>\n";
    return html;
}

}  // namespace miravue::player_service

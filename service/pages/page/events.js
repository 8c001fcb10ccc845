/* The playback events every player page reports to the service (POST /event, written to its
 * log): {type, page, kind, time, duration, paused, muted, volume, audio} and the page's own
 * fields. Plain ES5 and feature tests only, like the pages that load it. */
var MiravueEvents = (function () {
  'use strict';

  var pageId = String(Math.random()).slice(2, 10);

  function post(path, body) {
    if (!window.XMLHttpRequest || !window.JSON) { return; }
    try {
      var request = new XMLHttpRequest();
      request.open('POST', path, true);
      request.setRequestHeader('Content-Type', 'application/json');
      request.send(JSON.stringify(body));
    } catch (ignored) { /* the event is lost, the playback is not */ }
  }

  function audioPresent(player) {
    if (!player) { return null; }
    if (typeof player.webkitAudioDecodedByteCount === 'number' && player.webkitAudioDecodedByteCount > 0) {
      return true;
    }
    if (player.audioTracks && typeof player.audioTracks.length === 'number') {
      return player.audioTracks.length > 0;
    }
    if (typeof player.mozHasAudio === 'boolean') { return player.mozHasAudio; }
    return null;
  }

  // `player` may be null: a page that fails before it has one still reports.
  function report(type, kind, player, extra) {
    var event = {
      type: type,
      page: pageId,
      kind: kind,
      time: player && typeof player.currentTime === 'number' ? player.currentTime : null,
      duration: player && isFinite(player.duration) ? player.duration : null,
      paused: player ? !!player.paused : null,
      muted: player ? !!player.muted : null,
      volume: player && typeof player.volume === 'number' ? player.volume : null,
      audio: audioPresent(player)
    };
    if (extra) {
      for (var key in extra) {
        if (Object.prototype.hasOwnProperty.call(extra, key)) { event[key] = extra[key]; }
      }
    }
    post('/event', event);
  }

  return { report: report };
})();

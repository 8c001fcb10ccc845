/* The playback events every player page reports to the service (POST /event, written to its
 * log): {type, page, kind, time, duration, paused, muted, volume, audio} and the page's own
 * fields. Plain ES5 and feature tests only, like the pages that load it. */
var MiravueEvents = (function () {
  'use strict';

  var pageId = String(Math.random()).slice(2, 10);

  // One request at a time, in the order the page made them: two at once may reach the service
  // the other way round, and an old position logged after a seek reads as playing on from it.
  // A service that stops answering holds the queue for `SEND_TIMEOUT_MS` at most, and a queue
  // that still grows loses its oldest events, never the page's memory.
  var SEND_TIMEOUT_MS = 10000, MAX_WAITING = 100;
  var waiting = [], sending = false;

  function sendNext() {
    if (sending || waiting.length === 0) { return; }
    var next = waiting.shift();
    var finished = false;
    function finish() {
      if (finished) { return; }
      finished = true;
      sending = false;
      sendNext();
    }
    sending = true;
    try {
      var request = MiravuePage.open('POST', next.path);
      request.setRequestHeader('Content-Type', 'application/json');
      try { request.timeout = SEND_TIMEOUT_MS; } catch (notSupported) { /* waits unbounded */ }
      request.onreadystatechange = function () {
        if (request.readyState === 4) { finish(); }
      };
      request.send(next.body);
    } catch (ignored) {
      // This event is lost, the playback and the events after it are not.
      finish();
    }
  }

  function post(path, body) {
    if (!window.XMLHttpRequest || !window.JSON) { return; }
    if (waiting.length >= MAX_WAITING) { waiting.shift(); }
    waiting.push({ path: path, body: JSON.stringify(body) });
    sendNext();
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
      // Before the element knows its media, its position is no place in it yet.
      time: player && typeof player.currentTime === 'number' && !(player.readyState < 1)
        ? player.currentTime : null,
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

// What the viewer chose for the file that plays (audio track, subtitle track or none, the
// subtitles' offset, quality, speed), kept with its position in the history: a play starts
// with the choices of the last play of the same file and reports them on with its position.
// Only what the viewer changed is kept; the rest stays the page's own default. ES5 only, as
// the pages that load it.
var MiravueChoices = (function () {
  var NAMES = ['audio', 'subtitle', 'offset', 'quality', 'speed'];
  var chosen = {};

  function copy(from) {
    var to = {};
    for (var i = 0; i < NAMES.length; i++) {
      if (from && Object.prototype.hasOwnProperty.call(from, NAMES[i])) {
        to[NAMES[i]] = from[NAMES[i]];
      }
    }
    return to;
  }
  // Whether `track` ({track, language, label}) names `candidate` of a list: by its name where
  // it had one (a list may come in another order), else by its place.
  function sameTrack(track, language, label, index) {
    if (!track) { return false; }
    if (track.label || track.language) {
      return (track.label || '') === (label || '') && (track.language || '') === (language || '');
    }
    return track.track === index;
  }

  return {
    // A new play, with what the service said was chosen for it before.
    begin: function (choices) { chosen = copy(choices); },
    get: function (name) { return chosen[name]; },
    set: function (name, value) { chosen[name] = value; },
    // The speed chosen for this file, on its element before it plays.
    applySpeed: function (element) {
      var speed = chosen.speed;
      if (element && typeof speed === 'number' && speed >= 0.25 && speed <= 3) {
        element.playbackRate = speed;
        element.defaultPlaybackRate = speed;
      }
    },
    // What a position report carries for the history.
    all: function () { return copy(chosen); },
    // The index in a list of tracks (each {language, label}) of the one chosen as `name`;
    // -1 for "none", null when nothing was chosen or the chosen one is not in the list.
    find: function (name, tracks) {
      var track = chosen[name];
      if (!track || typeof track.track !== 'number') { return null; }
      if (track.track < 0) { return -1; }
      for (var i = 0; i < tracks.length; i++) {
        if (sameTrack(track, tracks[i].language, tracks[i].label, i)) { return i; }
      }
      return track.track < tracks.length && !track.label && !track.language ? track.track : null;
    }
  };
})();

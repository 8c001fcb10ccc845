// Subtitle tracks for a page's player, from a list the service makes (a torrent's files beside
// the video, or the files beside a copied address): the first in the desktop's language is
// shown, G and H move every cue 100 ms earlier or later, C hides and shows them. ES5 only, as
// the pages that load it.
var MiravueSubtitles = (function () {
  var elements = [], shown = null, offset = 0, on = true, target = null;
  // What the page gives: post(type, fields) for its playback events, flash(text) for a notice.
  var page = { post: function () {}, flash: function () {} };

  // The viewer's first language, as the browser has it from the desktop: "zh" of "zh-CN".
  function desktopLanguage() {
    var language = navigator.language || navigator.userLanguage || '';
    return language.split('-')[0].toLowerCase();
  }
  // Moves a loaded track's cues by what the offset has changed since they were last moved.
  function shiftCues(element) {
    var cues = element.track && element.track.cues;
    var delta = (offset - element.miravueApplied) / 1000;
    if (!cues || delta === 0) { return; }
    for (var i = 0; i < cues.length; i++) {
      cues[i].startTime += delta;
      cues[i].endTime += delta;
    }
    element.miravueApplied = offset;
  }
  // Off hides whichever track shows; on shows it again (or the first one).
  function showAll(showing) {
    on = showing;
    for (var i = 0; i < elements.length; i++) {
      if (!on && elements[i].track.mode === 'showing') {
        shown = elements[i];
        shown.track.mode = 'hidden';
      }
    }
    if (on) { (shown || elements[0]).track.mode = 'showing'; }
  }
  function reportCues(element, language) {
    var last = '';
    // Hidden tracks keep time too, so that each track's cues can be followed; `shown` says
    // whether this one is on the screen.
    element.track.oncuechange = function () {
      var active = element.track.activeCues;
      var text = active && active.length ? active[0].text : '';
      if (text && text !== last) {
        page.post('cue', { language: language, text: text, start: active[0].startTime,
                           shown: element.track.mode === 'showing' });
      }
      last = text;
    };
  }
  // The track to show: the first in the desktop's language; else a file named only as the video
  // is, which was made for it whatever its language.
  function chooseShown(tracks) {
    var wanted = desktopLanguage(), i;
    for (i = 0; i < tracks.length; i++) {
      if (tracks[i].language && tracks[i].language.split('-')[0].toLowerCase() === wanted) { return i; }
    }
    for (i = 0; i < tracks.length; i++) {
      if (!tracks[i].language) { return i; }
    }
    return -1;
  }
  function addTracks(player, tracks) {
    var chosen = chooseShown(tracks);
    for (var i = 0; i < tracks.length; i++) {
      var element = document.createElement('track');
      element.kind = 'subtitles';
      element.label = tracks[i].label;
      element.src = tracks[i].src;
      if (tracks[i].language) { element.srclang = tracks[i].language; }
      element.miravueApplied = 0;
      element.onload = (function (e) { return function () { shiftCues(e); }; })(element);
      if (i === chosen) { element['default'] = true; }
      player.appendChild(element);
      element.track.mode = i === chosen && on ? 'showing' : 'hidden';
      if (i === chosen) { shown = element; }
      reportCues(element, tracks[i].language);
      elements.push(element);
    }
    if (tracks.length) {
      page.post('subtitles', { count: tracks.length, desktop: desktopLanguage(),
                               shown: shown ? shown.srclang || shown.label : '' });
    }
  }

  return {
    // Forgets the tracks of the player before; `listUrl` answers with the JSON list of tracks.
    attach: function (player, listUrl, pageHooks) {
      elements = [];
      shown = null;
      target = player;
      page = pageHooks;
      if (!window.XMLHttpRequest || !window.JSON) { return; }
      var request = MiravuePage.open('GET', listUrl);
      request.onreadystatechange = function () {
        // A list that arrives after the viewer moved on belongs to a player no longer there.
        if (request.readyState !== 4 || request.status !== 200 || target !== player) { return; }
        var tracks;
        try { tracks = JSON.parse(request.responseText); } catch (e) { return; }
        if (tracks && tracks.length) { addTracks(player, tracks); }
      };
      request.send(null);
    },
    // The page's key handler asks first; true when the key was a subtitle key and was used.
    key: function (code) {
      if (!elements.length) { return false; }
      if (code === 71 || code === 72) {  // G, H
        offset += code === 71 ? -100 : 100;
        for (var i = 0; i < elements.length; i++) { shiftCues(elements[i]); }
        page.flash(_('Subtitles {0} s', (offset > 0 ? '+' : '') + (offset / 1000).toFixed(1)));
        page.post('subtitle-offset', { offset: offset });
        return true;
      }
      if (code === 67) {  // C
        showAll(!on);
        page.flash(on ? _('Subtitles on') : _('Subtitles off'));
        page.post('subtitles-shown', { on: on });
        return true;
      }
      return false;
    }
  };
})();

// Subtitle tracks for a page's player: from a list the service makes (a torrent's files beside
// the video, or the files beside a copied address), or those an HLS stream lists. The one the
// viewer chose for this file last time is shown, else the first in the desktop's language; G
// and H move every cue 100 ms earlier or later, C hides and shows them, and a menu (where the
// page has menus) picks another. ES5 only, as the pages that load it.
var MiravueSubtitles = (function () {
  // Each entry: {language, label, textTrack()} and, for a file, its <track> element.
  var entries = [], shown = -1, offset = 0, on = true, target = null, stream = null;
  // What the page gives: post(type, fields) for its playback events, flash(text) for a notice.
  var page = { post: function () {}, flash: function () {} };

  // The viewer's first language, as the browser has it from the desktop: "zh" of "zh-CN".
  function desktopLanguage() {
    var language = navigator.language || navigator.userLanguage || '';
    return language.split('-')[0].toLowerCase();
  }
  // Moves each cue of `track` by what the offset has changed since that cue was last moved: a
  // stream's cues come a segment at a time, each moved once as it comes.
  function shiftCues(track) {
    var cues = track && track.cues;
    if (!cues) { return; }
    for (var i = 0; i < cues.length; i++) {
      var delta = (offset - (cues[i].miravueApplied || 0)) / 1000;
      if (delta === 0) { continue; }
      cues[i].startTime = Math.max(0, cues[i].startTime + delta);
      cues[i].endTime = Math.max(cues[i].startTime, cues[i].endTime + delta);
      cues[i].miravueApplied = offset;
    }
  }
  function shiftAll() {
    for (var i = 0; i < entries.length; i++) { shiftCues(entries[i].textTrack()); }
  }
  function describe(index) {
    if (index < 0 || index >= entries.length) { return { track: -1 }; }
    return { track: index, language: entries[index].language || '',
             label: entries[index].label || '' };
  }
  // Shows entry `index` (or none, when `on` is false); the others keep time hidden, so that
  // each track's cues can be followed.
  function show() {
    if (stream) {
      stream.hls.subtitleTrack = on ? shown : -1;
      stream.hls.subtitleDisplay = on && shown >= 0;
      return;
    }
    for (var i = 0; i < entries.length; i++) {
      entries[i].textTrack().mode = on && i === shown ? 'showing' : 'hidden';
    }
  }
  function reportCues(track, language) {
    if (!track || track.miravueReported) { return; }
    track.miravueReported = true;
    var last = '';
    track.oncuechange = function () {
      var active = track.activeCues;
      var text = active && active.length ? active[0].text : '';
      if (text && text !== last) {
        page.post('cue', { language: language, text: text, start: active[0].startTime,
                           shown: track.mode === 'showing' });
      }
      last = text;
    };
  }
  // The track to show when the viewer chose none for this file: the first in the desktop's
  // language; else a file named only as the video is, which was made for it whatever its
  // language.
  function chooseShown(tracks) {
    var wanted = desktopLanguage(), i;
    for (i = 0; i < tracks.length; i++) {
      if (tracks[i].language && tracks[i].language.split('-')[0].toLowerCase() === wanted) { return i; }
    }
    for (i = 0; i < tracks.length; i++) {
      if (!tracks[i].language && !tracks[i].stream) { return i; }
    }
    return -1;
  }
  // The viewer's choice for this file where there is one, else `fallback`.
  function startWith(fallback) {
    offset = window.MiravueChoices && typeof MiravueChoices.get('offset') === 'number'
      ? MiravueChoices.get('offset') : 0;
    var chosen = window.MiravueChoices ? MiravueChoices.find('subtitle', entries) : null;
    on = chosen !== -1;
    shown = chosen === null || chosen === -1 ? fallback : chosen;
  }
  function choose(index) {
    on = index >= 0;
    if (on) { shown = index; }
    show();
    if (window.MiravueChoices) { MiravueChoices.set('subtitle', describe(on ? shown : -1)); }
    page.post('subtitles-shown', { on: on, track: on ? shown : -1 });
  }
  function offerMenu() {
    if (!window.MiravueTracks || !MiravueTracks.menu) { return; }
    var options = [{ text: _('Off'), value: -1 }];
    for (var i = 0; i < entries.length; i++) {
      options.push({ text: entries[i].label || entries[i].language || ('track ' + (i + 1)), value: i });
    }
    MiravueTracks.menu('subtitle-track', _('Subtitles'), options, on ? shown : -1, function (value) {
      choose(parseInt(value, 10));
    });
  }
  function announce() {
    page.post('subtitles', { count: entries.length, desktop: desktopLanguage(),
                             shown: on && shown >= 0 ? entries[shown].language || entries[shown].label : '',
                             offset: offset });
  }
  function addTracks(player, tracks) {
    for (var i = 0; i < tracks.length; i++) {
      entries.push({ language: tracks[i].language || '', label: tracks[i].label || '' });
    }
    startWith(chooseShown(tracks));
    for (var j = 0; j < tracks.length; j++) {
      var element = document.createElement('track');
      element.kind = 'subtitles';
      element.label = tracks[j].label;
      element.src = tracks[j].src;
      if (tracks[j].language) { element.srclang = tracks[j].language; }
      if (j === shown && on) { element['default'] = true; }
      element.onload = (function (e) { return function () { shiftCues(e.track); }; })(element);
      player.appendChild(element);
      entries[j].textTrack = (function (e) { return function () { return e.track; }; })(element);
      reportCues(element.track, tracks[j].language);
    }
    show();
    offerMenu();
    announce();
  }
  // The TextTrack that hls.js made for its subtitle track `index`, once it has made it.
  function streamTrack(player, index) {
    return function () {
      var wanted = stream.hls.subtitleTracks[index], list = player.textTracks;
      for (var i = 0; wanted && list && i < list.length; i++) {
        if ((list[i].kind === 'subtitles' || list[i].kind === 'captions') &&
            list[i].label === (wanted.name || '') && (list[i].language || '') === (wanted.lang || '')) {
          return list[i];
        }
      }
      return null;
    };
  }
  function streamTracksListed(player) {
    var listed = stream.hls.subtitleTracks || [];
    entries = [];
    for (var i = 0; i < listed.length; i++) {
      entries.push({ language: listed[i].lang || '', label: listed[i].name || '',
                     textTrack: streamTrack(player, i) });
    }
    if (!entries.length) { return; }
    var fallback = stream.hls.subtitleTrack;
    startWith(typeof fallback === 'number' && fallback >= 0 ? fallback : chooseShown(entries));
    if (!(window.MiravueChoices && MiravueChoices.get('subtitle'))) { on = stream.hls.subtitleTrack >= 0; }
    show();
    offerMenu();
    announce();
  }

  return {
    // Forgets the tracks of the player before; `listUrl` answers with the JSON list of tracks.
    attach: function (player, listUrl, pageHooks) {
      entries = [];
      shown = -1;
      stream = null;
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
    // The subtitle tracks of an HLS stream that hls.js plays: chosen as soon as the stream
    // lists them, before its first frame.
    hls: function (player, hls, Hls, pageHooks) {
      entries = [];
      shown = -1;
      target = player;
      page = pageHooks;
      stream = { hls: hls };
      hls.on(Hls.Events.SUBTITLE_TRACKS_UPDATED, function () { streamTracksListed(player); });
      hls.on(Hls.Events.SUBTITLE_TRACK_SWITCH, function (name, data) {
        var index = data && typeof data.id === 'number' ? data.id : -1;
        if (index >= 0 && entries[index]) { reportCues(entries[index].textTrack(), entries[index].language); }
        page.post('subtitle-switched', { track: index });
      });
      // Each segment's cues are moved as they come.
      hls.on(Hls.Events.SUBTITLE_FRAG_PROCESSED, function () {
        shiftAll();
        if (shown >= 0 && entries[shown]) { reportCues(entries[shown].textTrack(), entries[shown].language); }
      });
    },
    // The page's key handler asks first; true when the key was a subtitle key and was used.
    key: function (code) {
      if (!entries.length) { return false; }
      if (code === 71 || code === 72) {  // G, H
        offset += code === 71 ? -100 : 100;
        shiftAll();
        if (window.MiravueChoices) { MiravueChoices.set('offset', offset); }
        page.flash(_('Subtitles {0} s', (offset > 0 ? '+' : '') + (offset / 1000).toFixed(1)));
        page.post('subtitle-offset', { offset: offset });
        return true;
      }
      if (code === 67) {  // C
        choose(on ? -1 : (shown >= 0 ? shown : 0));
        page.flash(on ? _('Subtitles on') : _('Subtitles off'));
        offerMenu();
        return true;
      }
      return false;
    }
  };
})();

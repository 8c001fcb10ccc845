// The qualities and audio tracks of what plays, as menus under the player (Q and A step
// through them): from hls.js or dash.js for a stream, from the element's own audioTracks where
// the browser has them. "Auto" comes first and lets the library choose; a choice switches
// without starting over. ES5 only, as the pages that load it.
var MiravueTracks = (function () {
  var bar = null, post = function () {};

  function label(text) {
    var span = document.createElement('span');
    span.appendChild(document.createTextNode(text));
    span.style.margin = '0 6px 0 12px';
    span.style.color = '#8c9ab3';
    return span;
  }
  // Replaces the menu `id` with `options` ([{text, value}]), `chosen` selected; `onChoose`
  // gets the chosen value. A single option is no choice: no menu.
  function menu(id, name, options, chosen, onChoose) {
    var old = document.getElementById(id);
    if (old) { old.parentNode.removeChild(old.previousSibling); old.parentNode.removeChild(old); }
    if (options.length < 2 || !bar) { return; }
    var select = document.createElement('select');
    select.id = id;
    for (var i = 0; i < options.length; i++) {
      var option = document.createElement('option');
      option.value = String(options[i].value);
      option.appendChild(document.createTextNode(options[i].text));
      if (options[i].value === chosen) { option.selected = true; }
      select.appendChild(option);
    }
    select.onchange = function () { onChoose(select.value); };
    bar.appendChild(label(name));
    bar.appendChild(select);
    bar.style.display = 'block';
  }
  function qualityText(height, bitrate) {
    var parts = [];
    if (height) { parts.push(height + 'p'); }
    if (bitrate) { parts.push(_('{0} Mbit/s', (bitrate / 1000000).toFixed(bitrate < 1000000 ? 2 : 1))); }
    return parts.join(' \u00b7 ') || _('quality');
  }
  function languageText(language, name, index) {
    return name || language || _('track {0}', index + 1);
  }
  function summary(qualities, audio) {
    post('tracks', { qualities: qualities, audio: audio });
  }

  return {
    // Q and A: the next quality or audio track in the menu; false where there is no menu.
    cycle: function (id) {
      var select = document.getElementById(id);
      if (!select || !select.options.length) { return false; }
      select.selectedIndex = (select.selectedIndex + 1) % select.options.length;
      select.onchange();
      return true;
    },
    // `stage` holds the player; `report(type, fields)` is the page's event report.
    attach: function (stage, report) {
      post = report;
      bar = document.createElement('div');
      bar.id = 'tracks';
      bar.style.display = 'none';
      bar.style.margin = '6px 0 0';
      bar.style.fontSize = '13px';
      stage.parentNode.insertBefore(bar, stage.nextSibling);
    },
    hls: function (hls, Hls) {
      // The update's own list where it has one: the player's may not be filled in yet.
      var show = function (name, data) {
        var levels = hls.levels || [];
        var audio = data && data.audioTracks ? data.audioTracks : hls.audioTracks || [];
        var qualities = [{ text: _('Auto'), value: -1 }], names = [];
        for (var i = 0; i < levels.length; i++) {
          qualities.push({ text: qualityText(levels[i].height, levels[i].bitrate), value: i });
        }
        menu('quality', _('Quality'), qualities, hls.autoLevelEnabled ? -1 : hls.currentLevel,
             function (value) {
               // The next segment comes in the chosen quality: no restart, no flush.
               hls.nextLevel = parseInt(value, 10);
               post('quality', { level: parseInt(value, 10) });
             });
        var tracks = [];
        for (var a = 0; a < audio.length; a++) {
          tracks.push({ text: languageText(audio[a].lang, audio[a].name, a), value: a });
          names.push(audio[a].lang || audio[a].name || '');
        }
        menu('audio-track', _('Audio'), tracks, hls.audioTrack, function (value) {
          hls.audioTrack = parseInt(value, 10);
          post('audio-track', { track: parseInt(value, 10), language: names[parseInt(value, 10)] });
        });
        summary(qualities.length - 1, names);
      };
      hls.on(Hls.Events.MANIFEST_PARSED, show);
      hls.on(Hls.Events.AUDIO_TRACKS_UPDATED, show);
      hls.on(Hls.Events.AUDIO_TRACK_SWITCHED, function (name, data) {
        post('audio-switched', { track: data && data.id });
      });
      hls.on(Hls.Events.LEVEL_SWITCHED, function (name, data) {
        var level = hls.levels && data ? hls.levels[data.level] : null;
        post('level-switched', { level: data ? data.level : -1, height: level ? level.height : 0 });
      });
    },
    dash: function (dash, dashjs) {
      dash.on(dashjs.MediaPlayer.events.STREAM_INITIALIZED, function () {
        var bitrates = dash.getBitrateInfoListFor('video') || [];
        var qualities = [{ text: _('Auto'), value: -1 }], names = [];
        for (var i = 0; i < bitrates.length; i++) {
          qualities.push({ text: qualityText(bitrates[i].height, bitrates[i].bitrate), value: i });
        }
        menu('quality', _('Quality'), qualities, -1, function (value) {
          var index = parseInt(value, 10);
          dash.updateSettings({ streaming: { abr: { autoSwitchBitrate: { video: index < 0 } } } });
          if (index >= 0) { dash.setQualityFor('video', index); }
          post('quality', { level: index });
        });
        var audio = dash.getTracksFor('audio') || [], tracks = [];
        for (var a = 0; a < audio.length; a++) {
          tracks.push({ text: languageText(audio[a].lang, '', a), value: a });
          names.push(audio[a].lang || '');
        }
        var current = dash.getCurrentTrackFor('audio');
        menu('audio-track', _('Audio'), tracks, current ? audio.indexOf(current) : 0, function (value) {
          dash.setCurrentTrack(audio[parseInt(value, 10)]);
          post('audio-track', { track: parseInt(value, 10), language: names[parseInt(value, 10)] });
        });
        summary(qualities.length - 1, names);
      });
    },
    // A file with several audio tracks, where the browser lists them. Not for a stream that a
    // library plays: the element then holds only the one track the library chose.
    element: function (player) {
      var audio = player.audioTracks;
      if (!audio || typeof audio.length !== 'number' || !player.addEventListener) { return; }
      player.addEventListener('loadedmetadata', function () {
        var tracks = [], names = [], chosen = 0;
        for (var i = 0; i < audio.length; i++) {
          tracks.push({ text: languageText(audio[i].language, audio[i].label, i), value: i });
          names.push(audio[i].language || '');
          if (audio[i].enabled) { chosen = i; }
        }
        menu('audio-track', _('Audio'), tracks, chosen, function (value) {
          for (var j = 0; j < audio.length; j++) { audio[j].enabled = String(j) === value; }
          post('audio-track', { track: parseInt(value, 10), language: names[parseInt(value, 10)] });
        });
        if (tracks.length > 1) { summary(0, names); }
      }, false);
    }
  };
})();

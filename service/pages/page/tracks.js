// The qualities and audio tracks of what plays, as menus under the player (Q and A step
// through them): from hls.js or dash.js for a stream, from the element's own audioTracks where
// the browser has them. "Auto" comes first and lets the library choose; a choice switches
// without starting over, and is kept for this file (choices.js): its next play starts with it.
// ES5 only, as the pages that load it.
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
  function keep(name, value) {
    if (window.MiravueChoices) { MiravueChoices.set(name, value); }
  }
  function keepAudio(index, language, label) {
    keep('audio', { track: index, language: language || '', label: label || '' });
    post('audio-track', { track: index, language: language || '' });
  }
  function keepQuality(level, height) {
    keep('quality', { level: level, height: height || 0 });
    post('quality', { level: level });
  }
  // The level chosen for this file before, in this list (each with a height): the same height
  // where the list says heights, else the same place; null for none chosen, -1 for Auto.
  function chosenLevel(levels) {
    var quality = window.MiravueChoices && MiravueChoices.get('quality');
    if (!quality || typeof quality.level !== 'number') { return null; }
    if (quality.level < 0) { return -1; }
    for (var i = 0; quality.height && i < levels.length; i++) {
      if (levels[i].height === quality.height) { return i; }
    }
    return quality.level < levels.length ? quality.level : null;
  }
  // The audio track chosen for this file before, in a list of {language, label}; else null.
  function chosenAudio(list) {
    var found = window.MiravueChoices ? MiravueChoices.find('audio', list) : null;
    return found !== null && found >= 0 ? found : null;
  }

  return {
    menu: menu,
    // What a stream library is told before it loads anything: the quality and the audio and
    // subtitle languages chosen for this file before.
    hlsConfig: function (config) {
      var quality = window.MiravueChoices && MiravueChoices.get('quality');
      if (quality && typeof quality.level === 'number' && quality.level >= 0) {
        config.startLevel = quality.level;
      }
      var audio = window.MiravueChoices && MiravueChoices.get('audio');
      if (audio && (audio.language || audio.label)) {
        config.audioPreference = audio.language ? { lang: audio.language } : { name: audio.label };
      }
      return config;
    },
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
      var appliedLevel = false, appliedAudio = false;
      // This file's earlier choices, as soon as the stream lists what there is: before the
      // first segment of the track comes.
      var apply = function (levels, audio) {
        var level = chosenLevel(levels);
        if (!appliedLevel && levels.length) {
          appliedLevel = true;
          // The stream starts on it (hlsConfig); this keeps it there. A switch now, as it
          // starts where it resumes, left the stream stalled.
          if (level !== null && level >= 0) { hls.loadLevel = level; }
        }
        var list = [];
        for (var i = 0; i < audio.length; i++) { list.push({ language: audio[i].lang, label: audio[i].name }); }
        var track = chosenAudio(list);
        // Told by its language before it started (hlsConfig), the stream picks it itself; a
        // track found only by its place is switched to here.
        if (!appliedAudio && audio.length) {
          appliedAudio = true;
          if (track !== null && !(hls.config && hls.config.audioPreference) &&
              track !== hls.audioTrack) {
            hls.audioTrack = track;
          }
        }
      };
      // The update's own list where it has one: the player's may not be filled in yet.
      var show = function (name, data) {
        var levels = hls.levels || [];
        var audio = data && data.audioTracks ? data.audioTracks : hls.audioTracks || [];
        apply(levels, audio);
        var qualities = [{ text: _('Auto'), value: -1 }], names = [];
        for (var i = 0; i < levels.length; i++) {
          qualities.push({ text: qualityText(levels[i].height, levels[i].bitrate), value: i });
        }
        var manual = typeof hls.manualLevel === 'number' ? hls.manualLevel : -1;
        menu('quality', _('Quality'), qualities,
             hls.autoLevelEnabled ? -1 : (manual >= 0 ? manual : hls.currentLevel),
             function (value) {
               // The next segment comes in the chosen quality: no restart, no flush.
               var level = parseInt(value, 10);
               hls.nextLevel = level;
               keepQuality(level, level >= 0 && levels[level] ? levels[level].height : 0);
             });
        var tracks = [];
        for (var a = 0; a < audio.length; a++) {
          tracks.push({ text: languageText(audio[a].lang, audio[a].name, a), value: a });
          names.push(audio[a].lang || audio[a].name || '');
        }
        menu('audio-track', _('Audio'), tracks, hls.audioTrack, function (value) {
          var index = parseInt(value, 10);
          hls.audioTrack = index;
          keepAudio(index, audio[index] && audio[index].lang, audio[index] && audio[index].name);
        });
        summary(qualities.length - 1, names);
      };
      hls.on(Hls.Events.MANIFEST_PARSED, show);
      hls.on(Hls.Events.AUDIO_TRACKS_UPDATED, show);
      hls.on(Hls.Events.AUDIO_TRACK_SWITCHED, function (name, data) {
        // The menu says the track that plays, also one the stream started with by itself.
        var select = document.getElementById('audio-track');
        if (select && data && typeof data.id === 'number') { select.value = String(data.id); }
        post('audio-switched', { track: data && data.id });
      });
      hls.on(Hls.Events.LEVEL_SWITCHED, function (name, data) {
        var level = hls.levels && data ? hls.levels[data.level] : null;
        post('level-switched', { level: data ? data.level : -1, height: level ? level.height : 0 });
      });
    },
    dash: function (dash, dashjs) {
      var audio = window.MiravueChoices && MiravueChoices.get('audio');
      if (audio && audio.language && dash.setInitialMediaSettingsFor) {
        dash.setInitialMediaSettingsFor('audio', { lang: audio.language });
      }
      dash.on(dashjs.MediaPlayer.events.STREAM_INITIALIZED, function () {
        var bitrates = dash.getBitrateInfoListFor('video') || [];
        var qualities = [{ text: _('Auto'), value: -1 }], names = [];
        for (var i = 0; i < bitrates.length; i++) {
          qualities.push({ text: qualityText(bitrates[i].height, bitrates[i].bitrate), value: i });
        }
        var setQuality = function (index) {
          dash.updateSettings({ streaming: { abr: { autoSwitchBitrate: { video: index < 0 } } } });
          if (index >= 0) { dash.setQualityFor('video', index); }
        };
        var level = chosenLevel(bitrates);
        if (level !== null) { setQuality(level); }
        menu('quality', _('Quality'), qualities, level === null ? -1 : level, function (value) {
          var index = parseInt(value, 10);
          setQuality(index);
          keepQuality(index, index >= 0 && bitrates[index] ? bitrates[index].height : 0);
        });
        var audio = dash.getTracksFor('audio') || [], tracks = [], list = [];
        for (var a = 0; a < audio.length; a++) {
          tracks.push({ text: languageText(audio[a].lang, '', a), value: a });
          names.push(audio[a].lang || '');
          list.push({ language: audio[a].lang || '', label: '' });
        }
        var track = chosenAudio(list);
        if (track !== null) { dash.setCurrentTrack(audio[track]); }
        var current = dash.getCurrentTrackFor('audio');
        menu('audio-track', _('Audio'), tracks, current ? audio.indexOf(current) : 0, function (value) {
          var index = parseInt(value, 10);
          dash.setCurrentTrack(audio[index]);
          keepAudio(index, names[index], '');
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
        var tracks = [], names = [], list = [], chosen = 0;
        for (var i = 0; i < audio.length; i++) {
          tracks.push({ text: languageText(audio[i].language, audio[i].label, i), value: i });
          names.push(audio[i].language || '');
          list.push({ language: audio[i].language || '', label: audio[i].label || '' });
          if (audio[i].enabled) { chosen = i; }
        }
        var enable = function (index) {
          for (var j = 0; j < audio.length; j++) { audio[j].enabled = j === index; }
        };
        var earlier = chosenAudio(list);
        if (earlier !== null && earlier !== chosen) { chosen = earlier; enable(chosen); }
        menu('audio-track', _('Audio'), tracks, chosen, function (value) {
          var index = parseInt(value, 10);
          enable(index);
          keepAudio(index, names[index], list[index] ? list[index].label : '');
        });
        if (tracks.length > 1) { summary(0, names); }
      }, false);
    }
  };
})();

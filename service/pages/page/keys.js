// The keys of a player page, as in the players people know, working from the moment the page
// shows (no click into the video first): Space or K play and pause, F or a double click full
// screen, Left/Right 5 s, J/L 10 s, Up/Down volume, M mute, < and > speed, 0-9 a tenth of the
// way, N/P the next and previous file, Q/A/V the next quality, audio and subtitle track, Page
// Up/Down the previous and next chapter, . and , one frame on and back, Ctrl+H the history, ?
// the list of keys. The subtitles take G, H and C.
// Volume and speed are remembered for the next page, and the speed also for the file that
// plays. ES5 only, as the pages that load it.
var MiravueKeys = (function () {
  var SPEEDS = [0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.5, 3];
  var HELP = [
    [_('Space or K'), _('play / pause')], [_('F or double click'), _('full screen')],
    ['\u2190 \u2192', _('5 s back / on')], ['J L', _('10 s back / on')],
    ['\u2191 \u2193', _('volume')], ['M', _('mute')], ['< >', _('slower / faster')],
    ['0 \u2013 9', _('jump to 0% \u2013 90%')], ['N P', _('next / previous file')],
    ['Q', _('next quality')], ['A', _('next audio track')], ['V', _('next subtitle track')],
    ['C', _('subtitles on / off')], ['Page Up Page Down', _('previous / next chapter')],
    ['. ,', _('one frame on / back (paused)')], ['G H', _('subtitles 0.1 s earlier / later')],
    ['Ctrl+H', _('history')], ['?', _('this list')]
  ];
  // Where the file does not say its frame rate and no frames were seen yet.
  var DEFAULT_FRAME_SECONDS = 1 / 30;
  var FRAME_RATES = [24000 / 1001, 24, 25, 30000 / 1001, 30, 48, 50, 60000 / 1001, 60];
  // Steps between frames looked at: the last second or two of a film.
  var FRAME_SAMPLES = 45, MIN_FRAME_SAMPLES = 9;
  var hooks = null, help = null;

  function remembered(name) {
    try {
      var value = window.localStorage && window.localStorage.getItem('miravue.' + name);
      return value === null || value === undefined ? null : parseFloat(value);
    } catch (e) { return null; }  // storage refused: nothing is remembered
  }
  function remember(name, value) {
    try {
      if (window.localStorage) { window.localStorage.setItem('miravue.' + name, String(value)); }
    } catch (e) { /* storage refused: nothing is remembered */ }
  }
  function player() { return hooks && hooks.player(); }

  function fullScreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement ||
      document.msFullscreenElement || null;
  }
  function toggleFullScreen() {
    var target = player();
    if (!target) { return; }
    if (fullScreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen || document.msExitFullscreen ||
       function () {}).call(document);
      return;
    }
    var enter = target.requestFullscreen || target.webkitRequestFullscreen ||
      target.msRequestFullscreen;
    if (!enter) { return; }
    var promise = enter.call(target);
    if (promise && promise['catch']) { promise['catch'](function () {}); }
  }
  function toggleHelp() {
    if (!help) {
      help = document.createElement('div');
      help.id = 'keys-help';
      // Styled here, so that every page that takes the keys shows the list alike.
      var style = help.style;
      style.position = 'fixed';
      style.top = '60px';
      style.right = '24px';
      style.zIndex = '10';
      style.padding = '10px 16px';
      style.background = 'rgba(20, 26, 37, 0.94)';
      style.border = '1px solid #3c4866';
      style.borderRadius = '6px';
      style.color = '#e8ecf3';
      style.fontSize = '13px';
      var table = document.createElement('table');
      for (var i = 0; i < HELP.length; i++) {
        var row = table.insertRow(-1);
        var name = row.insertCell(-1);
        name.style.paddingRight = '14px';
        name.style.color = '#7fb2ff';
        name.appendChild(document.createTextNode(HELP[i][0]));
        row.insertCell(-1).appendChild(document.createTextNode(HELP[i][1]));
      }
      help.appendChild(table);
      help.onclick = toggleHelp;
      document.body.appendChild(help);
      help.style.display = 'none';
    }
    help.style.display = help.style.display === 'none' ? 'block' : 'none';
    if (help.style.display === 'block' && hooks) {
      hooks.post('keys-help', { shown: help.innerText || help.textContent || '' });
    }
  }
  function seekBy(seconds) {
    var p = player();
    if (!p || !isFinite(p.duration)) { return; }
    p.currentTime = Math.max(0, Math.min(p.duration, p.currentTime + seconds));
    hooks.post('seek', { by: seconds });
  }
  function setVolume(volume) {
    var p = player();
    if (!p) { return; }
    p.volume = Math.round(Math.max(0, Math.min(1, volume)) * 100) / 100;
    p.muted = false;
    remember('volume', p.volume);
    hooks.flash(_('Volume {0}%', Math.round(p.volume * 100)));
  }
  function setSpeed(step) {
    var p = player();
    if (!p) { return; }
    var at = 0;
    for (var i = 0; i < SPEEDS.length; i++) {
      if (Math.abs(SPEEDS[i] - p.playbackRate) < Math.abs(SPEEDS[at] - p.playbackRate)) { at = i; }
    }
    at = Math.max(0, Math.min(SPEEDS.length - 1, at + step));
    p.playbackRate = SPEEDS[at];
    remember('speed', p.playbackRate);
    if (window.MiravueChoices) { MiravueChoices.set('speed', p.playbackRate); }
    hooks.flash(_('Speed {0}\u00d7', p.playbackRate));
    hooks.post('speed', { speed: p.playbackRate });
  }
  function togglePlay() {
    var p = player();
    if (!p) { return; }
    if (p.paused) {
      var promise = p.play();
      if (promise && promise['catch']) { promise['catch'](function () {}); }
    } else {
      p.pause();
    }
  }

  // How long one frame of what plays lasts: as the browser showed its frames while it played,
  // else a common rate.
  function frameSeconds(p) {
    var seen = p.miravueFrameSeconds;
    return typeof seen === 'number' && seen > 0 ? seen : DEFAULT_FRAME_SECONDS;
  }
  // The film's own rate, from the steps between the frames shown one after the other: the mean
  // of their middle half (a late frame or a busy machine moves single steps, not the middle
  // ones), taken as the usual rate it is nearest to.
  function rateOfSteps(steps) {
    var sorted = steps.slice().sort(function (a, b) { return a - b; });
    var from = Math.floor(sorted.length / 4), to = sorted.length - from, sum = 0;
    for (var i = from; i < to; i++) { sum += sorted[i]; }
    var mean = sum / (to - from), nearest = 0, error = 1;
    for (var r = 0; r < FRAME_RATES.length; r++) {
      var off = Math.abs(mean * FRAME_RATES[r] - 1);
      if (off < error) { error = off; nearest = FRAME_RATES[r]; }
    }
    if (error < 0.06) { return 1 / nearest; }
    return mean >= 1 / 121 && mean <= 1 / 10 ? mean : 0;
  }
  function watchFrames(element) {
    if (!element.requestVideoFrameCallback) { return; }
    var last = null, steps = [];
    var seen = function (now, frame) {
      if (frame && last && typeof frame.mediaTime === 'number' &&
          (typeof frame.presentedFrames !== 'number' ||
           frame.presentedFrames === last.presentedFrames + 1) && !element.seeking) {
        steps.push(frame.mediaTime - last.mediaTime);
        if (steps.length > FRAME_SAMPLES) { steps.shift(); }
        if (steps.length >= MIN_FRAME_SAMPLES) { element.miravueFrameSeconds = rateOfSteps(steps); }
      }
      last = frame || null;
      element.requestVideoFrameCallback(seen);
    };
    element.requestVideoFrameCallback(seen);
  }
  // One frame on (1) or back (-1): a playing picture stops first, as in the players people
  // know.
  function stepFrame(direction) {
    var p = player();
    if (!p || !isFinite(p.duration)) { return; }
    if (!p.paused) { p.pause(); }
    var frame = frameSeconds(p);
    p.currentTime = Math.max(0, Math.min(p.duration, p.currentTime + direction * frame));
    hooks.post('frame-step', { by: direction, frame: frame });
  }

  // The key's character where the browser says it; older engines give only the code.
  function character(event) {
    if (event.key && event.key.length === 1) { return event.key; }
    var code = event.keyCode;
    if (code === 188 && event.shiftKey) { return '<'; }
    if (code === 190 && event.shiftKey) { return '>'; }
    if (code === 188) { return ','; }
    if (code === 190) { return '.'; }
    if (code === 191 && event.shiftKey) { return '?'; }
    if (code >= 96 && code <= 105) { return String(code - 96); }
    return code >= 48 && code <= 90 ? String.fromCharCode(code).toLowerCase() : '';
  }
  // True when the key was the page's and was used.
  function handle(event) {
    var code = event.keyCode;
    var key = character(event);
    var lower = key.toLowerCase();
    var p = player();
    if (code === 32 || lower === 'k') {
      togglePlay();
    } else if (lower === 'f') {
      toggleFullScreen();
    } else if (code === 37 || code === 39) {
      seekBy(code === 37 ? -5 : 5);
    } else if (lower === 'j' || lower === 'l') {
      seekBy(lower === 'j' ? -10 : 10);
    } else if ((code === 38 || code === 40) && p) {
      setVolume(p.volume + (code === 38 ? 0.1 : -0.1));
    } else if (lower === 'm' && p) {
      p.muted = !p.muted;
      hooks.flash(p.muted ? _('Muted') : _('Sound on'));
    } else if (key === '<' || key === '>') {
      setSpeed(key === '<' ? -1 : 1);
    } else if (key === '.' || key === ',') {
      stepFrame(key === '.' ? 1 : -1);
    } else if ((code === 33 || code === 34) && window.MiravueChapters) {
      return MiravueChapters.step(code === 34 ? 1 : -1);
    } else if (key === '?') {
      toggleHelp();
    } else if (code === 27 && help && help.style.display !== 'none') {
      toggleHelp();
    } else if (key >= '0' && key <= '9' && key.length === 1 && p && isFinite(p.duration)) {
      p.currentTime = p.duration * (key.charCodeAt(0) - 48) / 10;
      hooks.post('seek');
    } else if ((lower === 'n' || lower === 'p') && hooks.step) {
      return hooks.step(lower === 'n' ? 1 : -1);
    } else if ((lower === 'q' || lower === 'a' || lower === 'v') && window.MiravueTracks) {
      return MiravueTracks.cycle(lower === 'q' ? 'quality' : lower === 'a' ? 'audio-track'
        : 'subtitle-track');
    } else if (window.MiravueSubtitles && MiravueSubtitles.key(code)) {
      return true;
    } else {
      return false;
    }
    return true;
  }
  function onKey(event) {
    event = event || window.event;
    var target = event.target || event.srcElement;
    var tag = target && target.tagName ? target.tagName.toLowerCase() : '';
    // Ctrl+H, as in the browsers: what was played.
    if (event.ctrlKey && !event.altKey && (event.keyCode === 72 || event.key === 'h')) {
      MiravuePage.openHistory();
      return;
    }
    // Typing in a field, and the browser's own shortcuts (Ctrl+C), are not the player's.
    if (tag === 'input' || tag === 'textarea' || event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    if (handle(event)) {
      // The focused video's own controls would act on the same key again.
      if (event.preventDefault) { event.preventDefault(); } else { event.returnValue = false; }
      if (event.stopPropagation) { event.stopPropagation(); }
    }
  }

  return {
    // `pageHooks`: player() the element that plays now, post(type, fields), flash(text), and
    // step(direction) where the page has a next and a previous file.
    attach: function (pageHooks) {
      hooks = pageHooks;
      if (window.addEventListener) {
        window.addEventListener('keydown', onKey, true);
        var changed = function () { hooks.post('fullscreen', { on: !!fullScreenElement() }); };
        document.addEventListener('fullscreenchange', changed, false);
        document.addEventListener('webkitfullscreenchange', changed, false);
      } else {
        document.onkeydown = onKey;
      }
    },
    // A new player takes the remembered volume and speed, and full screen on a double click.
    // The speed chosen for the file that plays comes after, with its other choices.
    prepare: function (element) {
      var volume = remembered('volume'), speed = remembered('speed');
      if (volume !== null && volume >= 0 && volume <= 1) { element.volume = volume; }
      if (speed !== null && speed >= SPEEDS[0] && speed <= SPEEDS[SPEEDS.length - 1]) {
        element.playbackRate = speed;
        element.defaultPlaybackRate = speed;
      }
      element.ondblclick = toggleFullScreen;
      watchFrames(element);
      element.onvolumechange = function () {
        if (!element.muted) { remember('volume', element.volume); }
      };
    }
  };
})();

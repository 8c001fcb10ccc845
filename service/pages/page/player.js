/* The player page's script. Plain ES5 and feature tests only: the Windows program's browser
 * control runs it in an older engine, where the plain <video> of the HTML must keep playing
 * and nothing here may throw. */
(function () {
  'use strict';

  var MEDIA_ERRORS = {
    1: _('MEDIA_ERR_ABORTED: the download was stopped'),
    2: _('MEDIA_ERR_NETWORK: the download failed'),
    3: _('MEDIA_ERR_DECODE: the media could not be decoded'),
    4: _('MEDIA_ERR_SRC_NOT_SUPPORTED: the media or its format is not supported')
  };
  // How often the page reports the playing position: enough to follow, not to flood.
  var TIME_EVENT_SECONDS = 1;
  // How long a start may take before the page says what it is waiting for: a picture that
  // stays still with no word looks like a broken player, not a slow server.
  var START_PATIENCE_SECONDS = 8;

  var stage = document.getElementById('stage');
  var player = document.getElementById('player');
  var statusLine = document.getElementById('status');
  var diagnostics = document.getElementById('diagnostics');
  var copyButton = document.getElementById('copy');
  var addressField = document.getElementById('address');
  var state = { kind: '', mime: '', src: '', failed: false, lastTime: -1, stream: null,
                title: '', resumed: false, started: false, plan: {} };
  // The service remembers addresses up to this long (and an event's body is bounded).
  var MAX_REMEMBERED_ADDRESS = 8192;
  var notes = [];

  function text(element, value) {
    if (!element) { return; }
    if ('textContent' in element) { element.textContent = value; } else { element.innerText = value; }
  }

  function setStatus(kind, words) {
    if (!statusLine) { return; }
    statusLine.className = 'status ' + kind;
    text(statusLine, words);
  }

  function note(words) {
    notes.push(words);
    text(diagnostics, notes.join(' \u00b7 '));
  }

  function getJson(path, done) {
    if (!window.XMLHttpRequest || !window.JSON) { done(null); return; }
    var request = MiravuePage.open('GET', path);
    request.onreadystatechange = function () {
      if (request.readyState !== 4) { return; }
      var answer = null;
      try { answer = JSON.parse(request.responseText); } catch (ignored) { answer = null; }
      done(answer);
    };
    request.send(null);
  }

  function firstByteStatus(path, done) {
    if (!window.XMLHttpRequest) { done(0); return; }
    var request = new XMLHttpRequest();
    request.onreadystatechange = function () {
      if (request.readyState === 4) { done(request.status); }
    };
    request.open('GET', path, true);
    request.setRequestHeader('Range', 'bytes=0-0');
    request.send(null);
  }

  // Once the play is where it resumes, each report also says what plays, for the history.
  function report(type, extra) {
    var fields = {};
    var address = stage ? stage.getAttribute('data-src') || '' : '';
    if (state.resumed && address.length <= MAX_REMEMBERED_ADDRESS) {
      fields.history = true;
      fields.address = address;
      fields.title = state.title;
      if (window.MiravueChoices) { fields.choices = MiravueChoices.all(); }
    }
    for (var key in extra || {}) {
      if (Object.prototype.hasOwnProperty.call(extra, key)) { fields[key] = extra[key]; }
    }
    MiravueEvents.report(type, state.kind, player, fields);
  }

  function link(href, words) {
    var anchor = document.createElement('a');
    anchor.href = href;
    anchor.target = '_blank';
    anchor.rel = 'noreferrer';
    text(anchor, words);
    return anchor;
  }

  // `details`, when given, says what was tried; it stays folded until asked for.
  function fail(reason, details) {
    if (state.failed) { return; }
    state.failed = true;
    setStatus('error', _('Error: {0}', reason));
    var message = document.getElementById('message');
    if (message) {
      while (message.firstChild) { message.removeChild(message.firstChild); }
      var heading = document.createElement('h1');
      text(heading, _('This address cannot be played'));
      var why = document.createElement('p');
      text(why, _('{0}.', reason.charAt(0).toUpperCase() + reason.slice(1)));
      var original = document.createElement('p');
      var address = stage ? stage.getAttribute('data-src') : '';
      original.appendChild(document.createTextNode(_('The address: ')));
      original.appendChild(link(address, address));
      message.appendChild(heading);
      message.appendChild(why);
      if (details) {
        var more = document.createElement('details');
        var summary = document.createElement('summary');
        text(summary, _('Details'));
        var said = document.createElement('p');
        text(said, _('{0}.', details.charAt(0).toUpperCase() + details.slice(1)));
        more.appendChild(summary);
        more.appendChild(said);
        message.appendChild(more);
      }
      message.appendChild(original);
      message.removeAttribute('hidden');
    }
    if (player && player.pause) { try { player.pause(); } catch (ignored) { /* nothing to stop */ } }
    report('error', { reason: reason, shown: MiravueText.shown() });
  }

  // A media error says little; the service asks the media server what it answered.
  function explainMediaError() {
    var code = player.error ? player.error.code : 0;
    var reason = MEDIA_ERRORS[code] || _('media error {0}', code);
    if (player.error && player.error.message) { reason += ' (' + player.error.message + ')'; }
    if (state.relayed) {
      // Relayed by the service: its answer to the first byte carries the media server's status.
      firstByteStatus(state.src, function (status) {
        fail(status >= 400 ? _('the media server answered {0}', 'HTTP ' + status) : reason);
      });
      return;
    }
    var src = !state.src || state.src.charAt(0) === '/' ? '' : state.src;
    if (!src) { fail(reason); return; }
    getJson('/probe?url=' + encodeURIComponent(src), function (probe) {
      if (probe && probe.error) {
        fail(probe.error);
      } else if (code === 4 || code === 3) {
        var type = (probe && probe.content_type) || state.mime || _('this format');
        fail(_('no decoder here plays {0} ({1})', type, reason));
      } else {
        fail(reason);
      }
    });
  }

  function watch() {
    if (!player || !player.addEventListener) { return; }
    player.addEventListener('loadedmetadata', function () {
      setStatus('loading', _('Loaded'));
      report('loaded', { duration: player.duration });
    }, false);
    player.addEventListener('playing', function () {
      state.started = true;
      setStatus('playing', _('Playing'));
      report('playing', { shown: MiravueText.shown() });
    }, false);
    player.addEventListener('waiting', function () {
      setStatus('buffering', _('Buffering'));
      report('waiting');
    }, false);
    player.addEventListener('pause', function () {
      if (!state.failed && !player.ended) { setStatus('paused', _('Paused')); report('pause'); }
    }, false);
    player.addEventListener('ended', function () {
      setStatus('ended', _('Ended'));
      report('ended');
    }, false);
    player.addEventListener('volumechange', function () { report('volume'); }, false);
    player.addEventListener('timeupdate', function () {
      if (player.currentTime - state.lastTime >= TIME_EVENT_SECONDS || player.currentTime < state.lastTime) {
        state.lastTime = player.currentTime;
        report('time');
      }
    }, false);
    player.addEventListener('error', function () {
      // With a stream library the element's own error is the library's to explain.
      if (!state.stream) { explainMediaError(); }
    }, false);
  }

  // The page keeps waiting (a slow server may yet send), but says for what.
  function watchStart() {
    setTimeout(function () {
      if (state.failed || state.started) { return; }
      var reason;
      if (!state.src) {
        reason = _('still looking for the media on the page');
      } else if (player.readyState === 0) {
        reason = _('nothing playable has come from the media server in {0} s; still waiting',
                   START_PATIENCE_SECONDS);
      } else {
        reason = _('the media is coming slowly; still waiting');
      }
      setStatus('buffering', _('Waiting: {0}', reason));
      report('slow-start', { reason: reason });
    }, START_PATIENCE_SECONDS * 1000);
  }

  function startPlaying() {
    if (!player.play) { return; }
    var promise = player.play();
    if (promise && promise['catch']) {
      promise['catch'](function (error) {
        // A browser that refuses to start with sound still plays muted rather than not at all.
        if (error && error.name === 'NotAllowedError') {
          note(_('this browser would not start the sound by itself: press play to hear it'));
          player.muted = true;
          player.play();
        }
      });
    }
  }

  // The page's own script tag carries the assets' fingerprint; the libraries go with it.
  function assetQuery() {
    var own = document.getElementById('player-script');
    var src = own ? own.getAttribute('src') || '' : '';
    var question = src.indexOf('?');
    return question >= 0 ? src.slice(question) : '';
  }

  function loadScript(name, done) {
    var script = document.createElement('script');
    script.src = '/page/' + name + assetQuery();
    script.onload = function () { done(true); };
    script.onerror = function () { done(false); };
    document.getElementsByTagName('head')[0].appendChild(script);
  }

  function hasMediaSource() {
    return !!(window.MediaSource || window.WebKitMediaSource);
  }

  function playHls(src) {
    if (!hasMediaSource()) {
      if (player.canPlayType && player.canPlayType('application/vnd.apple.mpegurl')) {
        player.src = src;
        startPlaying();
      } else {
        fail(_('HLS streams need Media Source Extensions, which this browser lacks'));
      }
      return;
    }
    loadScript('hls.min.js', function (loaded) {
      if (!loaded || !window.Hls || !window.Hls.isSupported()) {
        fail(_('the HLS library could not start in this browser'));
        return;
      }
      // Told in which quality and language to start before it loads a segment. Not where:
      // hls.js seeking there itself while the element sets up its buffers (an audio track
      // chosen earlier restored) left WebKit's stream stalled for good on a busy machine, so
      // the resume seeks once the element can play, as before.
      var config = {};
      if (window.MiravueTracks) { config = MiravueTracks.hlsConfig(config); }
      var hls = new window.Hls(config);
      state.stream = hls;
      if (window.MiravueTracks) { MiravueTracks.hls(hls, window.Hls); }
      if (window.MiravueSubtitles) {
        MiravueSubtitles.hls(player, hls, window.Hls, { post: report, flash: flash });
      }
      hls.on(window.Hls.Events.ERROR, function (name, data) {
        if (!data || !data.fatal) { return; }
        var status = data.response && data.response.code;
        fail('HLS ' + data.type + ': ' + data.details + (status ? _(' (the server answered HTTP {0})', status) :
          data.type === 'networkError' ? _(' (no answer, or the server does not let other sites\' players read the stream: CORS)') : ''));
      });
      hls.loadSource(src);
      hls.attachMedia(player);
      startPlaying();
    });
  }

  function playDash(src) {
    if (!hasMediaSource()) {
      fail(_('DASH streams need Media Source Extensions, which this browser lacks'));
      return;
    }
    loadScript('dash.all.min.js', function (loaded) {
      if (!loaded || !window.dashjs) {
        fail(_('the DASH library could not start in this browser'));
        return;
      }
      var dash = window.dashjs.MediaPlayer().create();
      state.stream = dash;
      if (window.MiravueTracks) { MiravueTracks.dash(dash, window.dashjs); }
      dash.on(window.dashjs.MediaPlayer.events.ERROR, function (event) {
        var error = event && event.error;
        fail('DASH: ' + (error && error.message ? error.message : _('the stream could not be played')));
      });
      if (typeof state.plan.position === 'number') {
        dash.initialize(player, src, true, state.plan.position);
      } else {
        dash.initialize(player, src, true);
      }
    });
  }

  function play(kind, src, mime) {
    state.kind = kind;
    state.src = src;
    state.mime = mime || '';
    if (kind === 'hls') {
      playHls(src);
    } else if (kind === 'dash') {
      playDash(src);
    } else {
      if (kind === 'audio' && player.tagName.toLowerCase() !== 'audio') {
        player.className = 'audio-only';
      }
      var start = window.MiravueResume ? MiravueResume.source(src, state.plan) : src;
      if (player.getAttribute('src') !== src && player.getAttribute('src') !== start) {
        player.src = start;
      }
      startPlaying();
    }
  }

  // Where the play starts and with what, before it starts: `plan` from the page or from the
  // answer that handed over the media.
  function prepareStart(plan, kind) {
    state.plan = plan;
    if (window.MiravueChoices) {
      MiravueChoices.begin(plan.choices);
      MiravueChoices.applySpeed(player);
    }
    if (window.MiravueResume) {
      MiravueResume.apply(player, stage, plan, report, function () { state.resumed = true; },
                          kind === 'hls' || kind === 'dash');
    } else {
      state.resumed = true;
    }
  }

  function offerChapters(src) {
    if (!window.MiravueChapters || !src || src.charAt(0) === '/') { return; }
    MiravueChapters.attach(player, stage, '/chapters?media=' + encodeURIComponent(src), report);
  }

  function resolveThenPlay() {
    setStatus('loading', _('Finding the media'));
    getJson('/resolve', function (answer) {
      if (!answer) { fail(_('the player service did not answer')); return; }
      if (answer.resolver) { note(_('resolved by {0}', answer.resolver)); }
      if (!answer.ok) { fail(answer.error || _('the address could not be resolved'), answer.details); return; }
      if (answer.title) { note(answer.title); state.title = answer.title; }
      if (answer.format) { note(_('format {0}', answer.format)); }
      state.relayed = !!answer.relayed;
      prepareStart(window.MiravueResume ? MiravueResume.read(answer.resume) : {}, answer.kind);
      play(answer.kind, answer.src, answer.mime);
      if (answer.kind === 'video' || answer.kind === 'audio') { offerChapters(answer.src); }
    });
  }

  function flash(words) {
    var notice = document.getElementById('notice');
    if (!notice) { return; }
    text(notice, words);
    notice.style.display = 'block';
    if (state.noticeTimer) { clearTimeout(state.noticeTimer); }
    state.noticeTimer = setTimeout(function () { notice.style.display = 'none'; }, 1500);
  }

  // A film copied by its own address may have its subtitles beside it on the same server.
  function offerSubtitles(src) {
    if (!window.MiravueSubtitles || !player.appendChild) { return; }
    MiravueSubtitles.attach(player, '/subtitles?media=' + encodeURIComponent(src),
                            { post: report, flash: flash });
  }

  function setUpCopy() {
    if (!copyButton || !addressField) { return; }
    copyButton.onclick = function () {
      addressField.focus();
      addressField.select();
      var copied = false;
      try { copied = document.execCommand && document.execCommand('copy'); } catch (ignored) { copied = false; }
      text(copyButton, copied ? _('Copied') : _('Press Ctrl+C'));
    };
  }

  setUpCopy();
  if (!stage || !player) { return; }
  var kind = stage.getAttribute('data-kind');
  var src = stage.getAttribute('data-src');
  var mime = stage.getAttribute('data-mime');
  if (window.MiravueKeys) {
    MiravueKeys.attach({ player: function () { return player; }, post: report, flash: flash });
    MiravueKeys.prepare(player);
  }
  // What the page knows of where the play starts goes first: the page's own first reports are
  // then of where it resumes. A page link's comes with its media.
  if (kind === 'video' || kind === 'audio' || kind === 'hls' || kind === 'dash') {
    prepareStart(window.MiravueResume ? MiravueResume.read(stage.getAttribute('data-resume')) : {},
                 kind);
  }
  watch();
  watchStart();
  if (window.MiravueTracks) {
    MiravueTracks.attach(stage, report);
    // A stream library's element lists only what the library gave it: the library's menus hold.
    if (kind === 'video' || kind === 'audio') { MiravueTracks.element(player); }
  }
  if (kind === 'video' || kind === 'audio') {
    offerChapters(src);
    state.kind = kind;
    state.src = src;
    state.mime = mime;
    setStatus('loading', _('Loading'));
    report('page', { mime: mime });
    if (kind === 'video') { offerSubtitles(src); }
    // The media may have got going, or failed, while this script was still on its way.
    if (player.error) {
      explainMediaError();
    } else if (!player.paused && player.readyState >= 3) {
      setStatus('playing', _('Playing'));
      report('playing', { shown: MiravueText.shown() });
    }
  } else if (kind === 'hls' || kind === 'dash') {
    report('page', { mime: mime });
    setStatus('loading', _('Loading the stream'));
    play(kind, src, mime);
  } else {
    report('page', { mime: mime });
    resolveThenPlay();
  }
}());

// The torrent page: polls the torrent's status, plays the chosen file as it downloads and lists
// the files. ES5 only, with no feature a plain <video> page does not already need: the Windows
// program's browser control must run it without a script error.
(function () {
  var hash = document.body.getAttribute('data-hash');
  var stateLine = document.getElementById('state');
  var problem = document.getElementById('problem');
  var stage = document.getElementById('stage');
  var fileTable = document.getElementById('files');
  var notice = document.getElementById('notice');
  var seriesBar = document.getElementById('series');
  // A series: its episodes' file indices in play order, and the files by index.
  var series = [], filesByIndex = {}, prefetched = -1;
  var player = null, playingIndex = -1, listed = false, reported = '', lastTick = -1;
  var started = false;  // the file that plays has shown its first frame
  // Subtitles: the <track> elements of the file that plays, the viewer's timing offset (ms) and
  // whether they are shown (C turns them off and on).
  var subtitleTracks = [], shownTrack = null, subtitleOffset = 0, subtitlesOn = true;
  var noticeTimer = null;

  // The same playback events as every player page, with the torrent and the file.
  function post(type, extra) {
    var fields = { hash: hash, file: playingIndex };
    for (var key in extra || {}) {
      if (Object.prototype.hasOwnProperty.call(extra, key)) { fields[key] = extra[key]; }
    }
    MiravueEvents.report(type, 'torrent', player, fields);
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
  function flash(text) {
    setText(notice, text);
    notice.style.display = 'block';
    if (noticeTimer) { clearTimeout(noticeTimer); }
    noticeTimer = setTimeout(function () { notice.style.display = 'none'; }, 1500);
  }
  // The viewer's first language, as the browser has it from the desktop: "zh" of "zh-CN".
  function desktopLanguage() {
    var language = navigator.language || navigator.userLanguage || '';
    return language.split('-')[0].toLowerCase();
  }
  // Moves a loaded track's cues by what the offset has changed since they were last moved.
  function shiftCues(element) {
    var cues = element.track && element.track.cues;
    var delta = (subtitleOffset - element.miravueApplied) / 1000;
    if (!cues || delta === 0) { return; }
    for (var i = 0; i < cues.length; i++) {
      cues[i].startTime += delta;
      cues[i].endTime += delta;
    }
    element.miravueApplied = subtitleOffset;
  }
  // C: off hides whichever track shows; on shows it again (or the first one).
  function showSubtitles(on) {
    subtitlesOn = on;
    for (var i = 0; i < subtitleTracks.length; i++) {
      if (!on && subtitleTracks[i].track.mode === 'showing') {
        shownTrack = subtitleTracks[i];
        shownTrack.track.mode = 'hidden';
      }
    }
    if (on) { (shownTrack || subtitleTracks[0]).track.mode = 'showing'; }
  }
  function reportCues(element, language) {
    var last = '';
    // Hidden tracks keep time too, so that each track's cues can be followed; `shown` says
    // whether this one is on the screen.
    element.track.oncuechange = function () {
      var active = element.track.activeCues;
      var text = active && active.length ? active[0].text : '';
      if (text && text !== last) {
        post('cue', { language: language, text: text, start: active[0].startTime,
                      shown: element.track.mode === 'showing' });
      }
      last = text;
    };
  }
  // The subtitle files beside the one that plays, as tracks; the first in the desktop's
  // language is shown.
  function addSubtitles(file, target) {
    var request = new XMLHttpRequest();
    request.open('GET', '/torrent/' + hash + '/subtitles/' + file.index, true);
    request.onreadystatechange = function () {
      if (request.readyState !== 4 || request.status !== 200 || target !== player) { return; }
      var tracks;
      try { tracks = JSON.parse(request.responseText); } catch (e) { return; }
      var wanted = desktopLanguage(), chosen = false;
      for (var i = 0; i < tracks.length; i++) {
        var element = document.createElement('track');
        element.kind = 'subtitles';
        element.label = tracks[i].label;
        element.src = tracks[i].src;
        if (tracks[i].language) { element.srclang = tracks[i].language; }
        element.miravueApplied = 0;
        element.onload = (function (e) { return function () { shiftCues(e); }; })(element);
        var matches = tracks[i].language.split('-')[0].toLowerCase() === wanted;
        if (matches && !chosen) {
          chosen = true;
          element['default'] = true;
        }
        target.appendChild(element);
        element.track.mode = element['default'] && subtitlesOn ? 'showing' : 'hidden';
        if (element['default']) { shownTrack = element; }
        reportCues(element, tracks[i].language);
        subtitleTracks.push(element);
      }
      if (tracks.length) {
        post('subtitles', { count: tracks.length, desktop: wanted,
                            shown: shownTrack ? shownTrack.srclang : '' });
      }
    };
    request.send(null);
  }
  function play(file) {
    if (player) { player.pause(); stage.removeChild(player); }
    subtitleTracks = [];
    shownTrack = null;
    started = false;
    playingIndex = file.index;
    player = document.createElement(file.playable === 'audio' ? 'audio' : 'video');
    player.controls = true;
    player.autoplay = true;
    player.id = 'player';
    player.src = '/stream/' + hash + '/' + file.index;
    player.onloadeddata = function () { post('loaded'); };
    player.onplaying = function () { started = true; clearProblem(); post('playing'); };
    player.onwaiting = function () { post('waiting'); };
    player.ontimeupdate = function () {
      var second = Math.floor(player.currentTime);
      if (!player.paused && second !== lastTick) { lastTick = second; post('playing'); }
      prefetchNext();
    };
    player.onended = function () {
      post('ended');
      step(1);
    };
    player.onerror = function () {
      report('Cannot play ' + file.path + ': ' + mediaError(player.error ? player.error.code : 0));
    };
    stage.appendChild(player);
    if (file.playable === 'video') { addSubtitles(file, player); }
    var started = player.play && player.play();
    if (started && started['catch']) { started['catch'](function () {}); }
    markPlaying();
    showSeries();
  }
  function seriesPosition() {
    for (var i = 0; i < series.length; i++) {
      if (series[i] === playingIndex) { return i; }
    }
    return -1;
  }
  // Next (1) or previous (-1) episode; nothing past either end.
  function step(direction) {
    var at = seriesPosition();
    if (at < 0 || at + direction < 0 || at + direction >= series.length) { return false; }
    post(direction > 0 ? 'next' : 'previous');
    play(filesByIndex[series[at + direction]]);
    return true;
  }
  // Near the end of an episode the next one starts downloading, below this one.
  function prefetchNext() {
    var at = seriesPosition();
    if (at < 0 || at + 1 >= series.length || prefetched === series[at + 1] ||
        !isFinite(player.duration)) { return; }
    var left = player.duration - player.currentTime;
    if (left > 60 && player.currentTime < player.duration * 0.9) { return; }
    prefetched = series[at + 1];
    var request = new XMLHttpRequest();
    request.open('GET', '/torrent/' + hash + '/prefetch/' + prefetched, true);
    request.send(null);
    post('prefetch', { next: prefetched });
  }
  function showSeries() {
    var at = seriesPosition();
    seriesBar.style.display = at < 0 ? 'none' : 'block';
    if (at < 0) { return; }
    document.getElementById('previous').disabled = at === 0;
    document.getElementById('next').disabled = at === series.length - 1;
    setText(document.getElementById('episode'), 'Episode ' + (at + 1) + ' of ' + series.length +
            ' · ' + filesByIndex[playingIndex].path);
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
  // Until the first frame, which stage the start is in; then how the download keeps up.
  function describe(s) {
    var peers = s.peers ? s.peers + ' peer(s)' : 'looking for peers';
    if (s.phase === 'metadata') {
      return 'Fetching the torrent\'s file list · ' + peers + ' · ' + Math.floor(s.seconds) + ' s';
    }
    if (!started && s.phase === 'downloading') {
      var before = s.startNeeded > 0
        ? bytes(s.startHave) + ' of ' + bytes(s.startNeeded) + ' before the first frame'
        : 'Starting the file';
      return before + ' · ' + peers + ' · ' + bytes(s.downloadRate) + '/s';
    }
    var text = (s.phase === 'complete' ? 'Downloaded' : 'Downloading ' + (s.progress * 100).toFixed(1) + '%') +
      ' · ' + peers + ' · ' + bytes(s.downloadRate) + '/s';
    if (playingIndex >= 0 && s.phase !== 'complete') {
      text += ' · ' + bytes(s.bufferedAhead) + ' buffered ahead';
      // The file's own rate, once the player knows how long it lasts: a download below it
      // will stall.
      var file = filesByIndex[playingIndex];
      if (player && file && isFinite(player.duration) && player.duration > 0) {
        text += ' · the file plays at ' + bytes(file.size / player.duration) + '/s';
      }
    }
    return text;
  }
  function show(s) {
    setText(stateLine, describe(s));
    if (s.files.length && !listed) {
      listed = true;
      for (var f = 0; f < s.files.length; f++) { filesByIndex[s.files[f].index] = s.files[f]; }
      series = s.series || [];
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
  // Number keys jump to that tenth of the video, as in most web players; N and P go to the
  // next and previous episode; G and H move the subtitles 100 ms earlier or later, C hides
  // and shows them.
  document.onkeydown = function (event) {
    event = event || window.event;
    var key = event.keyCode;
    if (player && key >= 48 && key <= 57 && isFinite(player.duration)) {
      player.currentTime = player.duration * (key - 48) / 10;
      post('seek');
    } else if (subtitleTracks.length && (key === 71 || key === 72)) {
      subtitleOffset += key === 71 ? -100 : 100;
      for (var i = 0; i < subtitleTracks.length; i++) { shiftCues(subtitleTracks[i]); }
      flash('Subtitles ' + (subtitleOffset > 0 ? '+' : '') + (subtitleOffset / 1000).toFixed(1) + ' s');
      post('subtitle-offset', { offset: subtitleOffset });
    } else if (series.length && (key === 78 || key === 80)) {
      step(key === 78 ? 1 : -1);
    } else if (subtitleTracks.length && key === 67) {
      showSubtitles(!subtitlesOn);
      flash(subtitlesOn ? 'Subtitles on' : 'Subtitles off');
      post('subtitles-shown', { on: subtitlesOn });
    }
  };
  document.getElementById('previous').onclick = function () { step(-1); };
  document.getElementById('next').onclick = function () { step(1); };
  poll();
})();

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
  var resumed = false;  // the file that plays is where the history said it stopped
  var noticeTimer = null;

  // The same playback events as every player page, with the torrent and the file.
  // Once the file is where it resumes, each report also counts for the history.
  function post(type, extra) {
    var fields = { hash: hash, file: playingIndex };
    if (resumed && filesByIndex[playingIndex]) {
      fields.history = true;
      fields.title = filesByIndex[playingIndex].path;
      fields.choices = MiravueChoices.all();
    }
    for (var key in extra || {}) {
      if (Object.prototype.hasOwnProperty.call(extra, key)) { fields[key] = extra[key]; }
    }
    MiravueEvents.report(type, 'torrent', player, fields);
  }
  var bytes = MiravueText.bytes, rate = MiravueText.rate;
  function setText(node, text) {
    while (node.firstChild) { node.removeChild(node.firstChild); }
    node.appendChild(document.createTextNode(text));
  }
  function report(reason) {
    setText(problem, reason);
    problem.style.display = 'block';
    if (reported !== reason) {
      reported = reason;
      post('error', { reason: reason, shown: MiravueText.shown() });
    }
  }
  function clearProblem() { problem.style.display = 'none'; reported = ''; }
  function mediaError(code) {
    return ['', _('playback aborted'), _('network error while fetching the media'),
            _('the media could not be decoded'), _('format not supported')][code] || _('media error');
  }
  function flash(text) {
    setText(notice, text);
    notice.style.display = 'block';
    if (noticeTimer) { clearTimeout(noticeTimer); }
    noticeTimer = setTimeout(function () { notice.style.display = 'none'; }, 1500);
  }
  function play(file) {
    if (player) { player.pause(); stage.removeChild(player); }
    started = false;
    resumed = false;
    playingIndex = file.index;
    player = document.createElement(file.playable === 'audio' ? 'audio' : 'video');
    player.controls = true;
    player.autoplay = true;
    player.id = 'player';
    MiravueKeys.prepare(player);
    player.onloadeddata = function () { post('loaded'); };
    player.onplaying = function () {
      started = true;
      clearProblem();
      post('playing', { shown: MiravueText.shown() });
    };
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
      report(_('Cannot play {0}: {1}', file.path, mediaError(player.error ? player.error.code : 0)));
    };
    stage.appendChild(player);
    MiravueTracks.element(player);
    askForStream(file, player);
    markPlaying();
    showSeries();
  }
  // Where the file starts and with what, as the service said with its address: all set before
  // the element has the address, so that its first frame is where the file resumes.
  function prepareStart(file, element, plan) {
    MiravueChoices.begin(plan.choices);
    MiravueChoices.applySpeed(element);
    MiravueResume.apply(element, stage, plan, post, function () { resumed = element === player; });
    if (file.playable === 'video') {
      MiravueSubtitles.attach(element, '/torrent/' + hash + '/subtitles/' + file.index,
                              { post: post, flash: flash });
    }
    MiravueChapters.attach(element, stage, '/torrent/' + hash + '/chapters/' + file.index, post);
  }
  // The file plays from an address the service hands this page for that one file.
  function askForStream(file, element) {
    var request = MiravuePage.open('GET', '/torrent/' + hash + '/stream/' + file.index);
    request.onreadystatechange = function () {
      if (request.readyState !== 4 || element !== player) { return; }
      var answer = null;
      try { answer = JSON.parse(request.responseText); } catch (e) { answer = null; }
      if (request.status !== 200 || !answer || typeof answer.src !== 'string' ||
          answer.src.charAt(0) !== '/') {
        report(_('Cannot play {0}: the player service did not hand out the file', file.path));
        return;
      }
      var plan = MiravueResume.read(answer.resume);
      prepareStart(file, element, plan);
      element.src = MiravueResume.source(answer.src, plan);
      var playing = element.play && element.play();
      if (playing && playing['catch']) { playing['catch'](function () {}); }
    };
    request.send(null);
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
    var request = MiravuePage.open('GET', '/torrent/' + hash + '/prefetch/' + prefetched);
    request.send(null);
    post('prefetch', { next: prefetched });
  }
  function showSeries() {
    var at = seriesPosition();
    seriesBar.style.display = at < 0 ? 'none' : 'block';
    if (at < 0) { return; }
    document.getElementById('previous').disabled = at === 0;
    document.getElementById('next').disabled = at === series.length - 1;
    setText(document.getElementById('episode'), _('Episode {0} of {1}', at + 1, series.length) +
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
    var peers = s.peers ? _n('{0} peer', '{0} peers', s.peers) : _('looking for peers');
    if (s.phase === 'metadata') {
      return _('Fetching the torrent\'s file list') + ' · ' + peers + ' · ' +
        _n('{0} second', '{0} seconds', Math.floor(s.seconds));
    }
    if (!started && s.phase === 'downloading') {
      var before = s.startNeeded > 0
        ? _('{0} of {1} before the first frame', bytes(s.startHave), bytes(s.startNeeded))
        : _('Starting the file');
      return before + ' · ' + peers + ' · ' + rate(s.downloadRate);
    }
    var text = (s.phase === 'complete' ? _('Downloaded')
      : _('Downloading {0}%', (s.progress * 100).toFixed(1))) + ' · ' + peers + ' · ' + rate(s.downloadRate);
    if (playingIndex >= 0 && s.phase !== 'complete') {
      text += ' · ' + _('{0} buffered ahead', bytes(s.bufferedAhead));
      // The file's own rate, once the player knows how long it lasts: a download below it
      // will stall.
      var file = filesByIndex[playingIndex];
      if (player && file && isFinite(player.duration) && player.duration > 0) {
        text += ' · ' + _('the file plays at {0}', rate(file.size / player.duration));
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
      report(_('No playable file in this torrent: {0}.', names.join(', ') +
             (s.files.length > 20 ? ', ...' : '')));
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
    var request = MiravuePage.open('GET', '/torrent/' + hash + '/status');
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
  MiravueTracks.attach(stage, post);
  MiravueKeys.attach({ player: function () { return player; }, post: post, flash: flash,
                       step: function (direction) { return series.length > 0 && step(direction); } });
  document.getElementById('previous').onclick = function () { step(-1); };
  document.getElementById('next').onclick = function () { step(1); };
  poll();
})();

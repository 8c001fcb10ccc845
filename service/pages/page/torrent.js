// The torrent page: polls the torrent's status, plays the chosen file as it downloads and lists
// the files. ES5 only, with no feature a plain <video> page does not already need: the Windows
// program's browser control must run it without a script error.
(function () {
  var hash = document.body.getAttribute('data-hash');
  var stateLine = document.getElementById('state');
  var problem = document.getElementById('problem');
  var stage = document.getElementById('stage');
  var fileTable = document.getElementById('files');
  var player = null, playingIndex = -1, listed = false, reported = '', lastTick = -1;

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
  function play(file) {
    if (player) { player.pause(); stage.removeChild(player); }
    playingIndex = file.index;
    player = document.createElement(file.playable === 'audio' ? 'audio' : 'video');
    player.controls = true;
    player.autoplay = true;
    player.id = 'player';
    player.src = '/stream/' + hash + '/' + file.index;
    player.onloadeddata = function () { post('loaded'); };
    player.onplaying = function () { clearProblem(); post('playing'); };
    player.onwaiting = function () { post('waiting'); };
    player.ontimeupdate = function () {
      var second = Math.floor(player.currentTime);
      if (!player.paused && second !== lastTick) { lastTick = second; post('playing'); }
    };
    player.onerror = function () {
      report('Cannot play ' + file.path + ': ' + mediaError(player.error ? player.error.code : 0));
    };
    stage.appendChild(player);
    var started = player.play && player.play();
    if (started && started['catch']) { started['catch'](function () {}); }
    markPlaying();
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
  function describe(s) {
    if (s.phase === 'metadata') {
      return 'Fetching the torrent\'s file list · ' + s.peers + ' peer(s) · ' + Math.floor(s.seconds) + ' s';
    }
    var text = (s.phase === 'complete' ? 'Downloaded' : 'Downloading ' + (s.progress * 100).toFixed(1) + '%') +
      ' · ' + s.peers + ' peer(s) · ' + bytes(s.downloadRate) + '/s';
    if (playingIndex >= 0 && s.phase !== 'complete') {
      text += ' · ' + bytes(s.bufferedAhead) + ' buffered ahead';
    }
    return text;
  }
  function show(s) {
    setText(stateLine, describe(s));
    if (s.files.length && !listed) {
      listed = true;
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
  // Number keys jump to that tenth of the video, as in most web players.
  document.onkeydown = function (event) {
    event = event || window.event;
    var key = event.keyCode;
    if (player && key >= 48 && key <= 57 && isFinite(player.duration)) {
      player.currentTime = player.duration * (key - 48) / 10;
      post('seek');
    }
  };
  poll();
})();

// A file's chapters, as the service read them from the file: a mark for each on a strip under
// the player's seek bar (its name on hover, a click goes there), a menu of them, and Page Up /
// Page Down to the previous and next. ES5 only, as the pages that load it.
var MiravueChapters = (function () {
  // Page Up within this many seconds of a chapter's start goes to the one before it, as in
  // the players people know: a first press goes back to the start of the chapter that plays.
  var BACK_GRACE_SECONDS = 2;
  var chapters = [], player = null, strip = null, post = function () {};

  function clear() {
    chapters = [];
    if (strip && strip.parentNode) { strip.parentNode.removeChild(strip); }
    strip = null;
    var menu = document.getElementById('chapter-menu');
    if (menu && window.MiravueTracks && MiravueTracks.menu) {
      MiravueTracks.menu('chapter-menu', _('Chapters'), [], -1, function () {});
    }
  }
  function clock(seconds) {
    var total = Math.floor(seconds), minutes = Math.floor(total / 60), rest = total % 60;
    return minutes + ':' + (rest < 10 ? '0' : '') + rest;
  }
  function go(index, how) {
    if (!player || index < 0 || index >= chapters.length) { return false; }
    player.currentTime = chapters[index].start;
    post('chapter', { index: index, start: chapters[index].start, by: how });
    return true;
  }
  // The index of the chapter that plays at `time`; -1 before the first.
  function at(time) {
    var found = -1;
    for (var i = 0; i < chapters.length; i++) {
      if (chapters[i].start <= time + 0.001) { found = i; }
    }
    return found;
  }
  function drawMarks(stage) {
    var duration = player.duration;
    if (!isFinite(duration) || duration <= 0 || strip) { return; }
    strip = document.createElement('div');
    strip.id = 'chapters';
    var style = strip.style;
    style.position = 'relative';
    style.height = '8px';
    style.margin = '2px 0 0';
    style.background = '#2a3346';
    style.borderRadius = '2px';
    for (var i = 0; i < chapters.length; i++) {
      var mark = document.createElement('div');
      mark.className = 'chapter-mark';
      mark.title = chapters[i].title || _('Chapter {0}', i + 1);
      mark.style.position = 'absolute';
      mark.style.top = '0';
      mark.style.bottom = '0';
      mark.style.width = '3px';
      mark.style.cursor = 'pointer';
      mark.style.background = '#8fb8ff';
      mark.style.left = Math.min(100, chapters[i].start / duration * 100) + '%';
      mark.onclick = (function (index) { return function () { go(index, 'mark'); }; })(i);
      strip.appendChild(mark);
    }
    stage.parentNode.insertBefore(strip, stage.nextSibling);
    post('chapters', { count: chapters.length, marks: chapters.length,
                       starts: chapters.map ? chapters.map(function (c) { return c.start; }) : [] });
  }
  function offerMenu() {
    if (!window.MiravueTracks || !MiravueTracks.menu) { return; }
    var options = [];
    for (var i = 0; i < chapters.length; i++) {
      options.push({ text: clock(chapters[i].start) + ' ' + (chapters[i].title || _('Chapter {0}', i + 1)),
                     value: i });
    }
    MiravueTracks.menu('chapter-menu', _('Chapters'), options, 0, function (value) {
      go(parseInt(value, 10), 'menu');
    });
  }
  // Only what is a chapter: a start in seconds, in order, and a name as text.
  function valid(list) {
    var kept = [];
    for (var i = 0; list && i < list.length && i < 1000; i++) {
      var start = list[i] && list[i].start;
      if (typeof start === 'number' && isFinite(start) && start >= 0 &&
          (!kept.length || start > kept[kept.length - 1].start)) {
        kept.push({ start: start, title: typeof list[i].title === 'string' ? list[i].title : '' });
      }
    }
    return kept;
  }

  return {
    // Asks the service at `path` for the chapters of what `element` plays, and shows them
    // once the element knows its length.
    attach: function (element, stage, path, report) {
      clear();
      player = element;
      post = report;
      if (!window.XMLHttpRequest || !window.JSON || !element.addEventListener) { return; }
      var request = MiravuePage.open('GET', path);
      request.onreadystatechange = function () {
        if (request.readyState !== 4 || request.status !== 200 || player !== element) { return; }
        var answer = null;
        try { answer = JSON.parse(request.responseText); } catch (e) { answer = null; }
        chapters = valid(answer && answer.chapters);
        if (chapters.length < 2) { chapters = []; return; }
        offerMenu();
        if (element.readyState >= 1) { drawMarks(stage); }
        element.addEventListener('loadedmetadata', function () { drawMarks(stage); }, false);
        element.addEventListener('durationchange', function () { drawMarks(stage); }, false);
        // The menu names the chapter that plays.
        element.addEventListener('timeupdate', function () {
          var menu = document.getElementById('chapter-menu'), now = at(element.currentTime);
          if (menu && now >= 0 && menu.value !== String(now)) { menu.value = String(now); }
        }, false);
      };
      request.send(null);
    },
    // Page Down (1) and Page Up (-1); false where there are no chapters to go to.
    step: function (direction) {
      if (!player || !chapters.length) { return false; }
      var now = at(player.currentTime);
      if (direction > 0) { return go(now + 1, 'key'); }
      if (now >= 0 && player.currentTime - chapters[now].start > BACK_GRACE_SECONDS) {
        return go(now, 'key');
      }
      return go(Math.max(0, now - 1), 'key');
    }
  };
})();

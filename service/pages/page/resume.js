// A play of something watched before starts where it stopped, with a notice that a click (or
// 0, the start) takes back. The service knows where (the page's own playback events told it)
// and says so before the play starts: in the page, or with the media's address. The element
// is put there before it shows a frame. ES5 only, as the pages that load it.
var MiravueResume = (function () {
  function clock(seconds) {
    var total = Math.floor(seconds), hours = Math.floor(total / 3600);
    var minutes = Math.floor(total / 60) % 60, rest = total % 60;
    var two = function (n) { return (n < 10 ? '0' : '') + n; };
    return hours > 0 ? hours + ':' + two(minutes) + ':' + two(rest) : minutes + ':' + two(rest);
  }
  function notice(stage, text, onStartOver) {
    var box = document.createElement('div');
    box.id = 'resume-notice';
    var style = box.style;
    style.position = 'absolute';
    style.left = '12px';
    style.bottom = '56px';
    style.zIndex = '3';
    style.padding = '6px 12px';
    style.background = 'rgba(20, 26, 37, 0.9)';
    style.borderRadius = '4px';
    style.color = '#e8ecf3';
    style.fontSize = '14px';
    box.appendChild(document.createTextNode(text + ' \u00b7 '));
    var again = document.createElement('a');
    again.href = '#';
    again.style.color = '#8fb8ff';
    again.appendChild(document.createTextNode(_('Start over')));
    again.onclick = function () { onStartOver(); return false; };
    box.appendChild(again);
    stage.appendChild(box);
    return box;
  }

  // The plan as the service wrote it: a JSON text (the page's data-resume) or an answer's
  // object. Nothing usable reads as a first play.
  function read(value) {
    var plan = value;
    if (typeof value === 'string') {
      try { plan = window.JSON ? JSON.parse(value) : null; } catch (e) { plan = null; }
    }
    if (!plan || typeof plan !== 'object') { return {}; }
    if (typeof plan.position !== 'number' || !isFinite(plan.position) || plan.position < 0) {
      delete plan.position;
    }
    if (!plan.choices || typeof plan.choices !== 'object') { plan.choices = {}; }
    return plan;
  }

  return {
    read: read,
    // A media address that names where it starts (a media fragment, which the browser seeks
    // to as it loads); an address with a fragment of its own is left alone.
    source: function (src, plan) {
      if (!plan || typeof plan.position !== 'number' || src.indexOf('#') >= 0) { return src; }
      return src + '#t=' + plan.position.toFixed(3);
    },
    // Puts `player` where `plan` says, as soon as it knows its length and before it plays; a
    // stream library (`library`) has been told the start itself and is only checked. `post`
    // reports what happened; `settled()` is called once the play is where it starts: until
    // then the page's position reports would overwrite the one asked for.
    apply: function (player, stage, plan, post, settled, library) {
      if (!player || !stage || !plan || typeof plan.position !== 'number') { settled(); return; }
      var at = plan.position, box = null, done = false;
      var hide = function () {
        if (box && box.parentNode) { box.parentNode.removeChild(box); }
      };
      var go = function () {
        // Once: the element may report its metadata again (a stream library's reload).
        if (done || !isFinite(player.duration) || (library && player.readyState < 3)) { return; }
        done = true;
        if (at >= player.duration) { settled(); return; }
        if (Math.abs(player.currentTime - at) > 0.5) { player.currentTime = at; }
        box = notice(stage, _('Resumed at {0}', clock(at)), function () {
          player.currentTime = 0;
          hide();
          post('start-over');
        });
        setTimeout(hide, 10000);
        settled();
        post('resumed', { at: at });
      };
      if (!player.addEventListener) { settled(); return; }
      // Before the page's own listeners: its first report of the play is then where it resumes.
      player.addEventListener('loadedmetadata', go, false);
      // A seek while a stream library still sets up its buffers (an audio track chosen earlier
      // restored) was seen to leave the stream stalled for good: a library's play is checked
      // once the element can play.
      player.addEventListener('canplay', go, false);
      player.addEventListener('seeked', function () {
        // Back at the start by a key: the notice has done its work.
        if (done && player.currentTime < 1) { hide(); }
      }, false);
      if (player.readyState >= 1) { go(); }
    }
  };
})();

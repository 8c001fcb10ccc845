// A play of something watched before starts where it stopped, with a notice that a click (or
// 0, the start) takes back. The service knows where: the page's own playback events told it.
// ES5 only, as the pages that load it.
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

  return {
    // `address` and `file` name the play as the page's events do (file -1 for an address);
    // `post(type, fields)` reports what happened; `settled()` is called once the play is where
    // it starts: until then the page's position reports would overwrite the one asked for.
    apply: function (player, stage, address, file, post, settled) {
      if (!window.XMLHttpRequest || !window.JSON || !player || !stage) { settled(); return; }
      var request = MiravuePage.open('GET', '/history/position?u=' + encodeURIComponent(address) +
                                     (file >= 0 ? '&f=' + file : ''));
      request.onreadystatechange = function () {
        if (request.readyState !== 4) { return; }
        var answer = null;
        try { answer = JSON.parse(request.responseText); } catch (e) { answer = null; }
        if (request.status !== 200 || !answer || typeof answer.position !== 'number') {
          settled();
          return;
        }
        var at = answer.position, box = null, done = false;
        var hide = function () {
          if (box && box.parentNode) { box.parentNode.removeChild(box); }
        };
        var go = function () {
          // Once: the element may report its metadata again (a stream library's reload).
          if (done || !isFinite(player.duration) || at >= player.duration) { return; }
          done = true;
          player.currentTime = at;
          box = notice(stage, _('Resumed at {0}', clock(at)), function () {
            player.currentTime = 0;
            hide();
            post('start-over');
          });
          setTimeout(hide, 10000);
          settled();
          post('resumed', { at: at });
        };
        // A seek as soon as the metadata is known, while a stream library is still setting up
        // its buffers (an audio track chosen earlier restored), was seen to leave the stream
        // stalled for good: the seek waits until the element can play.
        if (player.readyState >= 3) { go(); }
        if (player.addEventListener) {
          player.addEventListener('canplay', go, false);
          // Back at the start by a key: the notice has done its work.
          player.addEventListener('seeked', function () {
            if (done && player.currentTime < 1) { hide(); }
          }, false);
        }
      };
      request.send(null);
    }
  };
})();

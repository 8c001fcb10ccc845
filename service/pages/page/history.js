// The history page: 1 to 9 play that entry again, as its number beside it says; Remove and
// Clear change the history with this page's token. ES5 only, as every page of the player.
(function () {
  var links = [], anchors = document.getElementsByTagName('a');
  for (var i = 0; i < anchors.length; i++) {
    if (anchors[i].className === 'play') { links.push(anchors[i]); }
  }
  // Once the page is on the screen: the frame after the next has been painted.
  var shown = function () {
    MiravueEvents.report('history-page', 'history', null,
                         { count: links.length, shown: MiravueText.shown() });
  };
  if (window.requestAnimationFrame) {
    window.requestAnimationFrame(function () { window.requestAnimationFrame(shown); });
  } else {
    shown();
  }
  document.onkeydown = function (event) {
    event = event || window.event;
    var number = event.keyCode >= 97 && event.keyCode <= 105 ? event.keyCode - 96
      : event.keyCode - 48;
    if (number >= 1 && number <= 9 && number <= links.length && !event.ctrlKey && !event.altKey) {
      window.location.href = links[number - 1].href;
    }
  };

  // Takes `node` off the page once the service has made the change at `path`.
  function change(path, node) {
    var request = MiravuePage.open('POST', path);
    request.onreadystatechange = function () {
      if (request.readyState === 4 && request.status >= 200 && request.status < 300 &&
          node && node.parentNode) {
        node.parentNode.removeChild(node);
      }
    };
    request.send(null);
  }
  var buttons = document.getElementsByTagName('button');
  for (var j = 0; j < buttons.length; j++) {
    var action = buttons[j].getAttribute('data-action');
    if (action) {
      buttons[j].onclick = (function (button, path) {
        return function () {
          var row = button;
          while (row && row.tagName && row.tagName.toLowerCase() !== 'tr') { row = row.parentNode; }
          change(path, button.id === 'clear' ? document.getElementById('entries') : row);
          if (button.id === 'clear') { button.parentNode.removeChild(button); }
          return false;
        };
      })(buttons[j], action);
    }
  }
})();

// The page's own requests to its own service. Each carries the page's token in a header that
// the service hands this page alone: a media element, a playlist or segment fetch (hls.js and
// dash.js run in this same page) and another origin never send it. So only calls made through
// here add it, never a hook on every XMLHttpRequest. ES5 only, as every page of the player.
var MiravuePage = (function () {
  var token = '';
  var metas = document.getElementsByTagName('meta');
  for (var i = 0; i < metas.length; i++) {
    if (metas[i].getAttribute('name') === 'miravue-page') {
      token = metas[i].getAttribute('content') || '';
    }
  }

  // An opened request to one of the service's own routes (a path, never a whole address).
  function open(method, path) {
    var request = new XMLHttpRequest();
    request.open(method, path, true);
    if (token && path.charAt(0) === '/' && path.charAt(1) !== '/') {
      request.setRequestHeader('X-Miravue-Page', token);
    }
    return request;
  }

  // The history opens at a one-time address that the service gives this page.
  function openHistory() {
    if (!window.XMLHttpRequest || !window.JSON) { return; }
    var request = open('GET', '/history/open');
    request.onreadystatechange = function () {
      if (request.readyState !== 4 || request.status !== 200) { return; }
      var answer = null;
      try { answer = JSON.parse(request.responseText); } catch (e) { answer = null; }
      if (answer && typeof answer.url === 'string' && answer.url.charAt(0) === '/') {
        window.location.href = answer.url;
      }
    };
    request.send(null);
  }

  var anchors = document.getElementsByTagName('a');
  for (var j = 0; j < anchors.length; j++) {
    if (anchors[j].className === 'history-link') {
      anchors[j].onclick = function () { openHistory(); return false; };
    }
  }

  return { open: open, openHistory: openHistory };
})();

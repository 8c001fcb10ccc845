// The page's texts in the viewer's language. The page's lang attribute (the service chose it
// from the browser's Accept-Language) names the catalog in catalog.js, which the build makes
// from the same po/*.po files as the service's own texts. A text with no translation stays
// English. {0}, {1}... are filled from the arguments after the text, so that a translation may
// order them as its language does. ES5 only, as every page of the player.
var MiravueText = (function () {
  var root = document.documentElement;
  var tag = (root && root.getAttribute && root.getAttribute('lang')) || 'en';
  var catalogs = window.MiravueCatalogs || {};
  var catalog = Object.prototype.hasOwnProperty.call(catalogs, tag) ? catalogs[tag] : null;

  function forms(msgid) {
    if (!catalog || !Object.prototype.hasOwnProperty.call(catalog.messages, msgid)) { return null; }
    return catalog.messages[msgid];
  }
  function fill(pattern, args, first) {
    return pattern.replace(/\{(\d)\}/g, function (whole, index) {
      var at = first + Number(index);
      return at < args.length ? String(args[at]) : whole;
    });
  }
  // _(text, args...)
  function _(msgid) {
    var found = forms(msgid);
    return fill(found ? found[0] : msgid, arguments, 1);
  }
  // _n(singular, plural, count, args...): {0} is the count.
  function _n(singular, pluralText, count) {
    var found = forms(singular), text;
    if (found) {
      text = found[Math.max(0, Math.min(catalog.plural(count), found.length - 1))];
    } else {
      text = count === 1 ? singular : pluralText;
    }
    return fill(text, arguments, 2);
  }
  // Sizes and speeds as the language writes them.
  function bytes(n) {
    if (n >= 1073741824) { return _('{0} GiB', (n / 1073741824).toFixed(2)); }
    if (n >= 1048576) { return _('{0} MiB', (n / 1048576).toFixed(1)); }
    if (n >= 1024) { return _('{0} KiB', (n / 1024).toFixed(0)); }
    return _('{0} B', n);
  }
  function rate(bytesPerSecond) { return _('{0}/s', bytes(bytesPerSecond)); }
  function clock(seconds) {
    var total = Math.floor(seconds), hours = Math.floor(total / 3600);
    var minutes = Math.floor(total / 60) % 60, rest = total % 60;
    var two = function (n) { return (n < 10 ? '0' : '') + n; };
    return hours > 0 ? hours + ':' + two(minutes) + ':' + two(rest) : minutes + ':' + two(rest);
  }
  // The text a viewer sees now, for the page's playback events (the log shows what they read).
  function shown() {
    var body = document.body;
    var words = body ? (body.innerText || body.textContent || '') : '';
    return words.length > 2000 ? words.slice(0, 2000) : words;
  }

  return { lang: tag, get: _, plural: _n, bytes: bytes, rate: rate, clock: clock,
           shown: shown };
})();
var _ = MiravueText.get, _n = MiravueText.plural;

// The page's events reach the service one at a time, in the order the page made them.
// Runs events.js as a page would (after page.js, which sends the page's token), against a fake
// XMLHttpRequest the test answers by hand.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const vm = require('node:vm');

const TOKEN = '0123456789abcdef0123456789abcdef';

function loadEvents() {
  const sent = [];
  class FakeRequest {
    open(method, path) {
      this.method = method; this.path = path; this.readyState = 1; this.headers = {};
    }
    setRequestHeader(name, value) { this.headers[name] = value; }
    send(body) {
      if (FakeRequest.failNext) { FakeRequest.failNext = false; throw new Error('refused'); }
      this.body = JSON.parse(body);
      sent.push(this);
    }
    answer() { this.readyState = 4; this.onreadystatechange(); }
  }
  const meta = { getAttribute: (name) => (name === 'name' ? 'miravue-page' : TOKEN) };
  const document = { getElementsByTagName: (tag) => (tag === 'meta' ? [meta] : []) };
  const page = { JSON, Math, String, Object, isFinite, XMLHttpRequest: FakeRequest, document };
  page.window = page;
  vm.createContext(page);
  vm.runInContext(fs.readFileSync(process.argv[3], 'utf8') + '\nthis.MiravuePage = MiravuePage;',
                  page);
  vm.runInContext(fs.readFileSync(process.argv[2], 'utf8') + '\nthis.MiravueEvents = MiravueEvents;',
                  page);
  const player = { currentTime: 0, duration: 12, paused: false, muted: false, volume: 1 };
  const report = (type, time) => {
    player.currentTime = time;
    page.MiravueEvents.report(type, 'torrent', player, {});
  };
  const inFlight = () => sent.filter((r) => r.readyState !== 4);
  return { sent, report, inFlight, FakeRequest };
}

test('a report waits for the one before it to be answered', () => {
  const { sent, report, inFlight } = loadEvents();
  report('playing', 1.5);
  report('seek', 9.6);
  report('playing', 9.6);
  assert.equal(sent.length, 1);
  assert.deepEqual(inFlight().map((r) => r.body.type), ['playing']);
  sent[0].answer();
  assert.deepEqual(inFlight().map((r) => [r.body.type, r.body.time]), [['seek', 9.6]]);
  sent[1].answer();
  sent[2].answer();
  assert.deepEqual(sent.map((r) => [r.method, r.path, r.body.type, r.body.time]),
                   [['POST', '/event', 'playing', 1.5], ['POST', '/event', 'seek', 9.6],
                    ['POST', '/event', 'playing', 9.6]]);
  assert.ok(sent.every((r) => r.timeout > 0), 'every request has a time limit');
  assert.ok(sent.every((r) => r.headers['X-Miravue-Page'] === TOKEN), 'each carries the token');
});

test('a request that cannot be sent does not hold the ones after it', () => {
  const { sent, report, FakeRequest } = loadEvents();
  FakeRequest.failNext = true;
  report('loaded', 0);
  report('playing', 0.2);
  assert.deepEqual(sent.map((r) => r.body.type), ['playing']);
  sent[0].answer();
  report('pause', 3);
  assert.deepEqual(sent.map((r) => r.body.type), ['playing', 'pause']);
});

test('a service that never answers loses the oldest waiting reports, not the newest', () => {
  const { sent, report } = loadEvents();
  for (let second = 0; second < 250; second++) { report('playing', second); }
  assert.equal(sent.length, 1);
  for (let i = 0; i < sent.length; i++) { sent[i].answer(); }
  const times = sent.map((r) => r.body.time);
  assert.equal(times[0], 0);
  assert.equal(times[times.length - 1], 249, 'the newest report is still sent');
  assert.ok(times.length <= 101, `at most the waiting reports and the one in flight: ${times.length}`);
  assert.deepEqual(times.slice(1), [...times.slice(1)].sort((a, b) => a - b), 'still in order');
});

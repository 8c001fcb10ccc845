// A start that keeps the viewer waiting says what it waits for, and keeps waiting.
// Runs player.js as the play page would, against fake page elements and a clock the test moves.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const vm = require('node:vm');

function element(attributes) {
  const listeners = {};
  return {
    attributes: attributes || {},
    listeners,
    style: {},
    textContent: '',
    tagName: 'VIDEO',
    getAttribute(name) { return name in this.attributes ? this.attributes[name] : null; },
    setAttribute(name, value) { this.attributes[name] = String(value); },
    addEventListener(type, listener) { (listeners[type] = listeners[type] || []).push(listener); },
    fire(type) { (listeners[type] || []).forEach((listener) => listener()); },
  };
}

// player.js as the page loads it: after the catalog and text.js (argv 3 and 4), in the page's
// language.
function openPage(kind, lang) {
  const timers = [];
  const reports = [];
  const stage = element({ 'data-kind': kind, 'data-src': 'http://127.0.0.1:9/film.mp4',
                          'data-mime': 'video/mp4' });
  const player = element();
  Object.assign(player, { readyState: 0, paused: true, error: null, currentTime: 0,
                          play() { return null; }, pause() {} });
  const status = element();
  const elements = { stage, player, status };
  const page = {
    document: { getElementById: (id) => elements[id] || null,
                documentElement: element({ lang: lang || 'en' }) },
    setTimeout: (callback, ms) => { timers.push({ callback, ms }); return timers.length; },
    clearTimeout() {},
    MiravueEvents: { report: (type, kind, element, fields) => reports.push({ type, fields }) },
    JSON, Math, String, Object, isFinite,
  };
  page.window = page;
  vm.createContext(page);
  vm.runInContext(fs.readFileSync(process.argv[3], 'utf8'), page);
  vm.runInContext(fs.readFileSync(process.argv[4], 'utf8'), page);
  vm.runInContext(fs.readFileSync(process.argv[2], 'utf8'), page);
  const later = () => timers.splice(0).forEach((timer) => timer.callback());
  return { player, status, reports, timers, later };
}

test('a server that sends nothing is named once the patience runs out', () => {
  const { status, reports, timers, later } = openPage('video');
  assert.deepEqual(timers.map((timer) => timer.ms), [8000]);
  assert.deepEqual(reports.map((r) => r.type), ['page']);
  later();
  const slow = reports.filter((r) => r.type === 'slow-start');
  assert.equal(slow.length, 1);
  assert.match(slow[0].fields.reason, /nothing playable has come from the media server in 8 s/);
  assert.match(status.textContent, /^Waiting: nothing playable/);
  assert.ok(!reports.some((r) => r.type === 'error'), 'the page keeps waiting');
});

test('media that has begun to come is called slow, not silent', () => {
  const { player, reports, later } = openPage('video');
  player.readyState = 1;
  later();
  assert.match(reports.find((r) => r.type === 'slow-start').fields.reason, /coming slowly/);
});

test('a start in time, or a failure already shown, says nothing more', () => {
  const started = openPage('video');
  started.player.fire('playing');
  started.later();
  assert.ok(!started.reports.some((r) => r.type === 'slow-start'));
  assert.equal(started.status.textContent, 'Playing');

  const failed = openPage('video');
  failed.player.error = { code: 4 };
  failed.player.fire('error');
  failed.later();
  assert.deepEqual(failed.reports.map((r) => r.type), ['page', 'error']);
});

test('a viewer who reads Chinese is told in Chinese, with the same wait', () => {
  const { status, reports, later } = openPage('video', 'zh-CN');
  later();
  const slow = reports.filter((r) => r.type === 'slow-start');
  assert.equal(slow.length, 1);
  assert.equal(slow[0].fields.reason, '媒体服务器 8 秒内没有传来可播放的内容，仍在等待');
  assert.equal(status.textContent, '等待中：媒体服务器 8 秒内没有传来可播放的内容，仍在等待');
});

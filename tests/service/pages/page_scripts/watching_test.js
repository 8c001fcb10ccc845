// Watching, finer: a resumed play is put where it stopped before the page's own first report,
// the viewer's choices for a file are found again in a list that moved, Page Up / Page Down go
// between chapters, and . and , step one frame. Runs the catalog (argv 3), text.js,
// choices.js, resume.js, chapters.js and keys.js as a page loads them, against fakes of the
// browser objects they use.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vm = require('node:vm');

const scripts = path.resolve(process.argv[2]);

function element(tag) {
  const listeners = {};
  return {
    tagName: tag.toUpperCase(), style: {}, childNodes: [], listeners, parentNode: null,
    appendChild(child) { child.parentNode = this; this.childNodes.push(child); return child; },
    removeChild(child) { this.childNodes.splice(this.childNodes.indexOf(child), 1); child.parentNode = null; },
    insertBefore(child) { return this.appendChild(child); },
    addEventListener(type, listener) { (listeners[type] = listeners[type] || []).push(listener); },
    fire(type) { (listeners[type] || []).forEach((listener) => listener()); },
    getAttribute() { return null; },
  };
}

function loadPage() {
  const posted = [];
  const requests = [];
  class FakeRequest {
    open(method, target) { this.target = target; }
    setRequestHeader() {}
    send() { requests.push(this); }
    answer(body) {
      this.readyState = 4; this.status = 200; this.responseText = JSON.stringify(body);
      this.onreadystatechange();
    }
  }
  const body = element('body');
  const document = {
    body,
    createElement: element,
    createTextNode: (text) => ({ text }),
    addEventListener() {},
    getElementById: () => null,
    documentElement: { lang: 'en' },
  };
  const page = { JSON, Math, String, Object, Array, isFinite, parseInt, parseFloat, document,
                 navigator: { language: 'en-GB' }, XMLHttpRequest: FakeRequest,
                 setTimeout() {}, clearTimeout() {} };
  page.window = page;
  vm.createContext(page);
  vm.runInContext('var MiravuePage = { open: function (m, p) { var r = new XMLHttpRequest(); ' +
                  'r.open(m, p); return r; } };', page);
  vm.runInContext(fs.readFileSync(process.argv[3], 'utf8'), page);
  for (const name of ['text', 'choices', 'resume', 'chapters', 'keys']) {
    vm.runInContext(fs.readFileSync(path.join(scripts, name + '.js'), 'utf8'), page);
  }
  const player = Object.assign(element('video'), {
    currentTime: 0, duration: 20, paused: true, readyState: 0, playbackRate: 1,
    pause() { this.paused = true; },
  });
  const stage = element('div');
  element('main').appendChild(stage);
  const post = (type, fields) => posted.push({ type, fields: fields || {} });
  vm.runInContext('MiravueKeys.attach({ player: function () { return thePlayer; }, ' +
                  'post: thePost, flash: function () {} });',
                  Object.assign(page, { thePlayer: player, thePost: post,
                                        addEventListener(type, listener) { page.onKey = listener; } }));
  const press = (key, keyCode) => page.onKey({ key, keyCode: keyCode || 0, target: body,
                                               preventDefault() {}, stopPropagation() {} });
  return { page, player, stage, posted, requests, post, press };
}

test('a resumed play is where it stopped before the page reports its metadata', () => {
  const { page, player, stage, posted, post } = loadPage();
  let settled = false;
  const plan = page.MiravueResume.read('{"position": 6.5, "duration": 20}');
  assert.equal(page.MiravueResume.source('http://h/a.mp4', plan), 'http://h/a.mp4#t=6.500');
  assert.equal(page.MiravueResume.source('http://h/a.mp4#x', plan), 'http://h/a.mp4#x');
  page.MiravueResume.apply(player, stage, plan, post, () => { settled = true; }, false);
  // The page's own report comes after, as player.js adds its listener after.
  let reported = null;
  player.addEventListener('loadedmetadata', () => { reported = player.currentTime; });
  player.readyState = 1;
  player.fire('loadedmetadata');
  assert.equal(reported, 6.5);
  assert.ok(settled);
  assert.deepEqual(posted.map((p) => p.type), ['resumed']);
});

test('a stream library told the start is only checked once it can play', () => {
  const { page, player, stage, post } = loadPage();
  let settled = false;
  page.MiravueResume.apply(player, stage, page.MiravueResume.read({ position: 30 }), post,
                           () => { settled = true; }, true);
  player.readyState = 1;
  player.duration = 60;
  player.fire('loadedmetadata');
  assert.equal(player.currentTime, 0);
  assert.ok(!settled);
  player.readyState = 3;
  player.currentTime = 30;  // where the library started it
  player.fire('canplay');
  assert.ok(settled);
  assert.equal(player.currentTime, 30);
});

test('a first play, or a plan that is no plan, starts at the start', () => {
  const { page, player, stage, post } = loadPage();
  for (const value of [null, '', 'not json', '{"position": -3}', '{"position": "6"}']) {
    let settled = false;
    page.MiravueResume.apply(player, stage, page.MiravueResume.read(value), post,
                             () => { settled = true; }, false);
    assert.ok(settled, String(value));
  }
  player.readyState = 1;
  player.fire('loadedmetadata');
  assert.equal(player.currentTime, 0);
});

test('a choice is found again by its name, else by its place', () => {
  const { page } = loadPage();
  const tracks = [{ language: 'en', label: 'English' }, { language: 'fr', label: 'Fran\u00e7ais' }];
  page.MiravueChoices.begin({ audio: { track: 0, language: 'fr', label: 'Fran\u00e7ais' },
                              subtitle: { track: -1 }, speed: 1.5, unknown: 1 });
  assert.equal(page.MiravueChoices.find('audio', tracks), 1);
  assert.equal(page.MiravueChoices.find('subtitle', tracks), -1);
  assert.equal(page.MiravueChoices.find('quality', tracks), null);
  assert.deepEqual(Object.keys(page.MiravueChoices.all()).sort(), ['audio', 'speed', 'subtitle']);
  page.MiravueChoices.begin({ audio: { track: 1 } });
  assert.equal(page.MiravueChoices.find('audio', tracks), 1);
  page.MiravueChoices.begin({ audio: { track: 0, language: 'de', label: '' } });
  assert.equal(page.MiravueChoices.find('audio', tracks), null);
});

test('Page Down and Page Up go between the chapters', () => {
  const { page, player, stage, posted, requests, post, press } = loadPage();
  page.MiravueChapters.attach(player, stage, '/chapters?media=x', post);
  requests[0].answer({ chapters: [{ start: 0, title: 'Opening' }, { start: 6, title: 'Ball' },
                                  { start: 13, title: 'Credits' }, { start: 2, title: 'late' },
                                  { start: 'x' }] });
  player.readyState = 1;
  player.fire('loadedmetadata');
  const marks = posted.find((p) => p.type === 'chapters');
  assert.deepEqual(Array.from(marks.fields.starts), [0, 6, 13]);
  const cases = [
    [1, 34, 6], [6, 34, 13], [13, 34, 13],  // Page Down; nothing after the last
    [9, 33, 6],                             // Page Up: the start of the chapter that plays
    [7, 33, 0],                             // just past a start: the one before
  ];
  for (const [from, keyCode, to] of cases) {
    player.currentTime = from;
    press('', keyCode);
    assert.equal(player.currentTime, to, `from ${from} by key ${keyCode}`);
  }
});

test('a list of fewer than two chapters, or none that read, shows nothing', () => {
  const { page, player, stage, posted, requests, post, press } = loadPage();
  page.MiravueChapters.attach(player, stage, '/chapters?media=x', post);
  requests[0].answer({ chapters: [{ start: 4, title: 'Only' }], error: 'x' });
  player.readyState = 1;
  player.fire('loadedmetadata');
  player.currentTime = 1;
  press('', 34);
  assert.equal(player.currentTime, 1);
  assert.ok(!posted.some((p) => p.type === 'chapters'));
});

test('. and , step one frame on and back, a playing picture stopping first', () => {
  const { player, posted, press } = loadPage();
  player.currentTime = 2;
  player.readyState = 2;
  for (let i = 0; i < 5; i++) { press('.', 190); }
  assert.ok(Math.abs(player.currentTime - (2 + 5 / 30)) < 1e-9, String(player.currentTime));
  press(',', 188);
  assert.ok(Math.abs(player.currentTime - (2 + 4 / 30)) < 1e-9);
  // The frame rate the browser showed, where it did.
  player.miravueFrameSeconds = 1 / 25;
  player.paused = false;
  press('.', 190);
  assert.ok(player.paused);
  assert.ok(Math.abs(player.currentTime - (2 + 4 / 30 + 1 / 25)) < 1e-9);
  assert.equal(posted.filter((p) => p.type === 'frame-step').length, 7);
  // Not past either end.
  player.currentTime = 0.01;
  press(',', 188);
  assert.equal(player.currentTime, 0);
});

test('a frame is as long as the frames of the film were shown, at its usual rate', () => {
  const { page, player, press } = loadPage();
  let callback = null;
  player.requestVideoFrameCallback = (next) => { callback = next; };
  page.MiravueKeys.prepare(player);
  // 25 frames a second, shown with the jitter of a busy machine, one frame dropped.
  const jitter = [0.004, -0.006, 0.002, 0, -0.003, 0.007, -0.001, 0.003, -0.005, 0.001, 0, 0.002];
  let shown = 0;
  for (let frame = 0; frame < 24; frame++) {
    if (frame === 10) { continue; }
    callback(0, { mediaTime: frame / 25 + jitter[frame % jitter.length], presentedFrames: ++shown });
  }
  player.currentTime = 3;
  player.readyState = 2;
  press('.', 190);
  assert.ok(Math.abs(player.currentTime - (3 + 1 / 25)) < 1e-9, String(player.currentTime));
});

// The page scripts' texts: text.js reads the catalog the build makes from po/*.po, in the
// language the page's lang attribute names. Runs catalog.js (argv 2) and text.js (argv 3).
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const vm = require('node:vm');

function pageIn(lang) {
  const page = {
    document: { documentElement: { getAttribute: (name) => (name === 'lang' ? lang : null) } },
    Object, Number, String, Math,
  };
  page.window = page;
  vm.createContext(page);
  vm.runInContext(fs.readFileSync(process.argv[2], 'utf8'), page);
  vm.runInContext(fs.readFileSync(process.argv[3], 'utf8'), page);
  return page;
}

test('a Chinese page reads the catalog, an English one the texts as written', () => {
  assert.equal(pageIn('zh-CN')._('Start over'), '从头播放');
  assert.equal(pageIn('en')._('Start over'), 'Start over');
  // A language with no catalog reads English.
  assert.equal(pageIn('fr')._('Start over'), 'Start over');
});

test('parts are filled where the translation puts them', () => {
  const zh = pageIn('zh-CN');
  assert.equal(zh._('Episode {0} of {1}', 2, 10), '第 2 集，共 10 集');
  assert.equal(zh._('{0} of {1} before the first frame', '1 MiB', '3 MiB'),
               '首帧前需 3 MiB，已有 1 MiB');
  assert.equal(pageIn('en')._('Cannot play {0}: {1}', 'a.mkv'), 'Cannot play a.mkv: {1}');
});

test('plural forms follow each language', () => {
  const en = pageIn('en'), zh = pageIn('zh-CN');
  assert.equal(en._n('{0} peer', '{0} peers', 1), '1 peer');
  assert.equal(en._n('{0} peer', '{0} peers', 3), '3 peers');
  assert.equal(zh._n('{0} peer', '{0} peers', 1), '1 个节点');
  assert.equal(zh._n('{0} peer', '{0} peers', 3), '3 个节点');
});

test('sizes and rates in the language\'s own forms', () => {
  const zh = pageIn('zh-CN').MiravueText, en = pageIn('en').MiravueText;
  assert.equal(en.bytes(512), '512 B');
  assert.equal(zh.bytes(512), '512 字节');
  assert.equal(zh.bytes(1610612736), '1.50 GiB');
  assert.equal(en.rate(1572864), '1.5 MiB/s');
  assert.equal(zh.rate(1572864), '1.5 MiB/秒');
  assert.equal(zh.clock(3725), '1:02:05');
});

test('a catalog entry named like an object\'s own property is no translation', () => {
  assert.equal(pageIn('zh-CN')._('constructor'), 'constructor');
  assert.equal(pageIn('toString')._('Start over'), 'Start over');
});

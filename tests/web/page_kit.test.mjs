// The page kit's own pieces, which need no page: the scope that undoes what a mounted part
// set up, the frame batching the pages draw through, and the one escaping function.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';

// The kit's modules are page modules outside any node package: loaded from their text.
const kit = (name) =>
  import(`data:text/javascript,${encodeURIComponent(readFileSync(new URL(`../../web/js/lib/${name}`, import.meta.url), 'utf8'))}`);

describe('a scope', () => {
  test('undoes its listeners, timers and subscriptions on dispose, once', async () => {
    const { createScope, liveCounts } = await kit('scope.js');
    const target = new EventTarget();
    let heard = 0;
    let stopped = 0;
    const scope = createScope();
    scope.on(target, 'ping', () => (heard += 1));
    scope.every(10_000, () => {});
    scope.after(10_000, () => {});
    scope.hold(() => (stopped += 1));
    assert.deepEqual(liveCounts(), { listeners: 1, timers: 2, subscriptions: 1 });
    target.dispatchEvent(new Event('ping'));
    scope.dispose();
    scope.dispose();
    target.dispatchEvent(new Event('ping'));
    assert.equal(heard, 1);
    assert.equal(stopped, 1);
    assert.deepEqual(liveCounts(), { listeners: 0, timers: 0, subscriptions: 0 });
    assert.equal(scope.disposed, true);
    assert.throws(() => scope.every(10, () => {}), /disposed/);
  });

  test('a timeout that has run, or one stopped early, is no longer counted', async () => {
    const { createScope, liveCounts } = await kit('scope.js');
    const scope = createScope();
    await new Promise((resolve) => scope.after(1, resolve));
    const stop = scope.every(10_000, () => {});
    stop();
    assert.deepEqual(liveCounts(), { listeners: 0, timers: 0, subscriptions: 0 });
    scope.dispose();
  });
});

describe('a timer kept while its page is shown', () => {
  test('stops while the document is hidden and runs at once when it shows again', async (t) => {
    t.mock.timers.enable({ apis: ['setInterval'] });
    const { createScope, liveCounts } = await kit('scope.js');
    const doc = new EventTarget();
    const turn = (state) => {
      doc.visibilityState = state;
      doc.dispatchEvent(new Event('visibilitychange'));
    };
    let runs = 0;
    const scope = createScope();
    doc.visibilityState = 'visible';
    scope.everyWhileShown(1000, () => (runs += 1), doc);
    t.mock.timers.tick(2500);
    assert.equal(runs, 2, 'every second while shown');
    turn('hidden');
    t.mock.timers.tick(10_000);
    assert.equal(runs, 2, 'nothing while hidden');
    turn('visible');
    assert.equal(runs, 3, 'at once when shown again');
    turn('visible');
    assert.equal(runs, 3, 'a second "visible" starts no second timer');
    t.mock.timers.tick(1000);
    assert.equal(runs, 4, 'then every second again');
    scope.dispose();
    turn('hidden');
    turn('visible');
    t.mock.timers.tick(5000);
    assert.equal(runs, 4, 'nothing after dispose');
    assert.deepEqual(liveCounts(), { listeners: 0, timers: 0, subscriptions: 0 });
  });

  test('waits for the first show when its page starts hidden', async (t) => {
    t.mock.timers.enable({ apis: ['setInterval'] });
    const { createScope } = await kit('scope.js');
    const doc = new EventTarget();
    doc.visibilityState = 'hidden';
    let runs = 0;
    const scope = createScope();
    const stop = scope.everyWhileShown(1000, () => (runs += 1), doc);
    t.mock.timers.tick(5000);
    assert.equal(runs, 0);
    doc.visibilityState = 'visible';
    doc.dispatchEvent(new Event('visibilitychange'));
    t.mock.timers.tick(1000);
    assert.equal(runs, 2);
    stop();
    t.mock.timers.tick(5000);
    assert.equal(runs, 2, 'stopped early');
    scope.dispose();
  });
});

describe('a hidden page', () => {
  test('pauses its animations while its document is hidden, and only then', async () => {
    const { pauseAnimationsWhileHidden } = await kit('hidden_page.js');
    const classes = new Set();
    const doc = new EventTarget();
    doc.visibilityState = 'hidden';
    doc.documentElement = {
      classList: { toggle: (name, on) => (on ? classes.add(name) : classes.delete(name)) },
    };
    pauseAnimationsWhileHidden(doc);
    assert.deepEqual([...classes], ['page-hidden'], 'a page that starts hidden');
    for (const [state, paused] of [['visible', false], ['hidden', true], ['visible', false]]) {
      doc.visibilityState = state;
      doc.dispatchEvent(new Event('visibilitychange'));
      assert.equal(classes.has('page-hidden'), paused, state);
    }
  });
});

describe('the frame batching', () => {
  test('work asked for twice before a frame is done once, the latest, in first-asked order', async () => {
    const { dropFrameWork, inNextFrame, manualFrames } = await kit('frames.js');
    const frames = manualFrames();
    const done = [];
    const draw = {};
    const size = {};
    const dropped = {};
    inNextFrame(draw, () => done.push('draw 1'));
    inNextFrame(size, () => done.push('size'));
    inNextFrame(draw, () => done.push('draw 2'));
    inNextFrame(dropped, () => done.push('dropped'));
    dropFrameWork(dropped);
    assert.deepEqual(done, [], 'nothing before the frame');
    assert.equal(frames.step(), true);
    assert.deepEqual(done, ['draw 2', 'size']);
    assert.equal(frames.step(), false, 'no frame is asked for without work');
  });

  test('work asked for while a frame is flushed waits for the next one', async () => {
    const { inNextFrame, manualFrames } = await kit('frames.js');
    const frames = manualFrames();
    const done = [];
    const key = {};
    inNextFrame(key, () => inNextFrame(key, () => done.push('again')));
    frames.step();
    assert.deepEqual(done, []);
    frames.step();
    assert.deepEqual(done, ['again']);
  });
});

test('escapeHtml leaves no markup in what it escapes', async () => {
  const { escapeHtml } = await kit('dom.js');
  assert.equal(escapeHtml(`<img src=x onerror="a('b')">&`), '&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;');
});

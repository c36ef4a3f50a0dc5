// The buff monitor window against the real back end: buff records go through the meter's buff
// handlers (the test host's "feed_buff"), and the page's clock is Playwright's, moved by hand.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { invokeAwaiting, invokeFrom, launchBrowser, openPage, pauseClock, startHost } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const WAIT = { timeout: 20_000 };
const MAIN = 7;
const TARGET = 900;

// Twelve slots of the gladiator's layout; the first three are the ones the tests light.
const LAYOUT = [
  { code: '18730000', kind: 'boss' },
  { code: '19130000', kind: 'self' },
  { code: '19140000', kind: 'self' },
  ...Array.from({ length: 9 }, (_, i) => ({ code: String(11100000 + i * 10000), kind: 'self' })),
];

describe('the buff monitor window', () => {
  let host;
  let browser;
  let page;

  // Feeds a buff record and waits until the page has had the "meter-buff" event it sends, so
  // that a page-clock step that follows has something to redraw.
  const feed = (buff) => invokeAwaiting(page, 'feed_buff', buff, 'meter-buff');
  const pageNow = () => page.evaluate(() => Date.now());
  // The back end's buff times are the machine's: the page clock is put back to them, and its
  // timers are moved by hand.
  const sync = () => page.clock.setSystemTime(Date.now());
  const slot = (code) =>
    page.$eval(`#bfGrid .g[data-code="${code}"]`, (el) => ({
      classes: [...el.classList],
      cd: el.querySelector('.cd')?.textContent ?? null,
    }));
  const rows = () =>
    page.$$eval('#list .row', (list) =>
      list.map((row) => ({ name: row.querySelector('.nm').title, time: row.querySelector('.tm').textContent })));
  const settings = (value) =>
    page.evaluate((v) => window.dispatchEvent(new CustomEvent('meter-settings-changed', { detail: v })), value);
  const resizes = async () => {
    const { ok } = await invokeFrom(page, 'window_calls', { label: 'meter-buff' });
    return ok.filter((c) => c.startsWith('resize ')).map((c) => c.split(' ')[1]);
  };

  before(async () => {
    host = await startHost({ args: ['--meter', 'on'], ownHome: true });
    browser = await launchBrowser();
    page = await openPage(browser, host.pageUrl('meter-buff.html', 'meter-buff'), {
      ready: READY,
      storage: {
        'meter-buff-layouts': JSON.stringify({ gladiator: LAYOUT }),
        'meter-overlay-settings': JSON.stringify({ buffCompact: true }),
      },
      before: (p) => p.clock.install(),
    });
    // The main actor, a gladiator, hits the target: it becomes his current target.
    await invokeFrom(page, 'feed_fight', {
      main: { id: MAIN, name: 'Alpha', job: 5 },
      target: { id: TARGET },
      hits: [{ actor: MAIN, damage: 100 }],
    });
    // A second ahead: on a loaded machine the page clock runs on past a nearer time before
    // the pause reaches it, and a pause in the past is refused.
    await pauseClock(page);
    await page.clock.runFor(5_000); // a snapshot pull learns the main actor and target
  });

  after(async () => {
    await browser?.close();
    assert.equal(await host?.stop(), 0);
  });

  test('a target debuff lights its family slot with a countdown', async () => {
    await feed({ target: TARGET, actor: MAIN, skill: 187300001, durationMs: 8000 });
    const { ok: [, , entries] } = await invokeFrom(page, 'meter_buff_snapshot');
    const end = entries.find((e) => e.skillCode === 187300001).lastEndMs;
    await sync();
    await page.clock.runFor(300); // the debounced redraw
    const left = () => pageNow().then((now) => String(Math.max(1, Math.ceil((end - now) / 1000))));
    let lit = await slot('18730000');
    assert.ok(lit.classes.includes('active'), lit.classes.join(' '));
    assert.ok(lit.classes.includes('boss'));
    assert.equal(lit.cd, await left());
    await page.clock.runFor(2_000);
    lit = await slot('18730000');
    assert.equal(lit.cd, await left());
    assert.ok((await slot('19140000')).classes.includes('off'), 'nothing lights the other slots');
  });

  test('the compact window is sized from all twelve slots, once', async () => {
    assert.deepEqual(await resizes(), ['420x98']);
    await settings({ buffCompact: true, buffActiveOnly: true });
    await page.clock.runFor(300);
    assert.equal(await page.$$eval('#bfGrid .g', (g) => g.length), 1, 'only the lit slot is drawn');
    assert.deepEqual(await resizes(), ['420x98'], 'the size is unchanged, so no second resize');
  });

  test('a permanent buff shows ∞ and goes when the back end ends it', async () => {
    await settings({ buffCompact: false });
    await feed({ target: MAIN, actor: MAIN, skill: 191400001 });
    await page.clock.runFor(300);
    assert.deepEqual((await rows()).find((r) => r.name === '191400001'), { name: '191400001', time: '∞' });
    assert.ok((await slot('19140000')).classes.includes('active'));
    await feed({ removeFrom: MAIN });
    await page.clock.runFor(300);
    assert.equal((await rows()).find((r) => r.name === '191400001'), undefined);
  });

  test('an ended buff shows -- and goes 30 s after its end', async () => {
    await feed({ target: TARGET, actor: MAIN, skill: 187300002, durationMs: 1000 });
    await sync();
    await page.clock.runFor(2_000);
    assert.deepEqual((await rows()).find((r) => r.name === '187300002'), { name: '187300002', time: '--' });
    await page.clock.runFor(30_000);
    assert.equal((await rows()).find((r) => r.name === '187300002'), undefined);
  });

  test('names are shown as text, never as markup', async () => {
    const shown = await page.evaluate(async () => {
      const { createScope } = await import('/js/lib/scope.js');
      const { mountList } = await import('/js/meter_buff/list.js');
      const scope = createScope();
      const names = { 123456789: '<img src=x onerror="window.__owned=1">' };
      const list = mountList(scope, { t: (k) => k, names: () => names });
      const item = { code: 123456789, kind: 'self', permanent: false, remain: 1000, total: 2000, stack: 1, active: true };
      list.draw({ own: [item], debuffs: [] });
      const row = document.querySelector('#list .row .nm');
      const out = { text: row.textContent, images: document.querySelectorAll('#list img').length };
      scope.dispose();
      return out;
    });
    assert.deepEqual(shown, { text: '<img src=x onerror="window.__owned=1">', images: 0 });
  });
});

describe('the buff monitor window before the main actor is known', () => {
  let host;
  let browser;

  before(async () => {
    host = await startHost({ args: ['--meter', 'on'], ownHome: true });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    assert.equal(await host?.stop(), 0);
  });

  test('lays out the class the main page remembered, stored as plain text', async () => {
    const page = await openPage(browser, host.pageUrl('meter-buff.html', 'meter-buff'), {
      ready: READY,
      storage: {
        'meter-buff-class': 'ranger',
        'meter-buff-layouts': JSON.stringify({ gladiator: LAYOUT, ranger: LAYOUT.slice(0, 3) }),
      },
    });
    await page.waitForFunction(() => document.querySelectorAll('#bfGrid .g').length === 3, null, WAIT);
  });
});

// The main page's tutorial centre against the real back end (the test host's "main" window and
// the program's dispatcher), fetching its list from two loopback servers of this test's own as
// the web service's primary and fallback origins; the page's clock is Playwright's, paused and
// moved by hand, so that a stalled request times out when the test says.

import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { eventually, invokeFrom, openPage, ownHost, pauseClock } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const LIST_PATH = '/dps-admin/api/tutorials';
const BUILTIN_ITEMS = 16;

/**
 * A loopback server of the web service: `reply` answers each request ({status, body}, or null
 * to leave it hanging until released); `requests` counts what reached the list's path.
 */
async function serviceServer() {
  const held = [];
  const server = {
    requests: 0,
    reply: () => ({ status: 404, body: 'no list here' }),
    origin: '',
    // Answers every request left hanging with `answer`.
    release(answer) {
      for (const res of held.splice(0)) send(res, answer);
    },
  };
  const send = (res, { status = 200, body }) => {
    res.writeHead(status, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
    res.end(typeof body === 'string' ? body : JSON.stringify(body));
  };
  const http = createServer((req, res) => {
    if (req.url !== LIST_PATH) return send(res, { status: 404, body: 'no such path' });
    server.requests += 1;
    const answer = server.reply();
    if (answer === null) held.push(res);
    else send(res, answer);
  });
  await new Promise((resolve) => http.listen(0, '127.0.0.1', resolve));
  server.origin = `http://127.0.0.1:${http.address().port}`;
  server.close = () => {
    server.release({ status: 503, body: 'closing' });
    http.closeAllConnections();
    return new Promise((resolve) => http.close(resolve));
  };
  return server;
}

const list = (groups) => ({ ok: true, groups });
const group = (id, name, items, emoji = '🎬') => ({ id, name, emoji, items });
const item = (id, title, extra = {}) => ({ id, title, dur: '1:00', url: '', cover: '', descr: '', status: 'live', ...extra });

describe('the tutorial centre', () => {
  const own = ownHost(['--main', 'on']);
  let primary;
  let fallback;

  before(async () => {
    primary = await serviceServer();
    fallback = await serviceServer();
  });
  after(async () => {
    await primary.close();
    await fallback.close();
  });

  const setOrigins = async (page, origins) =>
    assert.deepEqual(await invokeFrom(page, 'set_service_origins', origins), { ok: null });

  /**
   * The main page in English with the page clock paused, `storage` in its local storage and its
   * console lines of the centre collected; the service origins as `origins` before it loads.
   */
  async function openCentrePage({ storage = {}, origins = { primary: primary.origin, fallback: fallback.origin } } = {}) {
    const lines = [];
    const page = await openPage(own.browser, own.host.pageUrl('index.html', 'main'), {
      ready: READY,
      storage: { 'dps-lang': 'en', ...storage },
      before: async (p) => {
        p.on('console', (m) => {
          if (m.text().startsWith('[tut]')) lines.push(m.text());
        });
        await p.clock.install();
      },
    });
    await setOrigins(page, origins);
    await page.reload();
    await page.waitForFunction(READY);
    await pauseClock(page);
    return { page, lines };
  }

  const shown = (page) =>
    page.evaluate(() => ({
      sub: document.getElementById('tutSub').textContent,
      nav: [...document.querySelectorAll('#tutNav .tut-cat')].map((b) => `${b.querySelector('.tut-emoji').textContent}${b.querySelector('.tut-cat-name').textContent}:${b.querySelector('.tut-count').textContent}${b.classList.contains('on') ? '*' : ''}`),
      cards: [...document.querySelectorAll('#tutGrid .tut-card')].map((c) => c.querySelector('.tut-name').textContent),
      empty: document.querySelector('#tutGrid .tut-empty')?.textContent ?? null,
    }));
  const loaded = (page) => page.waitForFunction(() => document.getElementById('tutSub').textContent !== 'Loading…');
  const cache = (page) => page.evaluate(() => localStorage.getItem('tq-tut-cache'));

  test('without a service origin set, the first opening shows the built-in list at once', async () => {
    const { page, lines } = await openCentrePage({ origins: { primary: '', fallback: '' } });
    await page.click('#tutBtn');
    await loaded(page);
    const view = await shown(page);
    assert.equal(view.sub, `${BUILTIN_ITEMS} videos`);
    assert.deepEqual(view.nav.map((n) => n.split(':')[0]), ['🚀新手必看', '📊战斗数据（水表）', '✨Buff 与屏幕特效', '⌨宏 · 连发 / 序列', '📅活动时刻表', '🔔战斗辅助', '🔧常见问题 · 排障']);
    assert.equal(view.nav[0], '🚀新手必看:3*');
    assert.equal(view.cards[0], '水表怎么开：启动、摆位、看懂 DPS 条');
    assert.equal(await cache(page), null, 'the built-in list is not cached');
    assert.ok(lines.some((l) => l.includes('接口与备用接口都不可用 → 使用内置数据（7 组）')), lines.join('\n'));
    assert.equal(primary.requests + fallback.requests, 0);
    await page.close();
  });

  test('a primary that stalls for 3000 ms is given up and the fallback list is shown and cached', async () => {
    primary.reply = () => null;
    fallback.reply = () => ({ body: list([group('g1', 'Fallback', [item('F1', 'From the fallback')])]) });
    const { page, lines } = await openCentrePage();
    const before = { primary: primary.requests, fallback: fallback.requests };
    await page.click('#tutBtn');
    await eventually(() => primary.requests === before.primary + 1, 'the primary asked');
    await page.clock.runFor(2999);
    assert.equal((await shown(page)).sub, 'Loading…');
    assert.equal(fallback.requests, before.fallback);
    await page.clock.runFor(1);
    await loaded(page);
    assert.deepEqual(await shown(page), { sub: '1 videos', nav: ['🎬Fallback:1*'], cards: ['From the fallback'], empty: null });
    assert.ok(lines.some((l) => l === `[tut] 失败 ${primary.origin}${LIST_PATH} → 超时 3s`), lines.join('\n'));
    assert.ok(lines.some((l) => l === `[tut] 接口命中 ${fallback.origin}${LIST_PATH} 分组 1`), lines.join('\n'));
    assert.deepEqual(JSON.parse(await cache(page)).groups.map((g) => g.id), ['g1']);
    primary.release({ status: 503, body: '' });
    await page.close();
  });

  test('a reply whose ok is the text "true" is no data, and the cache is shown before the built-in list', async () => {
    primary.reply = () => ({ body: { ok: 'true', groups: [group('x', 'Wrong', [item('W', 'Wrong')])] } });
    fallback.reply = () => ({ status: 500, body: 'down' });
    const cached = JSON.stringify(list([group('c', 'Cached', [item('C1', 'Cached one'), item('C2', 'Cached two')])]));
    const { page, lines } = await openCentrePage({ storage: { 'tq-tut-cache': cached } });
    await page.click('#tutBtn');
    await loaded(page);
    assert.deepEqual(await shown(page), { sub: '2 videos', nav: ['🎬Cached:2*'], cards: ['Cached one', 'Cached two'], empty: null });
    assert.ok(lines.includes(`[tut] 失败 ${primary.origin}${LIST_PATH} → 返回结构不合法（缺 ok/groups）`), lines.join('\n'));
    assert.ok(lines.includes(`[tut] 失败 ${fallback.origin}${LIST_PATH} → HTTP 500`), lines.join('\n'));
    assert.ok(lines.includes('[tut] 接口与备用接口都不可用 → 使用缓存数据（1 组）'), lines.join('\n'));
    assert.equal(await cache(page), cached, 'the cache stays as it was');
    await page.close();
  });

  test('an empty list is cached and shown as the empty state, also in the next opening without the service', async () => {
    primary.reply = () => ({ body: list([]) });
    const { page } = await openCentrePage();
    await page.click('#tutBtn');
    await loaded(page);
    assert.deepEqual(await shown(page), { sub: '0 videos', nav: [], cards: [], empty: 'No guides yet' });
    assert.equal(await cache(page), '{"ok":true,"groups":[]}');
    await page.click('#tutClose');
    primary.reply = () => ({ status: 500, body: '' });
    fallback.reply = () => ({ status: 500, body: '' });
    await page.click('#tutBtn');
    await loaded(page);
    assert.deepEqual(await shown(page), { sub: '0 videos', nav: [], cards: [], empty: 'No guides yet' }, 'not the built-in list');
    await page.close();
  });

  test('a reply that comes after the dialog was closed and opened again is dropped', async () => {
    const { page } = await openCentrePage({ storage: { 'tq-tut-cache': JSON.stringify(list([])) } });
    primary.reply = () => null;
    const asked = primary.requests;
    await page.click('#tutBtn');
    await eventually(() => primary.requests === asked + 1, 'the first opening asked');
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#tutModal'), true);
    primary.reply = () => ({ body: list([group('second', 'Second', [item('S', 'Second opening')])]) });
    await page.click('#tutBtn');
    await loaded(page);
    assert.deepEqual((await shown(page)).cards, ['Second opening']);
    primary.release({ body: list([group('first', 'First', [item('F', 'First opening')])]) });
    await new Promise((resolve) => setTimeout(resolve, 300)); // real time for the late reply to land
    assert.deepEqual((await shown(page)).cards, ['Second opening']);
    assert.deepEqual(JSON.parse(await cache(page)).groups.map((g) => g.id), ['second']);
    await page.close();
  });

  test('an item in two groups counts once, and a click on a category shows its cards', async () => {
    const shared = item('both', 'In both');
    primary.reply = () => ({ body: list([group('a', 'A', [shared, item('a1', 'Only in A')]), group('b', 'B', [shared])]) });
    const { page } = await openCentrePage();
    await page.click('#tutBtn');
    await loaded(page);
    assert.equal((await shown(page)).sub, '2 videos');
    await page.click('#tutNav [data-cat="b"]');
    assert.deepEqual(await shown(page), { sub: '2 videos', nav: ['🎬A:2', '🎬B:1*'], cards: ['In both'], empty: null });
    await page.close();
  });

  test('a card opens only an absolute http: or https: address, and every text of the list is shown as text', async () => {
    const markup = '<img src=x onerror="window.hacked=1">';
    primary.reply = () => ({
      body: list([group('<b>g</b>', `<i>${markup}</i>`, [
        item('js', 'Script', { url: 'javascript:window.hacked=2' }),
        item('file', 'File', { url: 'file:///etc/passwd' }),
        item('ok', markup, { url: 'https://video.example/guide', dur: '<u>3:00</u>' }),
        item('soon', 'Soon', { status: 'soon', url: 'https://video.example/soon' }),
        item('none', 'No address'),
      ], '<s>🎞</s>')]),
    });
    const { page } = await openCentrePage();
    const links = async () => (await invokeFrom(page, 'links')).ok;
    const opened = (await links()).length;
    const popups = [];
    page.context().on('page', (p) => popups.push(p));
    await page.click('#tutBtn');
    await loaded(page);
    const view = await shown(page);
    assert.deepEqual(view.nav, [`<s>🎞</s><i>${markup}</i>:5*`]);
    assert.deepEqual(view.cards, ['Script', 'File', markup, 'Soon', 'No address']);
    assert.equal(await page.$$eval('#tutModal img, #tutModal b, #tutModal i, #tutModal u, #tutModal s', (els) => els.length), 0);
    assert.equal(await page.$eval('#tutGrid [data-id="ok"] .tut-dur', (d) => d.textContent), '<u>3:00</u>');
    assert.equal(await page.$eval('#tutGrid [data-id="ok"]', (c) => c.title), markup);
    assert.equal(await page.$eval('#tutGrid [data-id="soon"] .tut-meta', (d) => d.textContent), `<i>${markup}</i> · Soon`);

    const toast = () => page.$eval('#toast', (t) => t.textContent);
    for (const id of ['js', 'file']) {
      await page.click(`#tutGrid [data-id="${id}"]`);
      assert.equal(await toast(), 'This guide has no link yet', id);
    }
    await page.click('#tutGrid [data-id="soon"]');
    assert.equal(await toast(), 'This guide is still being made');
    await page.click('#tutGrid [data-id="none"]');
    assert.equal(await toast(), 'This guide has no link yet');
    await page.clock.runFor(2199);
    assert.equal(await page.$eval('#toast', (t) => t.classList.contains('show')), true);
    await page.clock.runFor(1);
    assert.equal(await page.$eval('#toast', (t) => t.classList.contains('show')), false);
    await page.click('#tutGrid [data-id="ok"]');
    await eventually(async () => (await links()).length === opened + 1, 'the guide opened');
    assert.deepEqual((await links()).slice(opened), ['https://video.example/guide']);
    assert.equal(popups.length, 0);
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    await page.close();
  });

  test('the dialog closes by its mark, by a press on the mask and by Escape', async () => {
    const { page } = await openCentrePage({ origins: { primary: '', fallback: '' } });
    for (const close of [() => page.click('#tutClose'), () => page.mouse.click(3, 3), () => page.keyboard.press('Escape')]) {
      await page.click('#tutBtn');
      assert.equal(await page.isVisible('#tutModal'), true);
      await close();
      assert.equal(await page.isHidden('#tutModal'), true);
    }
    await page.close();
  });
});

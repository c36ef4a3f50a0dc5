// The PvP board window against the real back end: deaths go through the meter's death handler
// (the test host's "feed_death") after hits through the combat store, and the death events
// the tests name themselves through the back end's event channel.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { invokeAwaiting, invokeFrom, openPage, ownMeterHost } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const MAIN = 7;

const board = (page) =>
  page.$$eval('#rows .row', (rows) =>
    rows.map((row) => [...row.children].map((cell) => cell.textContent)));
const feed = (page) => page.$$eval('#feed .feed-text', (rows) => rows.map((row) => row.textContent));
const emitDeath = (page, payload) =>
  invokeAwaiting(page, 'emit_event', { event: 'meter-pvp-death', payload }, 'meter-pvp-death');

describe('the PvP board window', () => {
  const own = ownMeterHost();
  let page;

  before(async () => {
    page = await openPage(own.browser, own.host.pageUrl('meter-pvp.html', 'meter-pvp'), { ready: READY });
  });

  test('without data the board shows the three-line empty text and no kills', async () => {
    const empty = await page.$eval('#empty', (el) => ({
      shown: !el.classList.contains('hidden'),
      lines: el.innerHTML.split('<br>').length,
      text: el.textContent,
    }));
    assert.deepEqual(empty, { shown: true, lines: 3, text: '暂无 PVP 数据击杀/助攻在玩家死亡时结算；伤害持续累计，重置按钮同步清零。' });
    assert.equal(await page.textContent('#totalKills'), '0');
    assert.equal(await page.textContent('#sortDmg.active'), '伤害');
  });

  test('deaths settled by the store fill the feed and the board, sorted by damage or by kills', async () => {
    await invokeFrom(page, 'feed_fight', {
      main: { id: MAIN, name: 'Alpha', job: 5 },
      names: { 7: 'Alpha', 100: 'Bravo', 200: 'Charlie', 300: 'Delta' },
      target: { id: 100 },
      hits: [{ actor: MAIN, damage: 1_500 }],
    });
    await invokeAwaiting(page, 'feed_death', { entity: 100 }, 'meter-pvp-death');
    // Charlie does most of the damage on the main actor, Delta the last hit.
    await invokeFrom(page, 'feed_fight', { target: { id: MAIN }, hits: [{ actor: 200, damage: 15_000 }, { actor: 300, damage: 10 }] });
    await invokeAwaiting(page, 'feed_death', { entity: MAIN }, 'meter-pvp-death');
    await page.waitForFunction(() => document.querySelectorAll('#rows .row').length === 4);
    assert.deepEqual(await feed(page), ['Delta 击倒了 #7', 'Alpha 击倒了 #100']);
    assert.match(await page.textContent('#feed .feed-time'), /^\d\d:\d\d:\d\d$/);
    const byDamage = [
      ['Charlie', '0', '1', '0', '1.5万'],
      ['Alpha', '1', '0', '1', '1.5k'],
      ['Delta', '1', '0', '0', '10'],
      ['Bravo', '0', '0', '1', '0'],
    ];
    assert.deepEqual(await board(page), byDamage);
    assert.equal(await page.textContent('#totalKills'), '2');
    assert.equal(await page.$eval('#empty', (el) => el.classList.contains('hidden')), true);

    await page.click('#sortKill');
    assert.deepEqual((await board(page)).map(([name]) => name), ['Alpha', 'Delta', 'Charlie', 'Bravo'], 'equal kills go by damage');
    assert.equal(await page.textContent('.sort-btn.active'), '击杀');
    assert.equal(await page.evaluate(() => localStorage.getItem('meter-pvp-sort')), 'kill');
    await page.click('#sortDmg');
    assert.deepEqual(await board(page), byDamage);
    assert.equal(await page.evaluate(() => localStorage.getItem('meter-pvp-sort')), 'damage');
  });

  test('a killer of null or "unknown" shows as "?"; the 21st death pushes the oldest out', async () => {
    await emitDeath(page, { victim: 301, killer: null });
    await emitDeath(page, { victim: 302, killer: 'unknown' });
    await emitDeath(page, { victim: 303, killer: '' });
    assert.deepEqual((await feed(page)).slice(0, 3), ['? 击倒了 #303', '? 击倒了 #302', '? 击倒了 #301']);
    for (let i = 0; i < 15; i++) await emitDeath(page, { victim: 400 + i, killer: 'Alpha' });
    let rows = await feed(page);
    assert.equal(rows.length, 20);
    assert.equal(rows.at(-1), 'Alpha 击倒了 #100');
    await emitDeath(page, { victim: 500, killer: '<b>Mallory</b>' });
    rows = await feed(page);
    assert.equal(rows.length, 20);
    assert.equal(rows[0], '<b>Mallory</b> 击倒了 #500', 'a name goes in as text');
    assert.equal(rows.at(-1), 'Delta 击倒了 #7');
    assert.equal(await page.$$eval('#feed b', (b) => b.length), 0);
  });
});

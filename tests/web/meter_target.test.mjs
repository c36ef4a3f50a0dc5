// The target state window against the real back end: "pvp-snapshot" events go through the back
// end's event channel, the poll asks the real store, the window calls are the headless host's
// record, and the page's clock is Playwright's, paused and moved by hand.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { before, describe, test } from 'node:test';
import { runInNewContext } from 'node:vm';
import { invokeAwaiting, invokeFrom, openPage, ownMeterHost, pauseClock } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const PERMANENT = 18446744073709551615n; // as the store sends it, beyond a double's exact range
const BURST = ['11100007', '13150000', '15120000'];
const INV = '11380000';
const IMM = '10020000';

const tags = (page) =>
  page.$$eval('#tags .tag', (list) =>
    list.map((el) => `${el.firstChild.textContent}${el.classList.contains('lit') ? '+' : '-'}${el.querySelector('.sec')?.textContent ?? ''}`));

describe('the target state window', () => {
  const own = ownMeterHost();
  let page;

  // The followed player with these buffs ({code, remainMs}), through the back end's events.
  const snapshot = (buffs) =>
    invokeAwaiting(page, 'emit_event', {
      event: 'pvp-snapshot',
      payload: { players: [{ actorId: 1, name: '路人', currentTarget: false, buffs: [] }, { actorId: 2, name: '敌人', currentTarget: true, buffs }], mode: true },
    }, 'pvp-snapshot');
  // A remainMs the JSON of the back end carries as the largest u64.
  const permanentBuff = (code) => ({ code, remainMs: Number(PERMANENT) });
  const paint = () => page.clock.runFor(200);
  const calls = async () => (await invokeFrom(page, 'window_calls', { label: 'meter-target' })).ok;

  before(async () => {
    page = await openPage(own.browser, own.host.pageUrl('meter-target.html', 'meter-target'), {
      ready: READY,
      before: (p) => p.clock.install(),
    });
    await pauseClock(page);
  });

  test('burst lights from the threshold with the earliest end', async () => {
    await snapshot([{ code: BURST[0], remainMs: 10_000 }, { code: BURST[1], remainMs: 20_000 }]);
    await paint();
    assert.deepEqual(await tags(page), ['无敌-', '免控-', '爆发-']);
    await snapshot([{ code: BURST[0], remainMs: 10_000 }, { code: BURST[1], remainMs: 20_000 }, { code: BURST[2], remainMs: 5_000 }]);
    await paint();
    assert.deepEqual(await tags(page), ['无敌-', '免控-', '爆发+5s']);
  });

  test('a permanent buff shows no number and stays; a 9-digit code matches by its first 8 digits', async () => {
    await snapshot([permanentBuff(Number(`${INV}1`)), { code: Number(`${IMM}7`), remainMs: 1_400 }]);
    await paint();
    assert.deepEqual(await tags(page), ['无敌+', '免控+1s', '爆发-']);
    await page.clock.runFor(2_000);
    assert.deepEqual(await tags(page), ['无敌+', '免控-', '爆发-'], 'the timed tag went grey by itself');
  });

  test('400 ms left lights the tag without a number until it ends', async () => {
    await snapshot([{ code: IMM, remainMs: 400 }]);
    await paint();
    assert.deepEqual(await tags(page), ['无敌-', '免控+', '爆发-']);
    await page.clock.runFor(400);
    assert.deepEqual(await tags(page), ['无敌-', '免控-', '爆发-']);
  });

  test('hiding while idle hides the window, and a lit tag shows it again without the focus', async () => {
    await invokeAwaiting(page, 'emit_event', { event: 'meter-settings-changed', payload: { targetStatusHideIdle: true } }, 'meter-settings-changed');
    await paint();
    assert.equal(await page.$$eval('#tags .tag', (t) => t.length), 0);
    assert.equal((await calls()).filter((c) => c.startsWith('hide')).length, 1);
    await snapshot([permanentBuff(Number(INV))]);
    await paint();
    await page.waitForFunction(() => document.querySelectorAll('#tags .tag.lit').length === 1);
    const record = await calls();
    assert.equal(record.filter((c) => c.startsWith('show_without_focus')).length, 1, record.join('; '));
    assert.deepEqual(record.filter((c) => c.startsWith('show ') || c.startsWith('focus')), []);
  });

  test('when the events stop, the poll of the store takes over within 3 s', async () => {
    await invokeFrom(page, 'feed_fight', {
      main: { id: 7, name: 'Alpha', job: 5 },
      names: { 7: 'Alpha', 100: 'Bravo' },
      target: { id: 100 },
      hits: [{ actor: 7, damage: 100 }],
    });
    await invokeFrom(page, 'feed_buff', { target: 100, actor: 100, skill: Number(`${BURST[0]}3`), durationMs: 60_000 });
    await invokeFrom(page, 'feed_buff', { target: 100, actor: 100, skill: Number(IMM), durationMs: 60_000 });
    await page.clock.runFor(3_000);
    await page.waitForFunction(() => document.querySelectorAll('#tags .tag.lit').length === 1);
    assert.deepEqual((await tags(page)).map((t) => t.replace(/\d+s$/, 'Ns')), ['无敌-', '免控+Ns', '爆发-']);
  });
});

describe('the target window\'s built-in code sets', () => {
  test('are those of the PvP buff table', async () => {
    // A page module outside any node package: loaded from its text.
    const source = readFileSync(new URL('../../web/js/meter_target/code_lists.js', import.meta.url), 'utf8');
    const { BUILT_IN_CODES } = await import(`data:text/javascript,${encodeURIComponent(source)}`);
    const table = runInNewContext(`${readFileSync(new URL('../../web/pvp-buff-data.js', import.meta.url), 'utf8')}; PV_BUFF_DATA`);
    const items = table.groups.flatMap((g) => g.items);
    const codes = (keep) => Array.from(items.filter(keep).flatMap((item) => item.c)).sort();
    assert.deepEqual([...BUILT_IN_CODES.burst].sort(), codes((item) => item.b && !item.p));
    assert.deepEqual([...BUILT_IN_CODES.inv].sort(), codes((item) => item.v && !item.p));
    assert.deepEqual(BUILT_IN_CODES.imm, codes((item) => item.n === '強韌'));
  });
});

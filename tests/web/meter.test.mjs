// The live meter window against the real back end: the meter engine, its tick and its
// commands, fed through the combat store's own operations or by a replayed capture.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventually, invokeAwaiting, invokeFrom, launchBrowser, openPage, ownMeterHost, recordCommands, startHost, startReplayHost } from './harness.mjs';

const METER_READY = () => document.body.dataset.ready === 'true';
const SETTINGS_KEY = 'meter-overlay-settings';
const WAIT = { timeout: 20_000 };
// For conditions that ask the back end: not at every animation frame.
const WAIT_ASKING = { ...WAIT, polling: 100 };

/** What the page shows: each row's actor, rank, name, classes and columns. */
function rowsOf(page) {
  return page.$$eval('#playerList .p-row', (rows) =>
    rows.map((row) => ({
      actor: Number(row.dataset.actorId),
      rank: row.querySelector('.p-rank').textContent,
      name: row.querySelector('.p-name').textContent,
      self: row.classList.contains('self'),
      icon: row.querySelector('.p-job-ico') !== null,
      power: row.querySelector('.p-dmg').textContent,
      dps: row.querySelector('.p-dps').textContent,
      share: row.querySelector('.p-share').textContent,
    })),
  );
}

/** Waits until the page has drawn a snapshot whose rows are these actors, in this order. */
async function waitForActors(page, actors) {
  await page.waitForFunction(
    (want) => {
      const ids = [...document.querySelectorAll('#playerList .p-row')].map((r) => Number(r.dataset.actorId));
      return JSON.stringify(ids) === JSON.stringify(want);
    },
    actors,
    WAIT,
  );
}

/** The sizes the pages asked of the meter window so far, as "WxH". */
async function resizes(page) {
  const { ok } = await invokeFrom(page, 'window_calls', { label: 'meter' });
  return ok.filter((c) => c.startsWith('resize ')).map((c) => c.split(' ')[1]);
}

/** Waits until the last size the pages asked the meter window for is `size`; gives them all. */
async function lastResizeIs(page, size) {
  await page.waitForFunction(
    async (wanted) => {
      const { invoke } = await import('/js/bridge.js');
      const calls = await invoke('window_calls', { label: 'meter' });
      return calls.filter((c) => c.startsWith('resize ')).at(-1) === `resize ${wanted}`;
    },
    size,
    WAIT_ASKING,
  );
  return resizes(page);
}

/** Waits until the pages have asked the meter window for `count` sizes; gives them. */
async function resizesReach(page, count) {
  await page.waitForFunction(
    async (n) => {
      const { invoke } = await import('/js/bridge.js');
      const calls = await invoke('window_calls', { label: 'meter' });
      return calls.filter((c) => c.startsWith('resize ')).length >= n;
    },
    count,
    WAIT_ASKING,
  );
  return resizes(page);
}

/** Lets the page finish the animation frame in which it sizes its window. */
function settle(page) {
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

function applySettings(page, settings) {
  return page.evaluate(
    ([key, value]) => {
      localStorage.setItem(key, JSON.stringify(value));
      window.dispatchEvent(new CustomEvent('meter-settings-changed', { detail: value }));
    },
    [SETTINGS_KEY, settings],
  );
}

const hits = (pairs) => pairs.map(([actor, damage, skill]) => ({ actor, damage, skill }));

describe('the live meter window', () => {
  let host;
  let browser;
  let page;
  const feed = (fight) => invokeFrom(page, 'feed_fight', fight);

  before(async () => {
    host = await startHost({ args: ['--meter', 'on'], ownHome: true });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    assert.equal(await host?.stop(), 0);
  });

  // First, while the window still has its configured 344 x 220.
  test('at a fixed height the window follows the zoom there and back', async () => {
    const fixed = await openPage(browser, host.pageUrl('meter.html', 'meter'), {
      ready: METER_READY,
      storage: { [SETTINGS_KEY]: JSON.stringify({ autoFit: false }) },
    });
    page = fixed;
    await settle(fixed);
    assert.deepEqual(await resizes(fixed), ['344x220']);
    // A fixed height is the window's own, asked of it before each change.
    await applySettings(fixed, { autoFit: false, uiScale: 150 });
    await applySettings(fixed, { autoFit: false, uiScale: 100 });
    assert.deepEqual(await resizesReach(fixed, 3), ['344x220', '516x330', '344x220']);
    await fixed.close();
  });

  test('waits for the identity while the main actor is unknown', async () => {
    page = await openPage(browser, host.pageUrl('meter.html', 'meter'), { ready: METER_READY });
    assert.deepEqual(await invokeFrom(page, 'meter_start'), { ok: null });
    await feed({ target: { id: 900 }, hits: hits([[7, 5000], [42, 3000]]) });
    await page.waitForFunction(() => {
      const wait = document.getElementById('waitIdent');
      return !wait.classList.contains('hidden') && wait.parentElement.id === 'playerList';
    }, null, WAIT);
    assert.deepEqual(await rowsOf(page), [], 'no rows without an identity');
    assert.equal(await page.isVisible('#emptyHint'), false);

    // With an identity the next fight is drawn.
    await feed({ main: { id: 7, name: '', job: 25 } });
    await invokeFrom(page, 'meter_reset', { emitEmpty: true });
    await feed({ target: { id: 900 }, hits: hits([[7, 5000], [42, 3000]]) });
    await waitForActors(page, [7, 42]);
    assert.equal(await page.isVisible('#waitIdent'), false);
    const [self, other] = await rowsOf(page);
    assert.deepEqual([self.name, self.self, self.icon, self.rank], ['我', true, true, '1']);
    assert.deepEqual([other.name, other.self, other.rank], ['玩家#42', false, '2']);
  });

  test('rows keep their nodes when figures and order change', async () => {
    await page.evaluate(() => {
      window.__rowNodes = new Map([...document.querySelectorAll('.p-row')].map((r) => [r.dataset.actorId, r]));
      window.__listChanges = 0;
      new MutationObserver((records) => {
        window.__listChanges += records.filter((r) => r.type === 'childList').length;
      }).observe(document.getElementById('playerList'), { childList: true });
    });
    await feed({ target: { id: 900 }, hits: hits([[42, 1000]]) });
    await page.waitForFunction(() => document.querySelector('[data-actor-id="42"] .p-share').textContent === '44.4%', null, WAIT);
    assert.equal(await page.evaluate(() => window.__listChanges), 0, 'figures change in place');
    await feed({ target: { id: 900 }, hits: hits([[42, 4000]]) });
    await waitForActors(page, [42, 7]);
    assert.equal(
      await page.evaluate(() => [...document.querySelectorAll('.p-row')].every((r) => window.__rowNodes.get(r.dataset.actorId) === r)),
      true,
      'the reordered rows are the same nodes',
    );
  });

  test('the window is resized only when its height really changes', async () => {
    await settle(page);
    const before = await resizes(page);
    await feed({ target: { id: 900 }, hits: hits([[7, 10]]) });
    await page.waitForFunction(() => document.querySelector('[data-actor-id="7"] .p-share').textContent === '38.5%', null, WAIT);
    await settle(page);
    assert.deepEqual(await resizes(page), before, 'same rows, same size: nothing sent');

    await feed({ target: { id: 900 }, hits: hits([[43, 10]]) });
    await waitForActors(page, [42, 7, 43]);
    await page.waitForFunction(
      async (count) => {
        const { invoke } = await import('/js/bridge.js');
        const calls = await invoke('window_calls', { label: 'meter' });
        return calls.filter((c) => c.startsWith('resize ')).length > count;
      },
      before.length,
      WAIT_ASKING,
    );
    await settle(page);
    const after = await resizes(page);
    assert.equal(after.length, before.length + 1, 'one more row: one resize');
    const [, lastHeight] = before.at(-1).split('x').map(Number);
    assert.equal(after.at(-1), `344x${lastHeight + 32}`, 'a row of 28 px and its 4 px gap');
  });

  test('a nickname holding markup is shown as text', async () => {
    const name = '<img src=x onerror="window.__pwned=1"><b>粗</b>';
    await invokeFrom(page, 'meter_reset', { emitEmpty: true });
    await feed({ main: { id: 7, name, job: 25 }, names: { 42: '<i>x</i>' }, target: { id: 900 }, hits: hits([[7, 900], [42, 100]]) });
    await waitForActors(page, [7, 42]);
    const [self, other] = await rowsOf(page);
    assert.equal(self.name, name);
    assert.equal(other.name, '<i>x</i>');
    assert.equal(await page.$$eval('.p-name *', (nodes) => nodes.length), 0, 'no element inside a name');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });

  test('the page mounts and disposes a hundred times and leaves no listener, timer or row', async () => {
    const counts = await page.evaluate(async () => {
      const meter = await import('/js/meter.js');
      const { createScope, liveCounts } = await import('/js/lib/scope.js');
      meter.pageScope.dispose();
      const none = liveCounts();
      let mounted = null;
      for (let i = 0; i < 100; i += 1) {
        const scope = createScope();
        await meter.mountMeter(scope);
        mounted ??= liveCounts();
        scope.dispose();
      }
      const left = liveCounts();
      const rows = document.querySelectorAll('#playerList .p-row').length;
      // Mounted again, for the tests that follow.
      window.__meterScope = createScope();
      await meter.mountMeter(window.__meterScope);
      return { none, mounted, left, rows };
    });
    const zero = { listeners: 0, timers: 0, subscriptions: 0 };
    assert.deepEqual(counts.none, zero, "the page's own mount left nothing");
    assert.ok(counts.mounted.listeners > 0 && counts.mounted.timers > 0 && counts.mounted.subscriptions > 0);
    assert.deepEqual(counts.left, zero);
    assert.equal(counts.rows, 0, 'the rows went with their mount');
    await feed({ target: { id: 900 }, hits: hits([[7, 500]]) });
    await page.waitForFunction(() => document.querySelectorAll('#playerList .p-row').length > 0, null, WAIT);
  });

  test('numbers take the formats of the page', async () => {
    const texts = await page.evaluate(async () => {
      const f = await import('/js/lib/format.js');
      return {
        num: [999, 1000, 999_950, 99_999_999, 123_456_789, null].map((n) => f.fmtNum(n)),
        km: [999, 1000, 999_950, 1_234_567_890].map((n) => f.fmtNum(n, 'km')),
        pct: [0.9996, 0.5, 0.9994].map(f.fmtPct),
        power: [939_400, 999, 0].map(f.fmtPower),
        dps: [0, -5, 1500].map((n) => f.fmtDps(n)),
        time: [425, 0, 59.9].map(f.fmtTime),
        ping: [80, 81, 151, 0].map((ms) => f.fmtPing(ms)),
      };
    });
    assert.deepEqual(texts, {
      num: ['999', '1.0k', '100.0万', '1.00亿', '1.23亿', '--'],
      km: ['999', '1.0K', '1.00M', '1.23B'],
      pct: ['100%', '50.0%', '99.9%'],
      power: ['939k', '999', '--'],
      dps: ['--', '--', '1.5k/s'],
      time: ['07:05', '--:--', '00:59'],
      ping: [
        { text: '80ms', cls: 'ping-ok' },
        { text: '81ms', cls: 'ping-mid' },
        { text: '151ms', cls: 'ping-bad' },
        { text: '--', cls: null },
      ],
    });
  });

  test('draws fights of three sizes, as many rows as the settings allow', async () => {
    const output = process.env.QNVX_PAGES_OUTPUT;
    if (!output) throw new Error('QNVX_PAGES_OUTPUT must name the folder for screenshots');
    mkdirSync(output, { recursive: true });
    await invokeFrom(page, 'meter_set_filters', {
      bossOnly: false, myMuzhuangOnly: false, hideUnknownPlayers: false, maxPlayerCount: 20,
    });
    await applySettings(page, { maxPlayers: 20 });
    const sizes = [3, 10, 20];
    for (const size of sizes) {
      await invokeFrom(page, 'meter_reset', { emitEmpty: true });
      const players = Array.from({ length: size }, (_, i) => 100 + i);
      const names = Object.fromEntries(players.slice(1).map((id, i) => [id, `队友${i + 1}`]));
      const classes = [11, 12, 13, 14, 15, 16, 17, 18];
      await feed({
        main: { id: 100, name: '测试角色', job: 25 },
        names,
        target: { id: 900, currentHp: 6_480_000, maxHp: 990_000_000 },
        hits: hits(players.map((id, i) => [id, 2_000_000 - 90_000 * i, classes[i % classes.length] * 1_000_000 + 50_000])),
      });
      await waitForActors(page, players);
      await settle(page);
      await page.locator('#win').screenshot({ path: join(output, `meter-${size}-players.png`) });
    }
    const rows = await rowsOf(page);
    assert.equal(rows.length, 20);
    assert.deepEqual(rows.slice(0, 2).map((r) => r.name), ['测试角色', '队友1']);

    await applySettings(page, { maxPlayers: 10 });
    await page.waitForFunction(() => document.querySelectorAll('.p-row').length === 10, null, WAIT);
    const { ok: snapshot } = await invokeFrom(page, 'meter_snapshot');
    const partyDps = snapshot.lastTargetAllPlayersOverviewStats.reduce((sum, s) => sum + s.dps, 0);
    const expected = await page.evaluate(async (n) => (await import('/js/lib/format.js')).fmtDps(n), partyDps);
    assert.equal(await page.$eval('#stDps', (el) => el.textContent), expected, 'the party dps sums all 20 rows');
  });

  test("shows the main character's aether once an identification binds it", async () => {
    const aether = () => page.evaluate(() => ({
      status: document.getElementById('stAether').textContent,
      compact: document.getElementById('ovAetherVal').textContent,
      lit: ['stAetherItem', 'ovAether'].map((id) => document.getElementById(id).classList.contains('has-aether')),
    }));
    assert.deepEqual(await aether(), { status: '--', compact: '--', lit: [false, false] }, 'none observed yet');
    await feed({ aether: { base: 500, bonus: 1200 }, main: { id: 100, name: '测试角色', job: 25 } });
    await page.waitForFunction(() => document.getElementById('stAether').textContent === '1700', null, WAIT);
    assert.deepEqual(await aether(), { status: '1700', compact: '1700', lit: [true, true] });
  });
});

describe('the live meter window at a fixed height', () => {
  const own = ownMeterHost();
  let page;

  test('a height set by hand survives the next zoom change', async () => {
    page = await openPage(own.browser, own.host.pageUrl('meter.html', 'meter'), {
      ready: METER_READY,
      storage: { [SETTINGS_KEY]: JSON.stringify({ autoFit: false }) },
    });
    assert.deepEqual(await resizesReach(page, 1), ['344x220']);
    await page.evaluate(async () => (await import('/js/bridge.js')).currentWindow.setSize(344, 300, true));
    await applySettings(page, { autoFit: false, uiScale: 150 });
    await applySettings(page, { autoFit: false, uiScale: 100 });
    assert.deepEqual(await resizesReach(page, 4), ['344x220', '344x300', '516x450', '344x300']);
    await page.close();
  });

  test('with auto-hide, the window shrunk to its title bar grows back to its height when rows arrive', async () => {
    page = await openPage(own.browser, own.host.pageUrl('meter.html', 'meter'), {
      ready: METER_READY,
      storage: { [SETTINGS_KEY]: JSON.stringify({ autoFit: false, autoHide: true }) },
    });
    const [shrunk] = (await resizesReach(page, 5)).slice(4);
    const [, height] = shrunk.split('x').map(Number);
    assert.ok(height < 40, `only the title bar (${shrunk})`);
    assert.deepEqual(await invokeFrom(page, 'meter_start'), { ok: null });
    await invokeFrom(page, 'feed_fight', { main: { id: 7, name: 'Alpha', job: 5 }, target: { id: 900 }, hits: hits([[7, 5000]]) });
    await waitForActors(page, [7]);
    // A settings application late on a loaded machine may ask for the title bar once more
    // (it is sent forced); the window ends at its height either way.
    const after = (await lastResizeIs(page, '344x300')).slice(5);
    assert.ok(after.every((s) => s === shrunk || s === '344x300'), after.join(' '));
  });

  test('the PvP view is as high as its list, and the fixed height comes back after it', async () => {
    const opponent = { actorId: 1, name: '敌人', job: null, hp: 1, hpMax: 2, buffs: [] };
    await invokeAwaiting(page, 'emit_event', { event: 'pvp-snapshot', payload: { players: [opponent], mode: true } }, 'pvp-snapshot');
    const before = (await resizes(page)).length;
    await page.click('#modeBtn');
    const [pvp] = (await resizesReach(page, before + 1)).slice(before);
    assert.equal(await page.evaluate(() => document.body.classList.contains('compact')), false);
    assert.notEqual(pvp, '344x300');
    const shown = (await resizes(page)).length;
    await page.click('#modeBtn');
    assert.deepEqual((await lastResizeIs(page, '344x300')).slice(shown), ['344x300']);
    await page.close();
  });
});

describe('the live meter window fed by a replayed capture', () => {
  let host;
  let browser;
  let page;

  before(async () => {
    host = await startReplayHost(['--meter', 'on']);
    browser = await launchBrowser();
    page = await openPage(browser, host.pageUrl('meter.html', 'meter'), { ready: METER_READY });
  });

  after(async () => {
    await browser?.close();
    assert.equal(await host?.stop(), 0);
  });

  test('draws the players of the recorded fight', async () => {
    // As the main page does: its filters first (a first identity then resets nothing).
    await invokeFrom(page, 'meter_set_filters', {
      bossOnly: false, myMuzhuangOnly: false, hideUnknownPlayers: false, noAutoReset: true,
    });
    assert.deepEqual(await invokeFrom(page, 'meter_start'), { ok: null });
    assert.deepEqual(await invokeFrom(page, 'start_capture'), { ok: null });
    await page.waitForFunction(async () => {
      const { invoke } = await import('/js/bridge.js');
      const snapshot = await invoke('meter_snapshot');
      return snapshot?.lastTargetAllPlayersOverviewStats.map((s) => s.actorId).join() === '7,8';
    }, null, WAIT_ASKING);
    // The identity of the recording, as its decoder hands it to the store, and one more hit
    // so that the total moves and the tick posts again.
    await invokeFrom(page, 'feed_fight', {
      main: { id: 7, name: 'Alpha', job: 5 },
      target: { id: 900 },
      hits: hits([[8, 1, 3_000_001]]),
    });
    await waitForActors(page, [7, 8]);
    const [alpha, other] = await rowsOf(page);
    assert.deepEqual([alpha.name, alpha.self, alpha.icon, other.name, other.self],
      ['Alpha', true, true, '玩家#8', false]);
    assert.equal(await page.isVisible('#waitIdent'), false);
  });
});

describe('the live meter window fed by a replayed capture with hit points', () => {
  let host;
  let browser;
  let page;

  before(async () => {
    host = await startReplayHost(['--meter', 'on'], ['boss_hit_points.txt']);
    browser = await launchBrowser();
    page = await openPage(browser, host.pageUrl('meter.html', 'meter'), { ready: METER_READY });
  });

  after(async () => {
    await browser?.close();
    assert.equal(await host?.stop(), 0);
  });

  test('shows the boss row with its hit points and the contribution column', async () => {
    await invokeFrom(page, 'meter_set_filters', {
      bossOnly: false, myMuzhuangOnly: false, hideUnknownPlayers: false, noAutoReset: true,
    });
    assert.deepEqual(await invokeFrom(page, 'meter_start'), { ok: null });
    assert.deepEqual(await invokeFrom(page, 'start_capture'), { ok: null });
    // The target of 50,000,000 hit points is a possible boss, now at 20,000,000.
    await page.waitForFunction(() => document.getElementById('bossHpPct')?.textContent === '40.0%', null, WAIT);
    assert.equal(await page.isVisible('#bossRow'), true);
    assert.equal(await page.$eval('#bossHpFill', (el) => el.style.width), '40%');
    const snapshot = await page.evaluate(async () => (await import('/js/bridge.js')).invoke('meter_snapshot'));
    const target = snapshot.lastTargetInfo;
    assert.deepEqual([target.id, target.isBoss, target.currentHp, target.maxHp], [900, true, 20_000_000, 50_000_000]);
    // Each row's last column is its damage as a share of the boss's maximum.
    const stats = snapshot.lastTargetAllPlayersOverviewStats;
    await waitForActors(page, stats.map((s) => s.actorId));
    const [contribution, share] = await page.evaluate(
      async (values) => {
        const { fmtPct } = await import('/js/lib/format.js');
        return values.map((column) => column.map(fmtPct));
      },
      [stats.map((s) => s.damageContribution), stats.map((s) => s.damageShare)],
    );
    assert.deepEqual((await rowsOf(page)).map((r) => r.share), contribution);
    assert.notDeepEqual(contribution, share, 'the column is not the share of the party');
  });
});

describe('the live meter window while hidden', () => {
  const own = ownMeterHost();

  test('asks nothing to keep its status bar and diagnostics up to date until it shows again', async () => {
    let sent;
    const page = await openPage(own.browser, own.host.pageUrl('meter.html', 'meter'), {
      ready: METER_READY,
      before: async (p) => {
        sent = recordCommands(p);
        await p.clock.install();
      },
    });
    const turn = (state) =>
      page.evaluate((s) => {
        Object.defineProperty(document, 'visibilityState', { value: s, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      }, state);
    const asked = () => ({ aether: sent('meter_aether').length, status: sent('meter_status').length });
    await page.clock.runFor(5000);
    const shown = asked();
    assert.ok(shown.aether >= 5 && shown.status >= 1, JSON.stringify(shown));
    await turn('hidden');
    await page.clock.runFor(20_000);
    await page.evaluate(() => {}); // frames sent by now have been recorded
    assert.deepEqual(asked(), shown);
    await turn('visible');
    await eventually(
      () => asked().aether === shown.aether + 1 && asked().status === shown.status + 1,
      'both asked at once when shown',
    );
    await page.clock.runFor(5000);
    assert.ok(asked().aether >= shown.aether + 6, 'polled every second again');
    await page.close();
  });
});


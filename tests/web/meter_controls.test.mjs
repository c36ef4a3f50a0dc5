// The live meter window's controls and its PvP view against the real back end: the capture
// health of the test host's scripted driver, the meter's commands and events, and the page
// clock, paused and moved by hand. An event reaches the page after the reply of the command
// that caused it, so each step waits for the event in the page before the clock moves.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { invokeAwaiting, invokeFrom, openPage, ownMeterHost, pauseClock } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const WAIT = { timeout: 20_000 };
// For conditions that ask the back end: not at every animation frame.
const WAIT_ASKING = { ...WAIT, polling: 100 };
const MAIN = 7;
const FILTERS = { bossOnly: false, myMuzhuangOnly: false, hideUnknownPlayers: false, showPossibleBoss: true };

const hits = (pairs) => pairs.map(([actor, damage]) => ({ actor, damage }));

/** The meter page of `own` (ownMeterHost()) with its clock installed and paused. */
async function openMeter({ browser, host }, storage = {}) {
  const page = await openPage(browser, host.pageUrl('meter.html', 'meter'), {
    ready: READY,
    storage,
    before: (p) => p.clock.install(),
  });
  await pauseClock(page);
  return page;
}

/** Waits until every reply the page is owed has arrived and been acted on. */
const roundTrip = (page) => invokeFrom(page, 'echo', {});

/** The page's animation frames, in which it draws and sizes its window. */
const frames = (page) => page.clock.runFor(50);

/** What the pages asked of a window, as "op detail", so far. */
async function windowCalls(page, label) {
  const { ok } = await invokeFrom(page, 'window_calls', { label });
  return ok;
}

/**
 * Keeps in the page, under `where`, the promise of the next event of that name whose payload
 * has the members of `match` (for the test to await later).
 */
function nextEvent(page, name, where, match = {}) {
  return page.evaluate(
    async ([event, key, members]) => {
      const { listen } = await import('/js/bridge.js');
      window[key] = new Promise((resolve) => {
        const stop = listen(event, (e) => {
          if (!Object.entries(members).every(([k, v]) => e.payload?.[k] === v)) return;
          stop();
          resolve(e.payload);
        });
      });
    },
    [name, where, match],
  );
}
const arrived = (page, where) => page.evaluate((key) => window[key], where);

const classesOf = (page, id) => page.$eval(`#${id}`, (el) => [...el.classList]);
const compact = (page) => page.evaluate(() => document.body.classList.contains('compact'));

function applySettings(page, settings) {
  return page.evaluate(
    (value) => window.dispatchEvent(new CustomEvent('meter-settings-changed', { detail: value })),
    settings,
  );
}

describe('the capture diagnosis bar', () => {
  const own = ownMeterHost();
  let page;
  const bar = () =>
    page.evaluate(() => ({
      shown: document.getElementById('diagMsg').classList.contains('show'),
      text: document.getElementById('diagText').textContent,
      retry: document.getElementById('diagBtn').classList.contains('show'),
      button: document.getElementById('diagBtn').textContent,
      disabled: document.getElementById('diagBtn').disabled,
    }));
  const showsText = (text) =>
    page.waitForFunction((t) => document.getElementById('diagText').textContent === t, text, WAIT);
  const hidden = () => page.waitForFunction(() => !document.getElementById('diagMsg').classList.contains('show'), null, WAIT);
  // The driver's opens end with `error` from now on, as the next health probe finds.
  const script = (error) => invokeFrom(page, 'script_capture_open', { error });

  before(async () => {
    page = await openMeter(own);
  });

  test('a healthy capture shows no bar', async () => {
    assert.deepEqual(await bar(), { shown: false, text: '', retry: false, button: '', disabled: false });
  });

  // What the bar reads for each failure of the driver, found at the 5-s poll.
  const CASES = [
    {
      name: 'code 1450: the antivirus text, without the code, with the retry',
      error: { code: 1450 },
      text: '⚠ 杀毒软件拦截了抓包驱动。关闭杀毒软件后点重试，会自动装回。',
      retry: true,
    },
    {
      name: 'code 5: administrator rights, the code appended, no retry',
      error: { code: 5 },
      text: '⚠ 抓包驱动需要管理员权限，水表可能无数据；请以管理员身份重新运行本软件 · 错误码 5',
      retry: false,
    },
    {
      name: 'an unknown code: the general text holding it, nothing appended',
      error: { code: 4242 },
      text: '⚠ 当前环境抓包不稳定，水表可能无数据（错误码 4242）；连按功能不受影响',
      retry: true,
    },
    {
      name: 'no code: the general text with a question mark',
      error: {},
      text: '⚠ 当前环境抓包不稳定，水表可能无数据（错误码 ?）；连按功能不受影响',
      retry: true,
    },
  ];
  for (const c of CASES) {
    test(c.name, async () => {
      await script(c.error);
      await page.clock.runFor(5000);
      await showsText(c.text);
      const shown = await bar();
      assert.equal(shown.shown, true);
      assert.equal(shown.retry, c.retry);
      if (c.retry) assert.equal(shown.button, '重试');
    });
  }

  test('"meter-diag" refreshes the bar at once', async () => {
    await script(null);
    await page.clock.runFor(5000);
    await hidden();
    await script({ code: 1450 });
    // The capture turned degraded: the check announces it, the page asks again.
    await invokeAwaiting(page, 'meter_diag_check', {}, 'meter-diag');
    await showsText(CASES[0].text);
  });

  test('retry repairs the driver through the back end and shows what came of it', async () => {
    // The driver still fails: the repair fails, the bar and its retry stay.
    const disabledAtClick = await page.evaluate(() => {
      const button = document.getElementById('diagBtn');
      button.click();
      return button.disabled;
    });
    assert.equal(disabledAtClick, true, 'no second repair while one runs');
    await page.waitForFunction(() => !document.getElementById('diagBtn').disabled, null, WAIT);
    await roundTrip(page);
    assert.deepEqual(await bar(), { shown: true, text: CASES[0].text, retry: true, button: '重试', disabled: false });

    // Now it opens: the repair succeeds (and announces the settings), the bar goes.
    await script(null);
    await nextEvent(page, 'config-changed', '__repaired');
    await page.click('#diagBtn');
    await arrived(page, '__repaired');
    await hidden();
  });
});

describe('the title bar and the skill preview', () => {
  const own = ownMeterHost();
  let page;
  const row = (actor) => `#playerList .p-row[data-actor-id="${actor}"]`;
  const focused = async () => (await invokeFrom(page, 'meter_current_focus_actor')).ok;
  const skillHides = async () => (await windowCalls(page, 'meter-skill')).filter((c) => c.startsWith('hide')).length;
  const drags = async () => (await windowCalls(page, 'meter')).filter((c) => c.startsWith('start_dragging')).length;
  const pinned = () => page.$$eval('#playerList .p-row.pinned', (rows) => rows.map((r) => Number(r.dataset.actorId)));
  const leaveList = () => page.mouse.move(5, 5); // onto the title bar

  before(async () => {
    page = await openMeter(own);
    await invokeFrom(page, 'meter_start');
    await invokeAwaiting(page, 'feed_fight', {
      main: { id: MAIN, name: 'Alpha', job: 5 }, names: { 42: 'Bravo' }, target: { id: 900 }, hits: hits([[MAIN, 5000], [42, 3000]]),
    }, 'meter-snapshot');
    await frames(page);
    await page.waitForSelector(row(42));
  });

  test('a row hovered for 200 ms opens the skill window on that player', async () => {
    await page.hover(row(42));
    await page.clock.runFor(150);
    await roundTrip(page);
    assert.equal(await focused(), null, 'not yet at 150 ms');
    await page.clock.runFor(50);
    await page.waitForFunction(async () => {
      const { invoke } = await import('/js/bridge.js');
      return (await invoke('meter_current_focus_actor')) === 42;
    }, null, WAIT_ASKING);
  });

  test('the window stays open while the pointer is over it and closes once it left both', async () => {
    const before = await skillHides();
    await leaveList();
    // Over the skill window (at the screen's corner, 1420 x 620) beside the meter.
    await invokeFrom(page, 'set_cursor', { x: 700, y: 300 });
    await page.clock.runFor(400);
    await roundTrip(page);
    await page.clock.runFor(250);
    await roundTrip(page);
    assert.equal(await skillHides(), before, 'kept open while the pointer is over it');
    await invokeFrom(page, 'set_cursor', {});
    await page.clock.runFor(250);
    await page.waitForFunction(async (count) => {
      const { invoke } = await import('/js/bridge.js');
      const calls = await invoke('window_calls', { label: 'meter-skill' });
      return calls.filter((c) => c.startsWith('hide')).length > count;
    }, before, WAIT_ASKING);
  });

  test('a click pins the row: it stays pinned, keeps the window, and goes when the window closes', async () => {
    await page.click(row(42));
    assert.deepEqual(await pinned(), [42]);
    await invokeAwaiting(page, 'feed_fight', { target: { id: 900 }, hits: hits([[42, 10]]) }, 'meter-snapshot');
    await frames(page);
    assert.deepEqual(await pinned(), [42], 'a redraw keeps the pin');
    const before = await skillHides();
    await leaveList();
    await page.clock.runFor(1000);
    await roundTrip(page);
    assert.equal(await skillHides(), before, 'a pinned window is not closed');

    // Hovering another row lets go of the pin.
    await page.hover(row(MAIN));
    assert.deepEqual(await pinned(), []);
    await page.click(row(42));
    assert.deepEqual(await pinned(), [42]);
    // The skill window closed by its own button.
    await invokeAwaiting(page, 'emit_event', { event: 'meter-skill-closed', payload: {} }, 'meter-skill-closed');
    assert.deepEqual(await pinned(), []);
  });

  test('a row hovered for 150 ms and left does not open the skill window', async () => {
    await leaveList();
    await invokeFrom(page, 'meter_focus_actor', {});
    await page.clock.runFor(1000);
    await page.hover(row(42));
    await page.clock.runFor(150);
    await leaveList();
    await page.clock.runFor(1000);
    await roundTrip(page);
    assert.equal(await focused(), null);
  });

  test('a press on the title bar drags the window, except on a button or while locked', async () => {
    const before = await drags();
    await page.dispatchEvent('#winTarget', 'mousedown', { button: 0 });
    assert.equal(await drags(), before + 1);
    for (const id of ['btnHist', 'modeBtn', 'ovAether'])
      await page.dispatchEvent(`#${id}`, 'mousedown', { button: 0 });
    await page.dispatchEvent('#winTarget', 'mousedown', { button: 2 });
    assert.equal(await drags(), before + 1, 'not on a button, not with the right button');
    await applySettings(page, { locked: true });
    await page.dispatchEvent('#winTarget', 'mousedown', { button: 0 });
    assert.equal(await drags(), before + 1, 'not while locked');
    await applySettings(page, {});
  });

  test('the reset button clears the rows; the close button hides the window and the meter runs on', async () => {
    await nextEvent(page, 'meter-snapshot', '__cleared');
    await page.click('#btnReset');
    assert.equal((await arrived(page, '__cleared')).totalDamage, 0);
    await frames(page);
    assert.equal(await page.$$eval('#playerList .p-row', (rows) => rows.length), 0);
    assert.equal(await page.isVisible('#emptyHint'), true);

    await page.click('#btnClose');
    assert.ok((await windowCalls(page, 'meter')).includes('hide '));
    assert.equal((await invokeFrom(page, 'meter_status')).ok.running, true);
  });
});

describe('report sharing and the boss-kill tip', () => {
  const own = ownMeterHost();
  let page;
  const BOSS = 950;
  // Hit points first, then a hit: the hit moves the total, so the tick posts a snapshot that
  // carries the new hit points.
  const bossAt = async (hp, target = BOSS) => {
    await invokeFrom(page, 'feed_fight', { target: { id: target, hp } });
    await invokeAwaiting(page, 'feed_fight', { target: { id: target }, hits: hits([[MAIN, 100]]) }, 'meter-snapshot');
  };
  const tip = () =>
    page.evaluate(() => ({
      shown: document.getElementById('killTip').classList.contains('show'),
      text: document.getElementById('killTipTxt').textContent,
      disabled: document.getElementById('killTipBtn').disabled,
    }));
  const tipShown = async () => (await tip()).shown;
  const tipText = (text) => page.waitForFunction((t) => document.getElementById('killTipTxt').textContent === t, text, WAIT);

  before(async () => {
    page = await openMeter(own);
    await invokeFrom(page, 'meter_set_filters', FILTERS);
    await invokeFrom(page, 'meter_start');
    await invokeFrom(page, 'feed_fight', { main: { id: MAIN, name: 'Alpha', job: 5 } });
  });

  test('a boss seen alive and then at 0 hit points for 3 s brings the tip once', async () => {
    await bossAt(50_000_000);
    await bossAt(0);
    await page.clock.runFor(2900);
    assert.equal(await tipShown(), false, 'not before 3 s');
    await page.clock.runFor(100);
    assert.deepEqual(await tip(), { shown: true, text: 'BOSS 已击杀，把本场 DPS 发给队友', disabled: false });
    assert.ok((await classesOf(page, 'stCopy')).includes('hot'));
    await frames(page);

    await page.click('#killTipClose');
    assert.equal(await tipShown(), false);
    await bossAt(0);
    await page.clock.runFor(3000);
    assert.equal(await tipShown(), false, 'the same kill does not bring it back');
  });

  test('hit points back above 0 within the 3 s re-arm the tip for the next fall', async () => {
    await bossAt(50);
    await bossAt(0);
    await page.clock.runFor(1000);
    await bossAt(50);
    await page.clock.runFor(500);
    await bossAt(0);
    await page.clock.runFor(1500);
    assert.equal(await tipShown(), false, '3 s after the first 0');
    await page.clock.runFor(1500);
    assert.equal(await tipShown(), true, '3 s after the second 0');
  });

  test("the tip's button sends the report; a failed copy may be tried again", async () => {
    await invokeFrom(page, 'clipboard', { failWith: 'scripted clipboard failure' });
    await page.click('#killTipBtn');
    await tipText('复制失败，再点一次');
    assert.equal((await tip()).disabled, false);
    assert.equal(await page.textContent('#stCopyLabel'), '复制失败');
    assert.ok((await classesOf(page, 'stCopy')).includes('fail'));
    await page.clock.runFor(1400);
    assert.equal(await page.textContent('#stCopyLabel'), '发给队友');

    await invokeFrom(page, 'clipboard', { failWith: null });
    await page.click('#killTipBtn');
    await tipText('已复制，去粘贴');
    assert.equal(await page.textContent('#stCopyLabel'), '已复制');
    assert.ok((await classesOf(page, 'stCopy')).includes('ok'));
    const { ok: texts } = await invokeFrom(page, 'clipboard', {});
    assert.match(texts.at(-1), /^DOda Al/);
    await page.clock.runFor(1600);
    assert.equal(await tipShown(), false, 'gone 1.6 s after the copy');
  });

  test('the send button copies the report by itself', async () => {
    await page.clock.runFor(1400);
    await page.click('#stCopy');
    await page.waitForFunction(() => document.getElementById('stCopyLabel').textContent === '已复制', null, WAIT);
    await page.clock.runFor(1400);
    assert.equal(await page.textContent('#stCopyLabel'), '发给队友');
    assert.equal((await classesOf(page, 'stCopy')).includes('ok'), false);
  });

  test('a boss already at 0 hit points in the first snapshot seen brings no tip', async () => {
    await nextEvent(page, 'meter-snapshot', '__cleared');
    await page.click('#btnReset');
    await arrived(page, '__cleared');
    await invokeFrom(page, 'feed_fight', { target: { id: BOSS + 1, hp: 40_000_000 } });
    await bossAt(0, BOSS + 1);
    await page.clock.runFor(3000);
    assert.equal(await tipShown(), false);
  });
});

describe('the one-minute button', () => {
  const own = ownMeterHost();
  let page;
  const button = () =>
    page.evaluate(() => {
      const el = document.getElementById('btnMinute');
      return { state: ['armed', 'run', 'done'].find((s) => el.classList.contains(s)) ?? 'idle', text: el.textContent, title: el.title };
    });
  const backEnd = async () => (await invokeFrom(page, 'meter_minute_state')).ok.state;
  const flashes = async () => (await classesOf(page, 'win')).filter((c) => c.startsWith('min-flash'));
  // Clicks the button while idle and waits for the empty snapshot of the reset that arming
  // makes and for the tick to announce the armed test (a hit before that tick would take the
  // test from its last state straight to "run", announcing nothing).
  const arm = async () => {
    await nextEvent(page, 'meter-snapshot', '__armReset');
    await nextEvent(page, 'meter-minute-state', '__armed', { state: 'armed' });
    await page.click('#btnMinute');
    assert.equal((await arrived(page, '__armReset')).totalDamage, 0);
    await arrived(page, '__armed');
    await roundTrip(page);
  };

  before(async () => {
    page = await openMeter(own);
    await invokeFrom(page, 'meter_start');
    await invokeFrom(page, 'feed_fight', { main: { id: MAIN, name: 'Alpha', job: 5 } });
  });

  test('arming shows at once, and the empty snapshot of its own reset does not undo it', async () => {
    assert.deepEqual(await button(), { state: 'idle', text: '⏱', title: '1 分钟计时记录：点一下准备（清空 + 绿闪），打出第一下伤害才开始计 60 秒' });
    await arm();
    assert.equal((await button()).state, 'armed');
    assert.deepEqual(await flashes(), ['min-flash-g']);
    assert.equal(await backEnd(), 'armed');
  });

  test('the first hit starts the countdown from 60; a click ends it at once and resets the meter', async () => {
    await invokeAwaiting(page, 'feed_fight', { target: { id: 900 }, hits: hits([[MAIN, 1000]]) }, 'meter-minute-state');
    assert.deepEqual(await button(), { state: 'run', text: '60', title: '正在记录这 60 秒，到点自动停止（中途想停就再点一下）' });
    // The page counts down by itself (it asks the back end again 2 s after the click).
    await page.clock.runFor(1000);
    assert.equal((await button()).text, '59');
    assert.deepEqual(await flashes(), [], 'the green flash is over');
    const fill = await page.$eval('#minBar', (el) => Number(/scaleX\(([\d.]+)\)/.exec(el.style.transform)[1]));
    assert.ok(fill > 0.95 && fill < 1, `the line shrinks (${fill})`);

    await nextEvent(page, 'meter-snapshot', '__cancelReset');
    await page.click('#btnMinute');
    assert.deepEqual((await button()).state, 'idle', 'at once');
    assert.equal((await arrived(page, '__cancelReset')).totalDamage, 0, 'the meter is reset');
    assert.equal(await backEnd(), 'idle');
  });

  test('a page opened while the test runs restores it without a flash', async () => {
    await arm();
    await invokeAwaiting(page, 'feed_fight', { target: { id: 900 }, hits: hits([[MAIN, 1000]]) }, 'meter-minute-state');
    const fresh = await openMeter(own);
    assert.equal((await fresh.evaluate(() => document.getElementById('btnMinute').className)).includes('run'), true);
    assert.deepEqual((await classesOf(fresh, 'win')).filter((c) => c.startsWith('min-flash')), []);
    await fresh.close();
    await page.click('#btnMinute');
    assert.equal((await button()).state, 'idle');
  });
});

// Without the meter running there is no tick, which would announce the test's changes: only
// the page's own asking tells it what the back end did.
describe('the one-minute button and the replies its click can overtake', () => {
  const own = ownMeterHost();
  let page;
  const state = () =>
    page.evaluate(() => ['armed', 'run', 'done'].find((s) => document.getElementById('btnMinute').classList.contains(s)) ?? 'idle');
  const arm = async () => {
    await nextEvent(page, 'meter-snapshot', '__armReset');
    await page.click('#btnMinute');
    assert.equal((await arrived(page, '__armReset')).totalDamage, 0);
    await roundTrip(page);
  };

  before(async () => {
    page = await openMeter(own);
  });

  test('an idle reply within 3 s of arming is ignored, a later one ends the display', async () => {
    await arm();
    // The test is cleared behind the page's back; that reset's empty snapshot comes within
    // the 2.5 s after the click and changes nothing.
    await invokeAwaiting(page, 'meter_minute_cancel', {}, 'meter-snapshot');
    assert.equal(await state(), 'armed');
    await page.clock.runFor(2000);
    await roundTrip(page);
    assert.equal(await state(), 'armed', 'the idle reply at 2 s is ignored');
    await page.clock.runFor(2000);
    await roundTrip(page);
    assert.equal(await state(), 'idle', 'the idle reply at 4 s is not');
  });

  test('an empty snapshot later than 2.5 s after arming ends the display', async () => {
    await arm();
    await page.clock.runFor(2600);
    await roundTrip(page);
    assert.equal(await state(), 'armed');
    await invokeAwaiting(page, 'meter_reset', { emitEmpty: true }, 'meter-snapshot');
    assert.equal(await state(), 'idle');
  });
});

describe('the PvP view', () => {
  const own = ownMeterHost();
  let page;
  const PERMANENT = 18446744073709551615;
  const players = () =>
    page.$$eval('#pvpList .pv-item', (items) =>
      items.map((item) => ({
        name: item.querySelector('.pv-name').textContent,
        tag: item.querySelector('.pv-tag')?.textContent ?? null,
        pct: item.querySelector('.pv-hp-pct').textContent,
        low: item.querySelector('.pv-hp-pct').classList.contains('low') && item.querySelector('.pv-bar').classList.contains('low'),
        hp: item.querySelector('.pv-hp-num').textContent,
        edge: item.querySelector('.pv-edge').style.backgroundColor,
        icon: item.querySelector('img.pv-job') !== null,
      })),
    );
  const opponents = (list) =>
    invokeAwaiting(page, 'emit_event', { event: 'pvp-snapshot', payload: { players: list, mode: true } }, 'pvp-snapshot');
  const pvpMode = (payload) => invokeAwaiting(page, 'emit_event', { event: 'meter-pvp-mode', payload }, 'meter-pvp-mode');
  const view = () =>
    page.evaluate(() => ({
      pvp: document.body.classList.contains('mode-pvp'),
      text: document.getElementById('modeTxt').textContent,
      stored: localStorage.getItem('dps-pvp-mode'),
    }));
  const storeSets = (value) =>
    page.evaluate((v) => (v === null ? localStorage.removeItem('pvp-meter-settings') : localStorage.setItem('pvp-meter-settings', v)), value);
  const opponent = (name, fields) => ({ actorId: 1, name, job: null, hp: 200_000, hpMax: 300_000, buffs: [], ...fields });
  // 8 s, 5 s and a permanent burst buff.
  const THREE_BURSTS = [
    { code: 11250000, remainMs: 8000 },
    { code: 11250010, remainMs: 5000 },
    { code: 19330050, remainMs: PERMANENT },
  ];
  const bursting = opponent('爆发者', { buffs: THREE_BURSTS });

  before(async () => {
    page = await openMeter(own);
  });

  test('the pill switches the view without dragging the window, and so does "meter-pvp-mode"', async () => {
    assert.deepEqual(await view(), { pvp: false, text: 'BOSS', stored: '0' });
    await page.click('#modeBtn');
    assert.deepEqual(await view(), { pvp: true, text: 'PVP', stored: '1' });
    assert.equal(await page.textContent('#winTarget'), '', 'no target in the PvP view');
    assert.equal((await windowCalls(page, 'meter')).some((c) => c.startsWith('start_dragging')), false);

    const steps = [['toggle', false], ['1', true], ['1', true], ['0', false], ['toggle', true]];
    for (const [payload, pvp] of steps) {
      await pvpMode(payload);
      assert.equal((await view()).pvp, pvp, `after ${payload}`);
    }
  });

  test('each opponent shows the one state that matters most, its hit points and its class', async () => {
    await opponents([
      bursting,
      opponent('残血', { hp: 45_000 }),
      opponent('<b>无敌</b>者', {
        job: 'gladiator',
        buffs: [{ code: 113800501, remainMs: 3000 }, ...THREE_BURSTS, { code: 11100007, remainMs: 9000 }],
      }),
      opponent('免控者', { buffs: [{ code: 10020000, remainMs: PERMANENT }] }),
      opponent('不明', { hp: 0, hpMax: 0 }),
    ]);
    assert.deepEqual(await players(), [
      { name: '爆发者', tag: '爆发 5s', pct: '67%', low: false, hp: '20.0万', edge: 'rgb(255, 61, 0)', icon: false },
      { name: '残血', tag: null, pct: '15%', low: true, hp: '4.5万', edge: 'rgb(255, 51, 85)', icon: false },
      { name: '<b>无敌</b>者', tag: '无敌 3s', pct: '67%', low: false, hp: '20.0万', edge: 'rgb(255, 196, 0)', icon: true },
      { name: '免控者', tag: '免控', pct: '67%', low: false, hp: '20.0万', edge: 'rgb(34, 211, 238)', icon: false },
      { name: '不明', tag: null, pct: '--%', low: false, hp: '', edge: 'transparent', icon: false },
    ]);
    assert.equal(await page.$$eval('#pvpList .pv-name *', (nodes) => nodes.length), 0, 'names are text');
    assert.equal(await page.getAttribute('#pvpList .pv-job-ph', 'title'), '职业未知（敌人不发职业包，只能靠技能推断）');
  });

  test("the user's sets apply, a version 2 is ignored, and deleting them restores the defaults within 2 s", async () => {
    const badge = async () => {
      await opponents([bursting]);
      return (await players())[0].tag;
    };
    await storeSets(JSON.stringify({ v: 1, threshold: 4 }));
    await page.clock.runFor(2000);
    assert.equal(await badge(), null, 'three bursts are below 4');
    await storeSets(JSON.stringify({ v: 2, threshold: 1 }));
    await page.clock.runFor(2000);
    assert.equal(await badge(), null, 'version 2 changes nothing');
    await storeSets(JSON.stringify({ v: 1, threshold: 1, burst: ['11250000'] }));
    await page.clock.runFor(2000);
    assert.equal(await badge(), '爆发 8s', 'the user list stands in for the default one');
    await storeSets('not json');
    await page.clock.runFor(2000);
    assert.equal(await badge(), '爆发 8s', 'text that is not JSON changes nothing');
    await storeSets(null);
    await page.clock.runFor(2000);
    assert.equal(await badge(), '爆发 5s');
  });

  test('with auto-hide the PvP view without opponents shrinks the window to its title bar', async () => {
    const heights = async () =>
      (await windowCalls(page, 'meter')).filter((c) => c.startsWith('resize ')).map((c) => Number(c.split(' ')[1].split('x')[1]));
    await applySettings(page, { autoHide: true });
    await opponents([]);
    await frames(page);
    assert.equal(await compact(page), true);
    const shrunk = (await heights()).at(-1);
    assert.ok(shrunk < 40, `only the title bar (${shrunk} px)`);
    await opponents([bursting]);
    await frames(page);
    assert.equal(await compact(page), false);
    assert.ok((await heights()).at(-1) > shrunk + 40, 'one opponent of 40 px');
    await applySettings(page, {});
  });

  test('lists the opponents of the real back end', async () => {
    await invokeFrom(page, 'meter_set_pvp_mode', { on: true });
    await invokeFrom(page, 'meter_start');
    await invokeFrom(page, 'feed_fight', { main: { id: MAIN, name: 'Alpha', job: 5 }, names: { 500: '敌人甲' } });
    await invokeFrom(page, 'feed_buff', { target: 500, actor: 500, skill: 10020000 });
    await invokeFrom(page, 'feed_fight', { target: { id: 500 }, hits: hits([[MAIN, 1000]]) });
    await page.waitForFunction(
      () => [...document.querySelectorAll('#pvpList .pv-item')].some(
        (item) => item.querySelector('.pv-name').textContent === '敌人甲' && item.querySelector('.pv-tag')?.textContent === '免控'),
      null,
      WAIT,
    );
  });
});

// The ball window against the real back end: the key engine's events as the back end sends
// them (through the event channel), its snapshot and ball commands, the page clock paused and
// moved by hand, and the window the size the ball has on the screen.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { invokeAwaiting, invokeFrom, openPage, ownHost, pauseClock } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const WAIT = { timeout: 20_000 };
const WAIT_ASKING = { ...WAIT, polling: 100 };
const SIDE = 72;
const CENTRE = SIDE / 2;

/** A host with the ball and main windows and a browser, for the describe() it is in. */
const ownBallHost = () => ownHost(['--ball', 'on', '--main', 'on']);


/** The ball page in a window of the ball's size, its clock installed and paused. */
async function openBall({ browser, host }, storage = { 'dps-lang': 'zh-CN' }) {
  const page = await openPage(browser, host.pageUrl('ball.html', 'ball'), {
    ready: READY,
    storage,
    before: async (p) => {
      await p.setViewportSize({ width: SIDE, height: SIDE });
      await p.clock.install();
    },
  });
  await pauseClock(page);
  return page;
}

/** Sends the event to every page, as the back end does, and waits until this page has it. */
const emit = (page, event, payload) => invokeAwaiting(page, 'emit_event', { event, payload }, event);

/** Waits until every reply the page is owed has arrived and been acted on. */
const roundTrip = (page) => invokeFrom(page, 'echo', {});

/** What the centre shows: its text (null while hidden), the emblem, the direction class. */
function centre(page) {
  return page.evaluate(() => {
    const letter = document.getElementById('ballLetter');
    const shown = !letter.classList.contains('hidden');
    return {
      text: shown ? letter.textContent : null,
      badge: !document.getElementById('ballBadge').classList.contains('hidden'),
      dir: ['is-back', 'is-front'].filter((c) => letter.classList.contains(c)).join(''),
    };
  });
}
const TEXT = (text, dir = '') => ({ text, badge: false, dir });
const EMBLEM = { text: null, badge: true, dir: '' };

const windowCalls = async (page, label) => (await invokeFrom(page, 'window_calls', { label })).ok;

describe('the ball centre', () => {
  const own = ownBallHost();
  let page;

  before(async () => {
    page = await openBall(own);
  });

  test('idle at load: the emblem, the idle ring', async () => {
    assert.deepEqual(await centre(page), EMBLEM);
    assert.deepEqual(await page.$eval('#ball', (b) => [...b.classList]), ['ball', 'st-idle']);
    assert.equal(await page.evaluate(() => document.body.className), 'idle');
  });

  test('a direction wins for 3 s over the sequence feedback, which wins for 1.5 s over the mode', async () => {
    await emit(page, 'phase-changed', 'running');
    assert.deepEqual(await centre(page), TEXT(''), 'running without a key: blank');
    await emit(page, 'current-key', 'Q');
    assert.deepEqual(await centre(page), TEXT('Q'));

    await emit(page, 'seq-finished', { reason: 'completed', cause: null });
    assert.deepEqual(await centre(page), TEXT('完'));
    await emit(page, 'attack-direction', { direction: 'BACK' });
    assert.deepEqual(await centre(page), TEXT('背', 'is-back'));
    await emit(page, 'seq-finished', { reason: 'interrupted' });
    await emit(page, 'current-key', 'F5');
    await page.clock.runFor(2000);
    assert.deepEqual(await centre(page), TEXT('背', 'is-back'), 'neither the feedback nor the key shows over it');
    // A second direction restarts the 3 s.
    await emit(page, 'attack-direction', { direction: 'FRONT' });
    await page.clock.runFor(2900);
    assert.deepEqual(await centre(page), TEXT('正', 'is-front'));
    await page.clock.runFor(100);
    assert.deepEqual(await centre(page), TEXT('F5'), 'the key that came during it shows after it');

    await emit(page, 'seq-finished', 'interrupted');
    assert.deepEqual(await centre(page), TEXT('停'), 'a bare reason');
    await page.clock.runFor(1500);
    assert.deepEqual(await centre(page), TEXT('F5'));
  });

  test('which sequence endings show', async () => {
    const CASES = [
      [{ reason: 'completed' }, '完'],
      [{ reason: 'interrupted', cause: 'profile' }, '停'],
      [{ reason: 'cancelled', cause: 'trigger-toggle' }, '停'],
      [{ reason: 'cancelled', cause: 'trigger-release' }, null],
      [{ reason: 'cancelled', cause: 'app-stop' }, null],
    ];
    for (const [outcome, text] of CASES) {
      await emit(page, 'seq-finished', outcome);
      assert.deepEqual(await centre(page), TEXT(text ?? 'F5'), JSON.stringify(outcome));
      await page.clock.runFor(1500);
    }
    await emit(page, 'attack-direction', { direction: 'SIDE' });
    assert.deepEqual(await centre(page), TEXT('F5'), 'another direction is ignored');
  });

  test('"phase-changed" ends a direction display at once', async () => {
    await emit(page, 'attack-direction', { direction: 'FRONT' });
    await emit(page, 'phase-changed', 'idle');
    assert.deepEqual(await centre(page), EMBLEM);
    await emit(page, 'current-key', 'Q');
    assert.deepEqual(await centre(page), EMBLEM, 'a key while idle changes nothing');
  });

  test('"完" outlasts a change to idle right after it, then the emblem shows', async () => {
    await emit(page, 'phase-changed', 'running');
    await emit(page, 'seq-finished', { reason: 'completed' });
    await emit(page, 'phase-changed', 'idle');
    assert.deepEqual(await centre(page), TEXT('完'));
    assert.equal(await page.$eval('#ball', (b) => b.classList.contains('st-idle')), true);
    await page.clock.runFor(1500);
    assert.deepEqual(await centre(page), EMBLEM);
  });

  test('a key pulses the ball for 100 ms; standby does not', async () => {
    const pulsing = () => page.$eval('#ball', (b) => b.classList.contains('pulse'));
    await emit(page, 'phase-changed', 'running');
    await page.clock.runFor(100);
    await emit(page, 'current-key', 'Q');
    assert.equal(await pulsing(), true);
    await page.clock.runFor(100);
    assert.equal(await pulsing(), false);
    await emit(page, 'current-key', '');
    assert.equal(await pulsing(), false);
    assert.deepEqual(await centre(page), TEXT(''));
  });

  test('the text is sized by its length as a share of the diameter, also after a resize', async () => {
    const sizes = () =>
      page.evaluate(() => ({
        font: document.getElementById('ballLetter').style.fontSize,
        badge: document.getElementById('ballBadge').style.width,
        corner: document.querySelector('.ball-corner').style.width,
      }));
    const CASES = [
      ['Q', '30px'], // 72 × 0.42
      ['F5', '22px'], // 72 × 0.30
      ['Space', '14px'], // 72 × 0.20
    ];
    for (const [key, font] of CASES) {
      await emit(page, 'current-key', key);
      assert.equal((await sizes()).font, font, key);
    }
    assert.deepEqual(await sizes(), { font: '14px', badge: '19px', corner: '13px' });
    await page.setViewportSize({ width: 100, height: 100 });
    await page.waitForFunction(() => document.getElementById('ballLetter').style.fontSize === '20px', null, WAIT);
    assert.deepEqual(await sizes(), { font: '20px', badge: '26px', corner: '18px' });
    await page.setViewportSize({ width: SIDE, height: SIDE });
    await emit(page, 'phase-changed', 'idle');
  });
});

describe('the ball under the mouse', () => {
  const own = ownBallHost();
  let page;
  const drags = async () => (await windowCalls(page, 'ball')).filter((c) => c.startsWith('start_dragging')).length;
  const toggles = async () => (await windowCalls(page, 'main')).filter((c) => /^(show|hide) /.test(c)).length;
  const waitForToggles = (n) =>
    page.waitForFunction(
      async (want) => {
        const { invoke } = await import('/js/bridge.js');
        const calls = await invoke('window_calls', { label: 'main' });
        return calls.filter((c) => /^(show|hide) /.test(c)).length === want;
      },
      n,
      WAIT_ASKING,
    );
  const pressMoveRelease = async (dx, dy) => {
    await page.mouse.move(CENTRE, CENTRE);
    await page.mouse.down();
    await page.mouse.move(CENTRE + dx, CENTRE + dy);
    await page.mouse.up();
    await roundTrip(page);
  };

  before(async () => {
    page = await openBall(own);
  });

  test('a click opens or hides the main window', async () => {
    await page.mouse.click(CENTRE, CENTRE);
    await waitForToggles(1);
    assert.equal(await drags(), 0);
  });

  test('a press that moves more than 4 px drags and then remembers the outer position, without a click', async () => {
    await page.evaluate(async () => (await import('/js/bridge.js')).currentWindow.setPosition(300, 200));
    await pressMoveRelease(2, 2);
    assert.equal(await drags(), 0, '4 px is no drag');
    await waitForToggles(2);
    await pressMoveRelease(4, 1);
    assert.equal(await drags(), 1);
    await page.waitForFunction(
      async () => {
        const { invoke } = await import('/js/bridge.js');
        return JSON.stringify(await invoke('get_ball_position')) === '[300,200]';
      },
      null,
      WAIT_ASKING,
    );
    assert.equal(await toggles(), 2, 'the release of a drag is no click');
  });

  test('a right click opens the menu, not the main window', async () => {
    await page.mouse.click(CENTRE, CENTRE, { button: 'right' });
    await roundTrip(page);
    assert.equal((await windowCalls(page, 'ball')).filter((c) => c.startsWith('popup_menu')).length, 1);
    assert.equal(await toggles(), 2);
  });

  test('locked, the ball does not drag but a click still opens the main window', async () => {
    await invokeAwaiting(page, 'set_ball_lock', { on: true }, 'config-changed');
    await roundTrip(page); // the snapshot asked for on it
    await pressMoveRelease(20, 10);
    assert.equal(await drags(), 1);
    await waitForToggles(3);
    await invokeAwaiting(page, 'set_ball_lock', { on: false }, 'config-changed');
    await roundTrip(page);
    await pressMoveRelease(20, 10);
    assert.equal(await drags(), 2);
  });
});

describe('the ball tooltip, theme and motion', () => {
  const own = ownBallHost();
  let page;
  const tooltip = () => page.$$eval('.ball-tooltip > div', (lines) => lines.map((l) => l.textContent));

  before(async () => {
    page = await openBall(own);
  });

  test('the three lines in each mode, and the update notice in place of the quit hint', async () => {
    const HOTKEYS = 'F10 启停 · Ctrl+Alt+Z 呼出';
    assert.deepEqual(await tooltip(), ['空闲 · 待命', HOTKEYS, '右键菜单可退出']);
    await emit(page, 'phase-changed', 'running');
    assert.equal((await tooltip())[0], '运行中 · 待命（按白名单键）');
    await emit(page, 'current-key', 'Q');
    assert.equal((await tooltip())[0], '运行中 · Q');
    await emit(page, 'update-available', { build: '2.4.1', url: 'https://127.0.0.1/x', note: '' });
    assert.deepEqual(await tooltip(), ['运行中 · Q', HOTKEYS, '发现新版本 2.4.1，打开主界面即可下载']);
    await emit(page, 'phase-changed', 'stopping');
    assert.deepEqual(await tooltip(), ['安全停止中…', HOTKEYS, '发现新版本 2.4.1，打开主界面即可下载']);
    await emit(page, 'phase-changed', 'error');
    assert.equal((await tooltip())[0], '异常 · 点击打开主界面查看');
  });

  test('a language switched in another window re-labels the tooltip', async () => {
    // Two windows of the program share their page storage: one browser context.
    const context = await own.browser.newContext({ viewport: { width: SIDE, height: SIDE } });
    const ball = await context.newPage();
    await ball.addInitScript(() => localStorage.setItem('dps-lang', 'zh-CN'));
    await ball.goto(own.host.pageUrl('ball.html', 'ball'));
    await ball.waitForFunction(READY, null, WAIT);
    const other = await context.newPage();
    await other.goto(own.host.pageUrl('bridge.html'));
    await other.evaluate(() => localStorage.setItem('dps-lang', 'en'));
    await ball.waitForFunction(() => document.getElementById('ttStatus').textContent === 'Idle · Standby', null, WAIT);
    assert.deepEqual(
      await ball.$$eval('.ball-tooltip > div', (lines) => lines.map((l) => l.textContent)),
      ['Idle · Standby', 'F10 toggle · Ctrl+Alt+Z summon', 'Right-click menu to quit'],
    );
    await context.close();
  });

  test('the stored theme colours the ball; an unknown one is purple', async () => {
    const CASES = [
      ['red', ['#8B5CF6', '#C4B5FD', '#7C3AED', 'rgba(139,92,246,.45)']],
      ['green', ['#10B981', '#6EE7B7', '#059669', 'rgba(16,185,129,.45)']],
      ['cyan', ['#22D3EE', '#67E8F9', '#17B8CF', 'rgba(34,211,238,.45)']],
    ];
    for (const [theme, [energy, bright, border, glow]] of CASES) {
      const themed = await openBall(own, { 'dps-theme': theme });
      const root = await themed.evaluate(() => {
        const style = document.documentElement.style;
        return ['--color-energy', '--color-energy-bright', '--color-border-energy', '--glow-energy', '--color-status-running'].map((n) => style.getPropertyValue(n));
      });
      assert.deepEqual(root, [energy, bright, border, glow, energy], theme);
      await themed.close();
    }
  });

  test('the arcs turn and the emblem breathes by animation frames, each step at most 100 ms', async () => {
    await emit(page, 'phase-changed', 'idle');
    const angles = () =>
      page.evaluate(() => {
        const deg = (sel) => Number(/rotate\(([-\d.e]+)deg\)/.exec(document.querySelector(sel).style.transform)[1]);
        const scale = Number(/scale\(([\d.]+)\)/.exec(document.getElementById('ballBadge').style.transform)[1]);
        return { outer: deg('.orbit'), inner: deg('.orbit2'), scale };
      });
    const turned = (from, to) => (((to - from) % 360) + 360) % 360;
    const near = (value, want, slack, what) => assert.ok(Math.abs(value - want) <= slack, `${what}: ${value}, not about ${want}`);

    await page.clock.runFor(100);
    const start = await angles();
    await page.clock.runFor(400);
    let now = await angles();
    near(turned(start.outer, now.outer), 90, 5, 'outer arc idle, 400 ms × 0.225°');
    near(turned(now.inner, start.inner), 60, 4, 'inner arc idle, backwards, 400 ms × 0.15°');
    assert.ok(now.inner >= 0 && now.inner < 360);

    await emit(page, 'phase-changed', 'running');
    const running = await angles();
    await page.clock.runFor(400);
    now = await angles();
    near(turned(running.outer, now.outer), 205.6, 10, 'outer arc running, 400 ms × 0.514°');
    near(turned(now.inner, running.inner), 130.8, 7, 'inner arc running, 400 ms × 0.327°');

    // Over one period of 2.4 s the emblem's scale goes from 1 to 1.06 and back.
    const scales = [];
    for (let i = 0; i < 24; i += 1) {
      await page.clock.runFor(100);
      scales.push((await angles()).scale);
    }
    assert.ok(Math.min(...scales) >= 1 && Math.min(...scales) < 1.002, `least ${Math.min(...scales)}`);
    assert.ok(Math.max(...scales) <= 1.06 && Math.max(...scales) > 1.058, `most ${Math.max(...scales)}`);

    // A jump of 1.2 s with one frame in it counts as 100 ms (270° uncapped, 22.5° capped).
    await emit(page, 'phase-changed', 'idle');
    const before = await angles();
    await page.clock.fastForward(1200);
    now = await angles();
    assert.ok(turned(before.outer, now.outer) < 40, `turned ${turned(before.outer, now.outer)}°`);
    assert.ok(turned(now.inner, before.inner) < 30, `inner turned ${turned(now.inner, before.inner)}°`);
    await emit(page, 'phase-changed', 'idle');
  });

  test('screenshots of the ball in each state', async () => {
    const output = process.env.QNVX_PAGES_OUTPUT;
    if (!output) throw new Error('QNVX_PAGES_OUTPUT must name the folder for screenshots');
    mkdirSync(output, { recursive: true });
    const STATES = [
      ['idle', [['phase-changed', 'idle']]],
      ['running-standby', [['phase-changed', 'running'], ['current-key', '']]],
      ['running-key', [['current-key', 'Q']]],
      ['running-long-key', [['current-key', 'Space']]],
      ['sequence-done', [['seq-finished', { reason: 'completed' }]]],
      ['direction-back', [['attack-direction', { direction: 'BACK' }]]],
      ['direction-front', [['attack-direction', { direction: 'FRONT' }]]],
      ['stopping', [['phase-changed', 'stopping']]],
      ['error', [['phase-changed', 'error']]],
    ];
    for (const [name, events] of STATES) {
      for (const [event, payload] of events) await emit(page, event, payload);
      await page.clock.runFor(200);
      await page.screenshot({ path: join(output, `ball-${name}.png`), omitBackground: true });
    }
  });
});

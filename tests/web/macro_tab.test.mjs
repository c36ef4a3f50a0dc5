// The main page's key tool against the real back end (the test host's "main" window with the
// key tool's stand-ins: a recording key output, a G HUB device put in place or taken away,
// scripted file dialogs and driver service): the macro tab's key caps, recording, parameters
// and profiles, the header's engine state and the footer's backend cards and statistics. The
// page's clock is Playwright's, paused and moved by hand where timing matters.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { eventually, invokeFrom, launchBrowser, openPage, ownHost, pauseClock, recordCommands, startHost } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const ownKeysHost = () => ownHost(['--main', 'on', '--keys', 'on']);

/**
 * The main page in English on the macro tab, its clock installed and paused; gives {page,
 * sent}. Everything the page sent before an echo has been counted once the echo is.
 */
async function openMacro(host, browser) {
  let sent;
  const page = await openPage(browser, host.pageUrl('index.html', 'main'), {
    ready: READY,
    storage: { 'dps-lang': 'en' },
    before: async (p) => {
      sent = recordCommands(p);
      await p.clock.install();
    },
  });
  await pauseClock(page);
  await page.click('#tabMacro');
  const settled = async () => {
    const echoes = sent('echo').length;
    await invokeFrom(page, 'echo');
    await eventually(() => sent('echo').length === echoes + 1, 'frames counted');
  };
  return { page, sent, settled };
}

const text = (page, selector) => page.textContent(selector);
const call = async (page, cmd, args = {}) => {
  const { ok, err } = await invokeFrom(page, cmd, args);
  assert.equal(err, undefined, `${cmd}: ${err}`);
  return ok;
};
const refresh = (page) => page.evaluate(() => refresh());
const caps = (page) => page.$$eval('#keycapGrid .keycap:not(.add)', (list) => list.map((c) => `${c.querySelector('.cap-name').textContent}/${c.querySelector('.cap-ms').textContent}${c.classList.contains('sel') ? '*' : ''}`));
const toastText = (page) => page.evaluate(() => (document.getElementById('toast').classList.contains('show') ? document.getElementById('toast').textContent : null));

/** The active profile's whitelist made exactly `keys`, through the back end, and drawn. */
async function setKeys(page, keys) {
  const snapshot = await call(page, 'get_snapshot');
  const profile = snapshot.profiles[Math.min(snapshot.activeProfile, snapshot.profiles.length - 1)];
  for (const { key } of profile.keys) await call(page, 'remove_key', { key });
  for (const key of keys) await call(page, 'add_key', { key });
  await refresh(page);
}

// Synthetic presses where a real one cannot be made (NumLock off, the side buttons).
const keydown = (page, init) => page.evaluate((i) => document.body.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...i })), init);
const mousedown = (page, button) => page.evaluate((b) => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: b })), button);
const setRange = (page, selector, value) =>
  page.$eval(selector, (el, v) => {
    el.value = v;
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }, String(value));

/** For the describe() it is called in: a host with the stand-ins and its macro tab (openMacro's, filled in before its tests). */
function ownMacroPage() {
  const own = ownKeysHost();
  const macro = {};
  before(async () => Object.assign(macro, await openMacro(own.host, own.browser)));
  return macro;
}

describe('the key caps, recording and the parameters', () => {
  const m = ownMacroPage();

  test('a real snapshot draws the caps, the statistics and the ratio bar', async () => {
    const { page } = m;
    await setKeys(page, ['A', 'Kp1', 'XButton1', 'PageDown']);
    assert.deepEqual(await caps(page), ['A/20', 'N1/20', 'X1/20', 'PgDn/20']);
    assert.equal(await text(page, '#wlCount'), '4 / ∞');
    await page.evaluate(async () => {
      const { getSnapshot } = await import('/js/api.js');
      const snapshot = await getSnapshot();
      snapshot.stats = { totalPresses: 12000, runSeconds: 3725, perKey: { A: 8000, Kp1: 4000 } };
      applySnap(snapshot);
    });
    assert.equal(await text(page, '#statPresses'), '12,000');
    assert.equal(await text(page, '#statTime'), '62:05');
    assert.equal(await text(page, '#ratioKeys'), 'A/Kp1');
    assert.deepEqual(await page.$$eval('#ratioBar .ratio-seg', (list) => list.map((s) => [s.style.width, s.style.opacity, s.title])),
      [['66.67%', '0.35', 'A: 8000'], ['33.33%', '0.65', 'Kp1: 4000']]);
    const drawn = await page.$$eval('#ratioBar .ratio-seg', (list) => list.map((s) => s.getBoundingClientRect().width));
    const full = await page.$eval('#ratioBar', (bar) => bar.getBoundingClientRect().width);
    assert.deepEqual(drawn.map((w, i) => Math.abs(w - full * [2 / 3, 1 / 3][i]) <= 1), [true, true], 'drawn at their widths');
    await refresh(page);
    assert.equal(await text(page, '#statTime'), '00:00', 'the engine has not run');
    assert.equal(await text(page, '#ratioKeys'), '—');
  });

  test('markup in a snapshot\'s names and hotkey stays text', async () => {
    const { page } = m;
    await setKeys(page, ['A']);
    await page.click('.keycap[data-key="A"]');
    const hostile = '<img src=x onerror="window.pwned=1">';
    await page.evaluate(async (h) => {
      const { getSnapshot } = await import('/js/api.js');
      const snapshot = await getSnapshot();
      snapshot.profiles[0].name = h;
      snapshot.hotkeys.toggle = h;
      snapshot.characterName = h;
      applySnap(snapshot);
    }, hostile);
    assert.equal(await page.textContent('.scheme-pill.on .pill-name'), hostile);
    assert.equal(await page.textContent('#descNote .hl'), hostile);
    assert.equal(await page.textContent('#characterStatus .char-name'), hostile);
    assert.equal(await page.textContent('#hkHeader'), await page.evaluate((h) => t('hk.fmt', { toggle: h, summon: 'Ctrl+Alt+Z' }), hostile));
    await page.clock.runFor(100);
    assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('img[src="x"]').length, window.pwned]), [0, undefined]);
    await refresh(page);
  });

  test('recording takes the number pad by its code, the side and left buttons, and ends on Escape', async () => {
    const { page, sent, settled } = m;
    await setKeys(page, []);
    const cases = [
      [() => page.keyboard.press('Numpad1'), 'Kp1', 'NumLock on'],
      [() => keydown(page, { key: 'End', code: 'Numpad1' }), 'Kp1', 'NumLock off'],
      [() => keydown(page, { key: 'q', code: 'KeyQ' }), 'Q', 'a letter in upper case'],
      [() => keydown(page, { key: 'ArrowUp', code: 'ArrowUp' }), 'UpArrow', 'an arrow'],
      [() => mousedown(page, 3), 'XButton1', 'button 3'],
      [() => mousedown(page, 4), 'XButton2', 'button 4'],
      [() => mousedown(page, 0), 'LButton', 'the left button'],
    ];
    for (const [press, name, what] of cases) {
      const before = sent('add_key').length;
      await page.click('#keycapAdd');
      assert.equal(await page.isVisible('#recordHint'), true, what);
      assert.equal(await text(page, '#keycapAdd'), '?');
      await press();
      await eventually(async () => sent('add_key').length === before + 1, `${what} recorded`);
      assert.deepEqual(sent('add_key').at(-1), { key: name }, what);
      await eventually(async () => (await page.$eval('.keycap.sel', (c) => c.dataset.key).catch(() => null)) === name, `${what} selected`);
      assert.equal(await page.isVisible('#recordHint'), false, what);
      await call(page, 'remove_key', { key: name });
    }
    await refresh(page);

    const before = sent('add_key').length;
    await page.click('#keycapAdd');
    await page.keyboard.press('Shift');
    await mousedown(page, 1);
    await mousedown(page, 2);
    await keydown(page, { key: '€', code: 'Digit5' });
    await settled();
    assert.equal(await page.isVisible('#recordHint'), true, 'still recording');
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#recordHint'), false);
    assert.equal(await text(page, '#keycapAdd'), '+');
    await settled();
    assert.equal(sent('add_key').length, before, 'Shift, the middle and right buttons, Escape: no call');
  });

  test('a key the back end refuses is toasted and ends the recording', async () => {
    const { page } = m;
    const { err } = await invokeFrom(page, 'add_key', { key: 'F10' });
    assert.ok(err, 'the toggle hotkey is refused');
    await page.click('#keycapAdd');
    await page.keyboard.press('F10');
    await eventually(async () => (await toastText(page)) === err, 'the refusal toasted');
    assert.equal(await page.isVisible('#recordHint'), false);
    assert.deepEqual(await caps(page), []);
  });

  test('parameter edits send one update_key 200 ms after the last, the ball size one set_ball_size 150 ms after', async () => {
    const { page, sent, settled } = m;
    await setKeys(page, ['A']);
    await page.click('.keycap[data-key="A"]');
    assert.equal(await page.isDisabled('#intervalSlider'), false);
    const updates = sent('update_key').length;
    await setRange(page, '#intervalSlider', 100);
    await page.clock.runFor(150);
    await setRange(page, '#intervalSlider', 300);
    await page.click('#ivPlus');
    await page.click('#humanSwitch');
    assert.equal(await page.inputValue('#intervalInput'), '310', 'drawn at once');
    assert.deepEqual(await caps(page), ['A/310*']);
    assert.equal(await page.isDisabled('#jitterSlider'), true, 'humanize is off');
    await page.clock.runFor(199);
    await settled();
    assert.equal(sent('update_key').length, updates, 'nothing before 200 ms');
    await page.clock.runFor(1);
    await eventually(() => sent('update_key').length === updates + 1, 'one update');
    assert.deepEqual(sent('update_key').at(-1), { key: 'A', intervalMs: 310, humanize: false, jitterMs: 30, mode: 'hold', tapCount: 5 });
    await page.clock.runFor(1000);
    await settled();
    assert.equal(sent('update_key').length, updates + 1, 'only one');
    for (let i = 0; i < 30; ++i) await page.click('#ivPlus');
    assert.equal(await page.inputValue('#intervalInput'), '500', 'kept within 500');
    for (let i = 0; i < 60; ++i) await page.click('#ivMinus');
    assert.equal(await page.inputValue('#intervalInput'), '20', 'kept within 20');
    await page.clock.runFor(200);
    await eventually(() => sent('update_key').length === updates + 2, 'the second update');
    const { profiles } = await call(page, 'get_snapshot');
    assert.equal(profiles[0].keys[0].interval_ms, 20, 'the back end has it');

    const sizes = sent('set_ball_size').length;
    for (const size of [80, 120, 160]) {
      await setRange(page, '#ballSizeRange', size);
      assert.equal(await text(page, '#ballSizeVal'), `${size} px`);
      await page.clock.runFor(100);
    }
    await page.clock.runFor(49);
    await settled();
    assert.equal(sent('set_ball_size').length, sizes, 'nothing before 150 ms');
    await page.clock.runFor(1);
    await eventually(() => sent('set_ball_size').length === sizes + 1, 'one size');
    assert.deepEqual(sent('set_ball_size').at(-1), { size: 160 });
    assert.equal((await call(page, 'get_snapshot')).ballSize, 160);
  });

  test('"tap" without the G HUB output or its device shows as hold and only toasts', async () => {
    const { page, sent, settled } = m;
    await call(page, 'script_lghub', { present: true });
    await call(page, 'set_backend', { backend: 'lghub' });
    await setKeys(page, ['B']);
    await page.click('.keycap[data-key="B"]');
    assert.equal(await page.$eval('#modeTap', (b) => b.classList.contains('on')), true, 'a new key taps on G HUB');
    assert.match(await text(page, '#descMeta'), / · Tap to toggle$/);
    const mode = async () => page.evaluate(() => ['modeHold', 'modeTap'].filter((id) => document.getElementById(id).classList.contains('on')));
    for (const [what, arrange, backend, avail] of [
      ['the vendor output', () => call(page, 'set_backend', { backend: 'vendor' }), 'vendor', true],
      ['no G HUB device', async () => {
        await call(page, 'set_backend', { backend: 'lghub' });
        await call(page, 'script_lghub', { present: false });
      }, 'lghub', false],
    ]) {
      await arrange();
      await refresh(page);
      assert.deepEqual(await mode(), ['modeHold'], what);
      assert.equal(await page.$eval('#modeTap', (b) => b.classList.contains('locked') && b.title), 'Tap mode needs the Logitech G HUB backend', what);
      assert.doesNotMatch(await text(page, '#descMeta'), /Tap/, what);
      assert.match(await page.$eval('#descNote', (n) => n.innerHTML), /<span class="hl">F10<\/span>/, what);
      const updates = sent('update_key').length;
      await page.click('#modeTap');
      assert.equal(await toastText(page), 'Tap mode needs the Logitech G HUB backend', what);
      await page.clock.runFor(300);
      await settled();
      assert.equal(sent('update_key').length, updates, `${what}: nothing sent`);
      assert.deepEqual(sent('ui_dbg_log').at(-1), { msg: `MODE-TAP blocked (need lghub) backend=${backend} avail=${avail}` });
      assert.equal((await call(page, 'get_snapshot')).profiles[0].keys[0].mode, 'tap', `${what}: still stored as tap`);
    }
    await call(page, 'set_backend', { backend: 'vendor' });
  });

  test('removing the selected key selects the first remaining one; the last leaves nothing selected', async () => {
    const { page } = m;
    const removeCap = async (key) => {
      await page.hover(`.keycap[data-key="${key}"]`);
      await page.click(`.keycap[data-key="${key}"] .cap-del`);
    };
    await setKeys(page, ['C', 'D', 'E']);
    await page.click('.keycap[data-key="D"]');
    await removeCap('D');
    await eventually(async () => (await caps(page)).join() === 'C/20*,E/20', 'C selected');
    assert.equal(await text(page, '#descKey'), 'C');
    await removeCap('E');
    await eventually(async () => (await caps(page)).join() === 'C/20*', 'C stays selected');
    await removeCap('C');
    await eventually(async () => (await caps(page)).length === 0, 'empty');
    assert.equal(await text(page, '#descKey'), '—');
    assert.equal(await text(page, '#descMeta'), 'No key selected');
    assert.equal(await text(page, '#jitterVal'), '—');
    for (const id of ['intervalSlider', 'ivMinus', 'ivPlus', 'humanSwitch', 'jitterSlider', 'modeHold', 'modeTap'])
      assert.equal(await page.isDisabled(`#${id}`), true, id);
  });

  test('the capture health bar: the missing file, administrator rights without a button, code 1450', async () => {
    const { page, sent } = m;
    const bar = async () => page.evaluate(() => {
      const shown = (id) => !document.getElementById(id).classList.contains('hidden');
      return shown('captureHealthBar') && [document.getElementById('captureHealthMsg').textContent, shown('captureRepairBtn') && document.getElementById('captureRepairBtn').textContent];
    });
    assert.equal(await bar(), false, 'healthy: hidden');
    await call(page, 'script_driver_service', { applicable: true });
    await refresh(page);
    assert.deepEqual(await bar(), ['The capture driver file was deleted, so hit directions are off. Turn antivirus software off and click retry to put it back.', 'Retry']);
    await call(page, 'script_driver_service', { applicable: false });
    await call(page, 'script_capture_open', { error: { code: 5 } });
    await refresh(page);
    assert.deepEqual(await bar(), ['The capture driver needs administrator rights; run this program as administrator', false]);
    await call(page, 'script_capture_open', { error: { code: 1450 } });
    await refresh(page);
    assert.deepEqual(await bar(), ['Antivirus software blocked the capture driver. Turn it off and click retry to put the driver back.', 'Retry']);

    // Retry repairs; here no driver can be fetched, so the repair fails and says so.
    await call(page, 'script_driver_service', { applicable: true });
    await refresh(page);
    await page.click('#captureRepairBtn');
    await eventually(async () => (await toastText(page)) === 'Repair failed', 'the failure toasted');
    assert.deepEqual(await bar(), [await page.evaluate(() => t('capture.repairFailedHint')), 'Retry']);
    assert.equal(await page.$eval('#captureHealthMsg', (m) => m.className), 'capture-msg danger');
    assert.equal(await page.isDisabled('#captureRepairBtn'), false);
    assert.match(sent('evt_diag').at(-1).msg, /^\[EVT-CAP-REPAIR\] repair_windivert_driver failed: ./);
    await call(page, 'script_driver_service', { applicable: false });
    await call(page, 'script_capture_open', { error: null });
    await refresh(page);
    assert.equal(await bar(), false);
  });

  test('the direction and ball switches set the back end; click-through asks first', async () => {
    const { page, sent, settled } = m;
    const on = (selector) => page.$eval(selector, (el) => el.classList.contains('on'));
    assert.equal(await on('#directionSwitch'), true);
    await page.click('#directionSwitch');
    await eventually(async () => !(await on('#directionSwitch')), 'turned off');
    assert.deepEqual(sent('set_direction_monitor').at(-1), { enabled: false });
    assert.equal((await call(page, 'get_snapshot')).directionMonitor, false);

    await page.click('.ball-switch[data-key="locked"]');
    await eventually(async () => (await toastText(page)) === (await page.evaluate(() => t('ball.set.lock.on'))), 'locked');
    assert.equal((await call(page, 'get_snapshot')).ballLocked, true);

    const answers = [false, true];
    const asked = [];
    const onDialog = (dialog) => {
      asked.push(dialog.message());
      return answers.shift() ? dialog.accept() : dialog.dismiss();
    };
    page.on('dialog', onDialog);
    const calls = sent('set_window_click_through').length;
    await page.click('.ball-switch[data-key="ct"]');
    await settled();
    assert.equal(sent('set_window_click_through').length, calls, 'cancelled: nothing');
    await page.click('.ball-switch[data-key="ct"]');
    await eventually(() => sent('set_window_click_through').length === calls + 1, 'asked for');
    assert.deepEqual(sent('set_window_click_through').at(-1), { target: 'ball', on: true });
    const { err } = await invokeFrom(page, 'set_window_click_through', { target: 'ball', on: true });
    await eventually(async () => (await toastText(page)) === err, 'no ball window here: the refusal toasted');
    // The setting was stored before the window was looked for: the next snapshot shows it.
    assert.equal(await toastText(page) === (await page.evaluate(() => t('ball.set.ct.on'))), false);
    await refresh(page);
    assert.equal(await on('.ball-switch[data-key="ct"]'), (await call(page, 'get_snapshot')).ballClickThrough);
    assert.deepEqual(asked, Array(2).fill(await page.evaluate(() => t('ball.set.ct.warn'))));
    page.off('dialog', onDialog);
  });
});

describe('the engine in the header and the footer', () => {
  const m = ownMacroPage();

  const emit = (event, payload) => call(m.page, 'emit_event', { event, payload });

  test('the start button with an empty whitelist shows the notice and sends nothing', async () => {
    const { page, sent, settled } = m;
    await setKeys(page, []);
    await page.click('#mainBtn');
    assert.equal(await page.isVisible('#confirmModal'), true);
    assert.deepEqual([await text(page, '#cfTitle'), await text(page, '#cfMsg'), await page.isVisible('#cfCancel')],
      ['Notice', await page.evaluate(() => t('err.spam.noKey')), false]);
    await page.click('#cfOk');
    await settled();
    assert.equal(sent('toggle').length, 0);
  });

  test('"error" shows the snapshot\'s reason; "stopping" fetches again at 1050 ms', async () => {
    const { page, settled } = m;
    await call(page, 'toggle'); // as the hotkey does: the engine itself refuses the empty whitelist
    const { error } = await call(page, 'get_snapshot');
    assert.equal(error, (await invokeFrom(page, 'start')).err);
    await eventually(async () => (await text(page, '#stKey')) === ` · ${error}`, 'the reason shown');
    assert.equal(await text(page, '#stText'), 'Error');
    assert.equal(await page.$eval('#stLight', (l) => l.className), 'st-light error');
    assert.equal(await text(page, '#mainBtn'), '⟳Retry');
    assert.equal(await toastText(page), error);

    // The page told phases the engine stays out of: after "stopping" it fetches the engine's own.
    await setKeys(page, ['A']);
    await emit('phase-changed', 'running');
    await eventually(async () => (await text(page, '#stText')) === 'Running', 'running');
    assert.equal(await text(page, '#stKey'), ' · Standby');
    await emit('current-key', 'A');
    await eventually(async () => (await text(page, '#stKey')) === ' · A', 'the key shown');
    await emit('phase-changed', 'stopping');
    await eventually(async () => (await text(page, '#stText')) === 'Safe stop', 'stopping');
    assert.equal(await page.isDisabled('#mainBtn'), true);
    assert.equal(await text(page, '#stKey'), '');
    await page.clock.runFor(1049);
    await settled();
    assert.equal(await text(page, '#stText'), 'Safe stop', 'not yet fetched');
    await page.clock.runFor(1);
    await eventually(async () => (await text(page, '#stText')) === 'Error', 'the engine\'s own phase fetched');
    assert.equal(await text(page, '#mainBtn'), '⟳Retry');
  });

  test('the start button retries the engine, which then runs with a whitelist', async () => {
    const { page, sent } = m;
    const toggles = sent('toggle').length;
    await page.click('#mainBtn');
    await eventually(async () => (await text(page, '#stText')) === 'Running', 'running');
    assert.equal(sent('toggle').length, toggles + 1);
    const ticks = sent('tick_clock').length;
    await page.clock.runFor(1000);
    await eventually(async () => (await text(page, '#statTime')) === '00:01', 'a run second drawn');
    assert.equal(sent('tick_clock').length, ticks + 1);
    await page.click('#mainBtn');
    await eventually(async () => (await text(page, '#stText')) !== 'Running', 'stopped');
  });

  test('backend cards: the G HUB card opens the guide while it is missing, the hardware card only toasts', async () => {
    const { page } = m;
    await refresh(page);
    const cards = () => page.$$eval('#backendList .backend-card', (list) => list.map((c) => `${c.dataset.backend}${c.classList.contains('on') ? '*' : ''}${c.classList.contains('locked') ? '!' : ''}:${[...c.querySelectorAll('.bk-tag')].map((t) => t.textContent).join('+')}`));
    assert.deepEqual(await cards(), ['vendor*:', 'lghub:Advised+Not found', 'hw!:Coming soon']);
    await page.click('[data-backend="hw"]');
    assert.equal(await toastText(page), 'Hardware box is coming soon');
    await page.click('[data-backend="lghub"]');
    assert.equal(await page.isVisible('#lghubGuide'), true);
    await page.click('#lgRetryBtn');
    await eventually(async () => (await toastText(page)) === 'G HUB is still not found; make sure it is running', 'still missing');
    assert.equal(await page.isVisible('#lghubGuide'), true);

    await page.click('#lgInstallBtn');
    await invokeFrom(page, 'set_lghub_download', { address: 'https://gh.example/download' });
    await page.click('#lgInstallBtn');
    await eventually(async () => (await call(page, 'links')).length === 1, 'the download page opened');
    assert.deepEqual(await call(page, 'links'), ['https://gh.example/download']);

    await call(page, 'script_lghub', { present: true });
    await page.click('#lgRetryBtn');
    await eventually(async () => (await toastText(page)) === 'G HUB found', 'found');
    assert.equal(await page.isVisible('#lghubGuide'), false);
    await page.click('[data-backend="lghub"]');
    await eventually(async () => (await cards()).join() === 'vendor:,lghub*:Advised,hw!:Coming soon', 'switched');
    assert.equal(await toastText(page), 'Switched to Logitech G HUB');
    assert.equal(await text(page, '#riskHint'), await page.evaluate(() => t('risk.hint.lghub')));
    await page.click('[data-backend="vendor"]');
    await eventually(async () => (await cards())[0] === 'vendor*:', 'back');
  });

  test('the footer boxes follow the snapshot and set the back end, the hotkeys label the footer', async () => {
    const { page } = m;
    assert.equal(await text(page, '#hkHeader'), 'F10 toggle · Ctrl+Alt+Z summon');
    assert.deepEqual([await text(page, '#hkKeyToggle'), await text(page, '#hkKeyPanel'), await text(page, '#chatBarKey')], ['F10', 'Ctrl+Alt+Z', 'Alt+S']);
    assert.equal(await page.isChecked('#chatBarToggle'), true);
    await page.click('#chatBarToggle');
    await eventually(async () => (await toastText(page)) === (await page.evaluate(() => t('chatbar.off'))), 'told');
    assert.equal((await call(page, 'get_snapshot')).chatBarEnabled, false);
    await page.click('#debugModeToggle');
    await eventually(async () => (await toastText(page)) === (await page.evaluate(() => t('debugmode.on'))), 'told');
    assert.equal((await call(page, 'get_snapshot')).debugMode, true);
    await page.click('#debugModeToggle');
    await eventually(async () => (await call(page, 'get_snapshot')).debugMode === false, 'off again');

    await page.evaluate(() => setLang('zh-CN'));
    assert.deepEqual([await text(page, '[data-backend="vendor"] .bk-head'), await text(page, '#riskHint'), await text(page, '#hkHeader')],
      ['标准输出', '连按只模拟键盘输入，不读写游戏内存', 'F10 启停 · Ctrl+Alt+Z 呼出'], 'redrawn in the new language');
  });
});

describe('profiles', () => {
  const m = ownMacroPage();
  let dir;

  before(() => {
    dir = mkdtempSync(join(tmpdir(), 'qnvx-macro-'));
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  const pills = () => m.page.$$eval('#schemePills .scheme-pill:not(.add)', (list) => list.map((p) => `${p.querySelector('.pill-label').textContent} ${p.querySelector('.pill-name').textContent}${p.classList.contains('on') ? '*' : ''}${p.querySelector('.pill-edit') ? '✎' : ''}`));
  const nameDialog = async (name) => {
    await eventually(async () => m.page.evaluate(() => document.activeElement?.id === 'smName'), 'the name has the focus');
    await m.page.fill('#smName', name);
  };

  test('new, rename and delete through the name and confirm dialogs', async () => {
    const { page, sent } = m;
    assert.deepEqual(await pills(), ['Profile 1 默认方案*✎']);
    await page.click('.scheme-pill .pill-del');
    assert.equal(await toastText(page), 'Keep at least one profile');

    await page.click('#schemeNew');
    assert.equal(await page.isVisible('#schemeModal'), true);
    assert.deepEqual(await page.$eval('#smName', (i) => [i.value, i.maxLength, i.placeholder]), ['', 20, await page.evaluate(() => t('modal.name.ph'))]);
    await page.clock.runFor(50);
    await nameDialog('   ');
    await page.click('#smOk');
    assert.equal(await toastText(page), await page.evaluate(() => t('toast.scheme.name.required')));
    assert.equal(await page.isVisible('#schemeModal'), true);
    await page.fill('#smName', ' Raid ');
    await page.press('#smName', 'Enter');
    await eventually(async () => (await pills()).join() === 'Profile 1 默认方案,Profile 2 Raid*✎', 'created');
    assert.equal(await page.isVisible('#schemeModal'), false);
    assert.deepEqual(sent('new_profile').at(-1), { name: 'Raid' });
    assert.equal(await toastText(page), await page.evaluate(() => t('toast.scheme.created', { name: 'Raid' })));

    await page.click('.scheme-pill.on .pill-edit');
    assert.equal(await page.inputValue('#smName'), 'Raid');
    await page.click('#smOk');
    assert.equal(await page.isVisible('#schemeModal'), false, 'unchanged: closed');
    assert.equal(sent('rename_profile').length, 0);
    await page.click('.scheme-pill.on .pill-edit');
    await page.fill('#smName', '默认方案');
    await page.click('#smOk');
    await eventually(async () => (await toastText(page))?.startsWith('⚠ '), 'a taken name refused');
    assert.equal(await page.isVisible('#schemeModal'), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#schemeModal'), false);
    await page.click('.scheme-pill.on .pill-edit');
    await page.fill('#smName', 'Boss');
    await page.click('#smOk');
    await eventually(async () => (await pills()).join() === 'Profile 1 默认方案,Profile 2 Boss*✎', 'renamed');

    for (const close of ['#smCancel', '#smClose', 'mask']) {
      await page.click('#schemeNew');
      if (close === 'mask') await page.mouse.click(5, 5);
      else await page.click(close);
      assert.equal(await page.isVisible('#schemeModal'), false, close);
    }

    await page.click('.scheme-pill.on .pill-del');
    assert.deepEqual([await text(page, '#cfTitle'), await text(page, '#cfMsg'), await text(page, '#cfOk')],
      ['Delete', await page.evaluate(() => t('confirm.delete.scheme', { name: 'Boss' })), 'Delete']);
    await page.click('#cfCancel');
    assert.equal(sent('delete_profile').length, 0);
    await page.click('.scheme-pill.on .pill-del');
    await page.click('#cfOk');
    await eventually(async () => (await pills()).join() === 'Profile 1 默认方案*✎', 'deleted');
    assert.deepEqual(sent('delete_profile').at(-1), { index: 1 });
    assert.equal(await toastText(page), await page.evaluate(() => t('toast.scheme.deleted', { name: 'Boss' })));
  });

  test('switching selects the new profile\'s first key unless it has the selected one, and flashes', async () => {
    const { page } = m;
    await setKeys(page, ['A', 'B']);
    await call(page, 'new_profile', { name: 'Two' });
    await setKeys(page, ['C', 'B']);
    await call(page, 'new_profile', { name: 'Empty' });
    await call(page, 'switch_profile', { index: 0 });
    await refresh(page);
    await page.click('.keycap[data-key="B"]');
    await page.click('.scheme-pill[data-index="1"]');
    await eventually(async () => (await caps(page)).join() === 'C/20,B/20*', 'B kept');
    assert.equal(await page.$eval('#pageSpam', (r) => r.classList.contains('macro-flash')), true);
    await page.click('.scheme-pill[data-index="0"]');
    await eventually(async () => (await caps(page)).join() === 'A/20,B/20*', 'B kept again');
    await page.click('.keycap[data-key="A"]');
    await page.click('.scheme-pill[data-index="1"]');
    await eventually(async () => (await caps(page)).join() === 'C/20*,B/20', 'the first key');
    await page.click('.scheme-pill[data-index="2"]');
    await eventually(async () => (await caps(page)).length === 0, 'no keys');
    assert.equal(await page.evaluate(() => document.querySelector('.keycap.sel')), null);
    assert.equal(await text(page, '#descKey'), '—');
  });

  test('export and import show their notices, nothing for "cancelled"; an imported name is only text', async () => {
    const { page, sent } = m;
    const notice = async () => (await page.isVisible('#confirmModal')) && [await text(page, '#cfTitle'), await text(page, '#cfMsg')];
    const target = join(dir, 'out.tqmacro');
    await call(page, 'script_file_dialogs', { answers: [target, null, { error: 'no display' }] });
    await page.click('#macroExportBtn');
    await eventually(async () => (await notice()) !== false, 'the export notice');
    const { profiles, activeProfile } = await call(page, 'get_snapshot');
    // The back end answers in its own language, which the page has not switched.
    const backEndText = (key, name) => page.evaluate(([k, n]) => I18N['zh-CN'][k].replace('{name}', n), [key, name]);
    assert.deepEqual(await notice(), ['Done', await backEndText('macro.export.done', profiles[activeProfile].name)]);
    assert.deepEqual(sent('export_profile').at(-1), { index: activeProfile });
    await page.click('#cfOk');
    await page.click('#macroExportBtn');
    await eventually(async () => sent('export_profile').length === 2, 'the second export');
    await eventually(async () => (await call(page, 'script_file_dialogs')).length === 2, 'asked');
    await invokeFrom(page, 'echo');
    assert.equal(await page.isVisible('#confirmModal'), false, 'cancelled: nothing');
    await page.click('#macroImportBtn');
    await eventually(async () => (await notice()) !== false, 'the failure notice');
    assert.deepEqual(await notice(), ['Import failed', 'no display']);
    await page.click('#cfOk');

    const hostile = '<img src=x onerror="window.pwned=1">';
    const file = join(dir, 'hostile.tqmacro');
    writeFileSync(file, JSON.stringify({ app: 'aionTessavo', v: 1, profile: { name: hostile, keys: [{ key: 'A', interval_ms: 50, humanize: false, jitter_ms: 0 }], backend: 'vendor' } }));
    await call(page, 'script_file_dialogs', { answers: [file] });
    await page.click('#macroImportBtn');
    await eventually(async () => (await notice()) !== false, 'the import notice');
    assert.deepEqual(await notice(), ['Done', await backEndText('macro.import.done', hostile)]);
    await page.click('#cfOk');
    const shown = await pills();
    assert.equal(shown.at(-1), `Profile ${shown.length} ${hostile}*✎`);
    assert.deepEqual(await caps(page), ['A/50']);
    await page.click('.scheme-pill.on .pill-del');
    assert.equal(await text(page, '#cfMsg'), await page.evaluate((name) => t('confirm.delete.scheme', { name }), hostile));
    await page.click('#cfCancel');
    await page.clock.runFor(100);
    assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('img[src="x"]').length, window.pwned]), [0, undefined]);
  });
});

describe('settings the page reads as the engine does', () => {
  let host;
  let browser;
  const profile = (name, keys) => ({ name, keys: keys.map((key) => ({ key, interval_ms: 60, humanize: true, jitter_ms: 10 })), backend: 'vendor' });

  before(async () => {
    const config = { profiles: [profile('One', ['A']), profile('Two', ['B']), profile('Three', ['Kp2', 'F5'])], active_profile: 7 };
    host = await startHost({ args: ['--main', 'on', '--keys', 'on'], ownHome: true, dataFiles: { 'config.json': JSON.stringify(config) } });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    assert.equal(await host?.stop(), 0);
  });

  test('an active profile past the list is the last one, and export names it', async () => {
    const { page, sent } = await openMacro(host, browser);
    const { activeProfile } = await call(page, 'get_snapshot');
    assert.equal(activeProfile, 7);
    assert.deepEqual(await page.$$eval('#schemePills .scheme-pill.on .pill-name', (l) => l.map((p) => p.textContent)), ['Three']);
    assert.deepEqual(await caps(page), ['N2/60', 'F5/60']);
    await page.click('.keycap[data-key="Kp2"]');
    assert.equal(await text(page, '#descMeta'), await page.evaluate(() => t('desc.meta', { ms: 60, jit: 10 })));
    await page.click('#macroExportBtn'); // no answer queued: the dialog is cancelled
    await eventually(async () => sent('export_profile').length === 1, 'exported');
    assert.deepEqual(sent('export_profile')[0], { index: 2 });
  });
});

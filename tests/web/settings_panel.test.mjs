// The main page's settings dialog against the real back end (the test host's "main" window
// and the program's dispatcher): hotkey recording and its refusals, the chat presets and
// send timing, the overlay reset and the tab kept in page storage. The page's clock is
// Playwright's, paused, so that no poll redraws the page behind a test's back.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { eventually, invokeFrom, openMain, openMainPaused, ownHost } from './harness.mjs';

const DEFAULT_ROWS = [
  'Start / stop key spam=F10',
  'Show the main window=Ctrl+Alt+Z',
  'Show / hide the meter=Alt+H',
  'Reset the meter=Alt+R',
  'Lock / unlock the meter=Alt+L',
  'Switch the BOSS / PVP view=Ctrl+Alt+P',
  'Quick chat=Alt+S',
  'Emergency stop=Ctrl+Alt+F12',
];

const toastIs = (page, text) =>
  page.waitForFunction((t) => document.getElementById('toast').textContent === t, text);

/** Every frame `page` sent before this call has been recorded once this resolves. */
async function settled(page, sent) {
  const echoes = sent('echo').length;
  await invokeFrom(page, 'echo');
  await eventually(() => sent('echo').length === echoes + 1, 'frames recorded');
}

describe('the settings dialog', () => {
  const own = ownHost(['--main', 'on']);
  let page;
  let sent;

  const rows = () =>
    page.$$eval('#setHkRows .set-hk-row', (list) =>
      list.map((r) => `${r.querySelector('.set-hk-label').textContent}=${r.querySelector('.set-hk-key').textContent}`));
  const shown = () => page.isVisible('#settingsModal');
  const tab = (name) => page.click(`[data-set-tab="${name}"]`);

  before(async () => {
    ({ page, sent } = await openMainPaused(own, { 'dps-lang': 'en' }));
  });

  test('the gear and the footer button open it; the mark, Done and the mask close it, Escape does not', async () => {
    assert.equal(await shown(), false);
    await page.click('#settingsBtn');
    assert.equal(await shown(), true);
    assert.deepEqual(await rows(), DEFAULT_ROWS);
    assert.equal(await page.$eval('#setHkRows .fixed .set-hk-key', (k) => getComputedStyle(k).color), 'rgb(248, 113, 113)');
    await page.keyboard.press('Escape');
    assert.equal(await shown(), true);
    await page.click('#setClose');
    assert.equal(await shown(), false);
    await page.click('#hkEditBtn');
    await page.click('#setDone');
    assert.equal(await shown(), false);
    await page.click('#settingsBtn');
    await page.mouse.click(3, 3);
    assert.equal(await shown(), false);
  });

  test('Ctrl, then Alt, then Z is recorded as "Ctrl+Alt+Z"; a modifier alone waits, Escape keeps the binding', async () => {
    await page.click('#settingsBtn');
    await page.click('#setHkKey1');
    await page.keyboard.press('Control+Alt+KeyQ');
    await toastIs(page, 'Hotkey set to Ctrl+Alt+Q');
    await page.click('#setHkKey0');
    assert.equal(await page.textContent('#setHkKey0'), 'Press the keys…');
    await page.keyboard.press('Shift');
    await page.keyboard.down('Control');
    await page.keyboard.down('Alt');
    assert.equal(await page.$eval('#setHkKey0', (k) => k.classList.contains('recording') && k.textContent), 'Press the keys…');
    await page.keyboard.press('KeyZ');
    await page.keyboard.up('Alt');
    await page.keyboard.up('Control');
    await toastIs(page, 'Hotkey set to Ctrl+Alt+Z');
    assert.deepEqual((await rows()).slice(0, 2), ['Start / stop key spam=Ctrl+Alt+Z', 'Show the main window=Ctrl+Alt+Q']);
    const { ok: snapshot } = await invokeFrom(page, 'get_snapshot');
    assert.deepEqual([snapshot.hotkeys.toggle, snapshot.hotkeys.summon], ['Ctrl+Alt+Z', 'Ctrl+Alt+Q']);
    assert.deepEqual(sent('set_hotkey'), [{ slot: 1, key: 'Ctrl+Alt+Q' }, { slot: 0, key: 'Ctrl+Alt+Z' }]);

    await page.click('#setHkKey4');
    await page.keyboard.press('Escape');
    assert.equal(await page.textContent('#setHkKey4'), 'Alt+L');
    assert.equal(await shown(), true);
  });

  test('the number pad is told by its physical key; a key another row shows is refused without a command', async () => {
    const numpadOne = [
      // NumLock off: the key value is "End", the physical key still the pad's 1.
      () => page.evaluate(() =>
        document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', code: 'Numpad1', ctrlKey: true, altKey: true, bubbles: true }))),
      () => page.keyboard.press('Control+Alt+Numpad1'), // NumLock on: the key value is "1"
    ];
    for (const press of numpadOne) {
      await page.click('#setHkKey2');
      const before = sent('set_hotkey').length;
      await press();
      await eventually(() => sent('set_hotkey').length === before + 1, 'the binding was sent');
      assert.deepEqual(sent('set_hotkey').at(-1), { slot: 2, key: 'Ctrl+Alt+Kp1' });
    }
    const before = sent('set_hotkey').length;
    await page.click('#setHkKey3');
    await page.keyboard.press('Alt+KeyH');
    await toastIs(page, 'Alt+H is already another hotkey');
    assert.equal(await page.textContent('#setHkKey3'), 'Alt+R');
    await settled(page, sent);
    assert.equal(sent('set_hotkey').length, before);
  });

  test('while a row records, its keys and side buttons reach no other handler of the page', async () => {
    await page.evaluate(() => {
      window.seen = [];
      for (const [target, capture] of [[window, true], [document, true], [document, false]])
        for (const type of ['keydown', 'mousedown']) target.addEventListener(type, (e) => seen.push(`${type} ${e.key ?? e.button}`), capture);
    });
    await page.click('#setHkKey7');
    await page.evaluate(() => (window.seen = []));
    await page.keyboard.press('Control');
    const prevented = await page.evaluate(() => {
      const press = new MouseEvent('mousedown', { button: 4, bubbles: true, cancelable: true });
      document.body.dispatchEvent(press);
      return press.defaultPrevented;
    });
    assert.equal(prevented, true);
    await toastIs(page, 'Hotkey set to XButton2');
    assert.deepEqual(await page.evaluate(() => window.seen), []);
    await page.keyboard.press('KeyA');
    assert.equal((await page.evaluate(() => window.seen)).length, 3, 'without a recording they are seen');
  });

  test('a row recording takes the key before the whitelist recording does', async () => {
    await page.evaluate(() => document.getElementById('setClose').click());
    await page.click('#tabMacro');
    await page.click('#keycapAdd');
    assert.equal(await page.isVisible('#recordHint'), true, 'the whitelist waits for a key');
    // Clicks without a press, which the whitelist recording would take as the left button.
    await page.evaluate(() => {
      document.getElementById('settingsBtn').click();
      document.getElementById('setHkKey3').click();
    });
    await page.keyboard.press('Alt+KeyM');
    await toastIs(page, 'Hotkey set to Alt+M');
    await settled(page, sent);
    assert.equal(sent('add_key').length, 0);
    await page.keyboard.press('Escape'); // now the whitelist's
    assert.equal(await page.isVisible('#recordHint'), false);
  });

  test('a binding the back end refuses is toasted and the rows show the bindings in force', async () => {
    await invokeFrom(page, 'set_hotkey', { slot: 6, key: 'Alt+J' }); // not yet seen by the page
    await page.click('#setHkKey6');
    const earlier = await page.textContent('#toast');
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction((t) => document.getElementById('toast').textContent !== t, earlier);
    const refusal = await page.textContent('#toast');
    await settled(page, sent);
    assert.deepEqual(sent('set_hotkey').at(-1), { slot: 6, key: 'UpArrow' });
    const { err } = await invokeFrom(page, 'set_hotkey', { slot: 6, key: 'UpArrow' });
    assert.equal(refusal, err);
    await page.waitForFunction(() => document.getElementById('setHkKey6').textContent === 'Alt+J');
  });

  test('the rows follow every applied snapshot, also while the dialog is closed', async () => {
    await page.click('#setClose');
    await invokeFrom(page, 'set_hotkey', { slot: 7, key: 'Ctrl+Alt+O' });
    await page.evaluate(() => refreshSnap());
    assert.equal(await page.textContent('#setHkKey7'), 'Ctrl+Alt+O');
  });

  test('restoring the defaults restores the hotkeys alone', async () => {
    await invokeFrom(page, 'chat_set_timing', { activateMs: 300, imeWaitMs: 300, stepMs: 300, enterHoldMs: 50 });
    await page.click('#settingsBtn');
    await page.click('#setHkKey3'); // a recording ends with the restore
    await page.click('#setReset');
    await toastIs(page, 'Hotkeys restored to their defaults');
    assert.deepEqual(await rows(), DEFAULT_ROWS);
    const { ok: snapshot } = await invokeFrom(page, 'get_snapshot');
    assert.equal(snapshot.chatActivateMs, 300);
    await page.click('#setDone');
  });

  test('presets: drawn as text, an added entry is saved only with the next change, and empty ones go', async () => {
    await invokeFrom(page, 'chat_set_presets', { presets: ['<img src=x onerror="window.hit=1">', 'gg'] });
    await page.click('#settingsBtn');
    await tab('chat');
    const values = () => page.$$eval('#chatPresetList .set-preset-input', (list) => list.map((i) => i.value));
    await eventually(async () => (await values()).length === 2, 'the presets loaded');
    assert.deepEqual(await values(), ['<img src=x onerror="window.hit=1">', 'gg']);
    assert.equal(await page.$$eval('#chatPresetList img', (list) => list.length), 0);
    assert.equal(await page.$eval('#chatPresetList .set-preset-input', (i) => [i.maxLength, i.placeholder].join()), '60,Type a preset line');

    const saves = sent('chat_set_presets').length;
    await page.click('#chatPresetAdd');
    assert.deepEqual(await values(), ['<img src=x onerror="window.hit=1">', 'gg', '']);
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('#chatPresetList .set-preset-row:last-child input')), true);
    await page.fill('#chatPresetList .set-preset-input >> nth=0', '  hello ');
    await page.click('#chatPresetList .set-preset-input >> nth=1'); // leaves the first entry
    await eventually(async () => (await values()).length === 2, 'the stored list came back');
    assert.deepEqual(await values(), ['hello', 'gg']);
    assert.deepEqual(sent('chat_set_presets').slice(saves), [{ presets: ['  hello ', 'gg', ''] }]);

    await page.click('#chatPresetList .set-preset-del >> nth=0');
    await eventually(async () => (await values()).length === 1, 'the deletion was stored');
    assert.deepEqual((await invokeFrom(page, 'chat_config')).ok.presets, ['gg']);
    await page.click('#chatPresetList .set-preset-del');
    await eventually(async () => (await values()).length === 0, 'the last deletion was stored');
    assert.equal(await page.textContent('#chatPresetList .set-preset-empty'), 'No presets yet; add one with + at the top right');
    assert.equal(await page.evaluate(() => window.hit), undefined);
  });

  test('presets: a 17th is refused', async () => {
    const sixteen = Array.from({ length: 16 }, (_, i) => `line ${i + 1}`);
    await invokeFrom(page, 'chat_set_presets', { presets: sixteen });
    await page.click('#setDone');
    await page.click('#settingsBtn'); // every opening loads the presets again
    const count = () => page.$$eval('#chatPresetList .set-preset-input', (list) => list.length);
    await eventually(async () => (await count()) === 16, 'sixteen presets');
    await page.click('#chatPresetAdd');
    await toastIs(page, 'At most 16 presets');
    assert.equal(await count(), 16);
  });

  test('timing: filled at opening, an emptied field sends its default, and the reset sends every default', async () => {
    await invokeFrom(page, 'chat_set_timing', { activateMs: 400, imeWaitMs: 900, stepMs: 250, enterHoldMs: 60 });
    await page.evaluate(() => refreshSnap());
    await page.click('#setDone');
    await page.click('#settingsBtn');
    await tab('timing');
    const inputs = () => page.$$eval('[data-set-pane="timing"] input', (list) => list.map((i) => i.value));
    assert.deepEqual(await inputs(), ['400', '900', '250', '60']);
    const saves = sent('chat_set_timing').length;
    await page.fill('#tmActivate', '');
    await page.press('#tmActivate', 'Tab');
    await eventually(() => sent('chat_set_timing').length === saves + 1, 'the change was sent');
    assert.deepEqual(sent('chat_set_timing').at(-1), { activateMs: 200, imeWaitMs: 900, stepMs: 250, enterHoldMs: 60 });
    assert.equal(await page.inputValue('#tmActivate'), '', 'the field keeps what was typed');

    await page.click('#tmReset');
    await toastIs(page, 'Chat timing saved');
    assert.deepEqual(await inputs(), ['200', '200', '200', '100']);
    assert.deepEqual(sent('chat_set_timing').at(-1), { activateMs: 200, imeWaitMs: 200, stepMs: 200, enterHoldMs: 100 });
    const { ok: snapshot } = await invokeFrom(page, 'get_snapshot');
    assert.deepEqual([snapshot.chatActivateMs, snapshot.chatImeWaitMs, snapshot.chatStepMs, snapshot.chatEnterHoldMs], [200, 200, 200, 100]);
  });

  test('the overlay reset asks first, then toasts the reply', async () => {
    await tab('overlay');
    await page.click('#setResetOverlays');
    assert.deepEqual(await page.evaluate(() => ['cfTitle', 'cfMsg', 'cfOk'].map((id) => document.getElementById(id).textContent)), [
      'Reset overlays',
      'The meter, the ball and the other overlays all go back to their default places. Go ahead?',
      'Reset',
    ]);
    await page.click('#cfCancel');
    await settled(page, sent);
    assert.equal(sent('reset_overlay_positions').length, 0);
    await page.click('#setResetOverlays');
    await page.click('#cfOk');
    await toastIs(page, '已重置 0 个悬浮窗的位置');
    assert.equal(await page.isEnabled('#setResetOverlays'), true);
    assert.equal(await shown(), true, 'the dialog stays open');
  });

  test('the tab chosen last is restored after a reload; a stored tab of no name leaves the hotkeys', async () => {
    const active = (p) => p.$$eval('.set-tab.on, .set-pane.on', (list) => list.map((el) => el.dataset.setTab ?? el.dataset.setPane));
    await tab('chat');
    assert.deepEqual(await active(page), ['chat', 'chat']);
    assert.equal(await page.evaluate(() => localStorage.getItem('qnvx-set-tab')), 'chat');
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.ready === 'true');
    assert.deepEqual(await active(page), ['chat', 'chat']);
    const other = await openMain(own, own.browser, { storage: { 'qnvx-set-tab': 'sound' } });
    assert.deepEqual(await active(other), ['hk', 'hk']);
    await other.close();
  });

  test('the card fits a 480 px high window without a scroll bar', async () => {
    await page.setViewportSize({ width: 800, height: 480 });
    await page.click('#settingsBtn');
    await tab('hk');
    const box = await page.$eval('.set-card', (c) => {
      const r = c.getBoundingClientRect();
      const pane = document.querySelector('.set-pane.on');
      return { top: r.top, bottom: r.bottom, width: r.width, scrolls: pane.scrollHeight > pane.clientHeight };
    });
    assert.equal(box.width, 640);
    assert.ok(box.top >= 0 && box.bottom <= 480, JSON.stringify(box));
    assert.equal(box.scrolls, false);
    await page.setViewportSize({ width: 600, height: 480 });
    assert.equal(await page.$eval('.set-card', (c) => c.getBoundingClientRect().width), 576);
  });
});

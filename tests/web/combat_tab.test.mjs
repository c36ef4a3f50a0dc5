// The main page's combat data tab against the real back end: the test host's "main" window
// with the meter engine and its windows (recorded by the headless shell), the scripted capture
// driver's health, and the page clock, paused and moved by hand where timing matters.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { runInNewContext } from 'node:vm';
import { fileURLToPath } from 'node:url';
import { eventually, invokeAwaiting, invokeFrom, openPage, ownHost, pauseClock, recordCommands } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const WAIT = { timeout: 20_000 };
const SETTINGS = 'meter-overlay-settings';
const LAYOUTS = 'meter-buff-layouts';
const LISTS = 'pvp-meter-settings';
const PING = 'pvp-meter-settings__ping';
const DEFAULT_FILTERS = { bossOnly: true, myMuzhuangOnly: true, hideUnknownPlayers: true, maxPlayerCount: 10, showPossibleBoss: true, noAutoReset: false };
const PV_BUFF_DATA = runInNewContext(`${readFileSync(fileURLToPath(new URL('../../web/pvp-buff-data.js', import.meta.url)), 'utf8')}; PV_BUFF_DATA`);

const ownCombatHost = () => ownHost(['--main', 'on', '--meter', 'on']);

/**
 * The main page in `where` (a browser or a context), zh-CN, with its clock installed and
 * paused; `sent(cmd)` lists the arguments of every call of `cmd` the page made.
 */
async function openMain(own, where, { storage = {}, label = 'main' } = {}) {
  let sent;
  const page = await openPage(where, own.host.pageUrl('index.html', label), {
    ready: READY,
    storage: { 'dps-lang': 'zh-CN', ...storage },
    before: async (p) => {
      sent = recordCommands(p);
      await p.clock.install();
    },
  });
  await pauseClock(page);
  page.sent = sent;
  return page;
}

/** Waits until every reply the page is owed has arrived and been acted on. */
const roundTrip = (page) => invokeFrom(page, 'echo', {});
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const storedJson = async (page, key) => JSON.parse(await stored(page, key));
const toastText = (page) => page.$eval('#toast', (el) => (el.classList.contains('show') ? el.textContent : null));
const subTab = (page, id) => page.click(`#pageMeterRight [data-sub="${id}"]`);
const switchOn = (page, key) => page.$eval(`.cb-switch[data-key="${key}"]`, (el) => el.classList.contains('on'));
/** The line of the host's debug log that holds `text`, once it is written (up to 20 s). */
async function logged(host, text) {
  for (let i = 0; i < 200; ++i) {
    const line = host.debugLog().split('\n').find((l) => l.includes(text));
    if (line) return line;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`not logged: ${text}`);
}
async function windowCalls(page, label) {
  return (await invokeFrom(page, 'window_calls', { label })).ok;
}

describe('the combat data tab: settings store and filters', () => {
  const own = ownCombatHost();

  test('a fresh profile shows every default and sends the default filters once', async () => {
    const page = await openMain(own, own.browser);
    await roundTrip(page);
    const switches = await page.$$eval('.cb-switch', (all) => Object.fromEntries(all.map((el) => [el.dataset.key, el.classList.contains('on')])));
    assert.deepEqual(switches, {
      showPlayerName: true, showServerName: false, showDamage: true, showDps: true, showBoss: true, maskPlayerName: false,
      hideUnknownPlayers: true, showPossibleBoss: true, noAutoReset: false, locked: false, clickThrough: false,
      alwaysOnTop: true, autoHide: false, autoFit: true, eventTimerEnabled: true, fieldBossTimerEnabled: true,
      bossOnly: true, myMuzhuangOnly: true, buffEnabled: false, buffActiveOnly: false, buffCompact: true,
      buffLocked: false, buffClickThrough: false, targetStatusEnabled: false, targetStatusHideIdle: false,
      targetStatusLocked: false, targetStatusClickThrough: false,
    });
    const values = await page.$$eval('input[data-key], select[data-key]', (all) =>
      Object.fromEntries(all.map((el) => [el.dataset.key, el.value])));
    assert.deepEqual(values, {
      myColor: '#8b5cf6', myColorAlpha: '100', mateColor: '#94a3b8', mateColorAlpha: '100', fontFamily: 'cascadia',
      uiScale: '100', bgOpacity: '88', maxPlayers: '10', buffIconSize: '40', buffIconGap: '6', targetStatusSize: '18',
    });
    const segments = await page.$$eval('.cb-seg', (all) => Object.fromEntries(all.map((el) => [el.dataset.key, el.querySelector('.on')?.dataset.value])));
    assert.deepEqual(segments, { dmgFormat: 'wan', pctMode: 'contrib', detailPop: 'follow', buffIconShape: 'square' });
    const labels = await page.$$eval('.cb-slider .cb-value', (all) => all.map((el) => el.textContent));
    assert.deepEqual(labels, ['100%', '100%', '100%', '88%', '40px', '6px', '10', '18px']);
    assert.deepEqual(page.sent('meter_set_filters'), [DEFAULT_FILTERS]);
    assert.equal(await stored(page, SETTINGS), null, 'nothing is stored before a change');
    assert.equal(await page.textContent('#pageMeterRight .cb-subtabs .on'), '水表外观');
    assert.equal(await page.$eval('[data-sub="lo"]', (el) => el.classList.contains('hidden')), true);
    await page.close();
  });

  test('the migrations remove the old keys exactly once; values set afterwards survive', async () => {
    const context = await own.browser.newContext();
    const old = { bossOnly: false, myMuzhuangOnly: false, hideUnknownPlayers: false, pctMode: 'share', showPlayerName: false, showDps: false };
    const first = await openMain(own, context, { storage: { [SETTINGS]: JSON.stringify(old) } });
    assert.deepEqual(await storedJson(first, SETTINGS), { showDps: false });
    for (const marker of ['meter-filter-migrated-v1', 'meter-pctmode-migrated-v1', 'meter-showname-migrated-v1'])
      assert.equal(await stored(first, marker), '1', marker);
    assert.deepEqual(first.sent('meter_set_filters'), [DEFAULT_FILTERS], 'the removed filters are back at their defaults');
    assert.equal(await switchOn(first, 'showDps'), false, 'a key that stays is shown');
    await first.click('.cb-seg[data-key="pctMode"] [data-value="share"]');
    await subTab(first, 'be');
    await first.click('.cb-switch[data-key="bossOnly"]');
    await first.close();

    const again = await openMain(own, context, { label: 'main-2' });
    assert.deepEqual(await storedJson(again, SETTINGS), { showDps: false, pctMode: 'share', bossOnly: false });
    assert.equal(await again.$eval('.cb-seg[data-key="pctMode"] .on', (el) => el.dataset.value), 'share');
    assert.deepEqual(again.sent('meter_set_filters'), [{ ...DEFAULT_FILTERS, bossOnly: false }]);
    await context.close();
  });

  test('a write stores the whole object, tells this window and every other one', async () => {
    const context = await own.browser.newContext();
    const page = await openMain(own, context, { storage: { [SETTINGS]: '{not json' } });
    const other = await openMain(own, context, { label: 'main-2' });
    await other.evaluate(async () => {
      const { listen } = await import('/js/bridge.js');
      window.received = [];
      listen('meter-settings-changed', (e) => window.received.push(e.payload));
    });
    await page.evaluate(() => {
      window.local = [];
      window.addEventListener('meter-settings-changed', (e) => window.local.push(e.detail));
    });
    await page.click('.cb-switch[data-key="showBoss"]');
    await page.$eval('input[data-key="maxPlayers"]', (el) => {
      el.value = '14';
      el.dispatchEvent(new Event('input'));
    });
    const expected = [{ showBoss: false }, { showBoss: false, maxPlayers: 14 }];
    assert.deepEqual(await page.evaluate(() => window.local), expected);
    await other.waitForFunction(() => window.received.length === 2, null, WAIT);
    assert.deepEqual(await other.evaluate(() => window.received), expected);
    assert.deepEqual(await storedJson(page, SETTINGS), expected[1]);
    assert.equal(await page.$eval('input[data-key="maxPlayers"] + .cb-value', (el) => el.textContent), '14');
    await roundTrip(page);
    assert.deepEqual(page.sent('meter_set_filters').slice(1), [
      { ...DEFAULT_FILTERS },
      { ...DEFAULT_FILTERS, maxPlayerCount: 14 },
    ], 'a switch and a movement of the player count push the filters');
    await context.close();
  });

  test('the engine pane shows the figures the back end uses', async () => {
    const page = await openMain(own, own.browser);
    await subTab(page, 'be');
    await page.waitForFunction(() => document.getElementById('meterEngineTick').textContent !== '--', null, WAIT);
    const figures = await page.$$eval('#meterEngineTick, #meterEngineBuffer, #meterEngineStall', (all) => all.map((el) => el.textContent));
    assert.deepEqual(figures, ['100ms', '64 KB', '200ms']);
    await page.close();
  });

  test('"meter-hotkey-lock" turns the lock over and says so with the snapshot\'s key', async () => {
    const page = await openMain(own, own.browser);
    for (const [on, text] of [[true, '水表已锁定（Alt+L 解锁）'], [false, '水表已解锁']]) {
      await invokeAwaiting(page, 'emit_event', { event: 'meter-hotkey-lock', payload: null }, 'meter-hotkey-lock');
      assert.equal(await switchOn(page, 'locked'), on);
      assert.equal((await storedJson(page, SETTINGS)).locked, on);
      assert.equal(await toastText(page), text);
    }
    await page.close();
  });

  test('click-through: cancelled, taken, then refused by a window that is gone', async () => {
    const page = await openMain(own, own.browser);
    const clickThroughCalls = async () => (await windowCalls(page, 'meter')).filter((c) => c.startsWith('set_click_through'));
    const hintShown = () => page.$eval('.cb-ct-hint', (el) => !el.classList.contains('hidden'));

    await page.click('.cb-switch[data-key="clickThrough"]');
    assert.equal(await page.textContent('#cfMsg'), '开启后水表不再响应鼠标，只能在这里关闭。确定开启？');
    await page.click('#cfCancel');
    await roundTrip(page);
    assert.equal(await switchOn(page, 'clickThrough'), false);
    assert.equal(await stored(page, SETTINGS), null);
    assert.equal(await hintShown(), false);
    assert.deepEqual(await clickThroughCalls(), []);

    await page.click('.cb-switch[data-key="clickThrough"]');
    await page.click('#cfOk');
    await page.waitForFunction(() => document.getElementById('toast').textContent === '水表鼠标穿透已开启', null, WAIT);
    assert.equal(await hintShown(), true);
    assert.deepEqual(await clickThroughCalls(), ['set_click_through on']);
    await page.click('.cb-switch[data-key="clickThrough"]');
    await page.waitForFunction(() => document.getElementById('toast').textContent === '水表鼠标穿透已关闭', null, WAIT);

    await invokeFrom(page, 'close_window', { label: 'meter' });
    await page.click('.cb-switch[data-key="clickThrough"]');
    await page.click('#cfOk');
    await page.waitForFunction(() => document.getElementById('toast').textContent === '切换鼠标穿透失败', null, WAIT);
    assert.equal(await switchOn(page, 'clickThrough'), false);
    assert.equal((await storedJson(page, SETTINGS)).clickThrough, false);
    assert.equal(await hintShown(), false);
    await page.close();
  });
});

describe('the combat data tab: the meter and its satellite windows', () => {
  const own = ownCombatHost();
  const showing = (calls) => calls.filter((c) => /^(show|hide|show_without_focus|create) /.test(c));

  test('start and stop show and hide the meter and the windows that are switched on', async () => {
    const page = await openMain(own, own.browser, { storage: { [SETTINGS]: JSON.stringify({ buffEnabled: true, targetStatusEnabled: true }) } });
    // The stopped meter found at start hides both windows.
    await page.waitForFunction(() => document.getElementById('meterState').textContent === '未启动', null, WAIT);
    await eventually(() => page.sent('meter_subwindow_hide').length === 2, 'the hides at start');
    await roundTrip(page);
    const before = { meter: (await windowCalls(page, 'meter')).length, buff: (await windowCalls(page, 'meter-buff')).length, target: (await windowCalls(page, 'meter-target')).length };
    const since = async () => ({
      meter: showing((await windowCalls(page, 'meter')).slice(before.meter)),
      buff: showing((await windowCalls(page, 'meter-buff')).slice(before.buff)),
      target: showing((await windowCalls(page, 'meter-target')).slice(before.target)),
    });

    await page.click('#meterMainBtn');
    await page.waitForFunction(() => document.getElementById('meterState').textContent === '运行中', null, WAIT);
    assert.equal(await page.textContent('#meterMainBtn'), '■停止水表');
    assert.equal((await invokeFrom(page, 'meter_status')).ok.running, true);
    await roundTrip(page);
    await roundTrip(page);
    let calls = await since();
    assert.deepEqual(calls.meter, ['show ']);
    assert.deepEqual(calls.buff, ['show ']);
    assert.ok(calls.target.includes('show_without_focus '), calls.target.join());

    await page.click('#meterMainBtn');
    await page.waitForFunction(() => document.getElementById('meterState').textContent === '未启动', null, WAIT);
    await roundTrip(page);
    calls = await since();
    assert.deepEqual(calls.meter, ['show ', 'hide ']);
    assert.deepEqual(calls.buff, ['show ', 'hide ']);
    assert.equal(calls.target.at(-1), 'hide ');
    assert.equal(await page.textContent('#meterMainBtn'), '📊启动水表');
    await page.close();
  });

  test('a satellite window that fails to show is tried once more after 600 ms', async () => {
    const page = await openMain(own, own.browser, { storage: { [SETTINGS]: JSON.stringify({ buffEnabled: true }) } });
    const builds = async () => (await windowCalls(page, 'meter-buff')).filter((c) => c.startsWith('create ')).length;
    // Window work runs on the back end's own worker, after the command has answered: the
    // refused attempts are counted before the failure is lifted.
    const refused = (n) => page.waitForFunction(async (n) => {
      const { invoke } = await import('/js/bridge.js');
      return (await invoke('window_calls', { label: 'meter-buff' })).filter((c) => c.startsWith('failed_create ')).length === n;
    }, n, { ...WAIT, polling: 100 });
    let attempts = (await windowCalls(page, 'meter-buff')).filter((c) => c.startsWith('failed_create ')).length;
    const startFailing = async () => {
      await invokeFrom(page, 'close_window', { label: 'meter-buff' });
      await invokeFrom(page, 'fail_window_creates', { failWith: 'no display' });
      await page.click('#meterMainBtn');
      await page.waitForFunction(() => document.getElementById('meterState').textContent === '运行中', null, WAIT);
      await refused(++attempts);
    };
    const built = await builds();

    await startFailing();
    await invokeFrom(page, 'fail_window_creates', { failWith: null });
    await page.clock.runFor(599);
    await roundTrip(page);
    assert.equal(await builds(), built, 'not before 600 ms');
    await page.clock.runFor(1);
    await page.waitForFunction(async (n) => {
      const { invoke } = await import('/js/bridge.js');
      return (await invoke('window_calls', { label: 'meter-buff' })).filter((c) => c.startsWith('create')).length === n;
    }, built + 1, { ...WAIT, polling: 100 });

    await page.click('#meterMainBtn');
    await page.waitForFunction(() => document.getElementById('meterState').textContent === '未启动', null, WAIT);
    await startFailing();
    await page.clock.runFor(600);
    await refused(++attempts);
    await invokeFrom(page, 'fail_window_creates', { failWith: null });
    await page.clock.runFor(5000);
    await roundTrip(page);
    assert.equal(await builds(), built + 1, 'one retry only');
    await page.click('#meterMainBtn');
    await page.waitForFunction(() => document.getElementById('meterState').textContent === '未启动', null, WAIT);
    await page.close();
  });
});

describe('the combat data tab: capture health', () => {
  const own = ownCombatHost();
  const script = (page, error) => invokeFrom(page, 'script_capture_open', { error });
  const bars = (page) =>
    page.evaluate(() => ({
      diag: !document.getElementById('meterDiagBar').classList.contains('hidden'),
      repair: !document.getElementById('meterRepairBar').classList.contains('hidden'),
      text: document.getElementById('meterDiagBar').textContent,
    }));
  const showsText = (page, text) => page.waitForFunction((t) => {
    const bar = document.getElementById('meterDiagBar');
    return !bar.classList.contains('hidden') && bar.textContent === t;
  }, text, WAIT);

  test('each degraded health has its text, found at the 5-s check; repeated replies log once', async () => {
    const page = await openMain(own, own.browser);
    await roundTrip(page);
    assert.deepEqual(await bars(page), { diag: false, repair: false, text: '' });
    const CASES = [
      [{ code: 1450 }, '杀毒软件拦截了抓包驱动，水表暂无数据。关闭杀毒软件后点修复，会自动装回。', 'status=blocked code=1450'],
      [{ code: 2 }, '抓包驱动文件被删了，水表暂无数据。关闭杀毒软件后点修复，会自动装回。', 'status=fixable code=2'],
      [{ code: 31 }, '当前环境抓包不稳定，水表可能无数据（错误码 31）；连按功能不受影响', 'status=blocked code=31'],
      [{}, '当前环境抓包不稳定，水表可能无数据（错误码 ?）；连按功能不受影响', 'status=blocked code=null'],
    ];
    for (const [error, text, logged] of CASES) {
      await script(page, null);
      await page.clock.runFor(5000);
      await page.waitForFunction(() => document.getElementById('meterDiagBar').classList.contains('hidden'), null, WAIT);
      await script(page, error);
      await page.clock.runFor(5000);
      await showsText(page, text);
      assert.equal((await bars(page)).repair, true);
      // The same reply again: drawn again, not logged again.
      await invokeAwaiting(page, 'emit_event', { event: 'meter-diag', payload: {} }, 'meter-diag');
      await roundTrip(page);
      await showsText(page, text);
    }
    // The log is written in order: once a line sent last is there, the others are too.
    await invokeFrom(page, 'evt_diag', { msg: '[EVT] health cases done' });
    await logged(own.host, '[EVT] health cases done');
    for (const [, , line] of CASES) {
      const lines = own.host.debugLog().split('\n').filter((l) => l.includes(`[EVT-METER-DIAG] ${line}`));
      assert.equal(lines.length, 1, line);
    }
    await page.close();
  });

  test('a "file_missing" status reads as the missing file, unless code 1450 names the antivirus', async () => {
    const page = await openMain(own, own.browser);
    const texts = await page.evaluate(async () => {
      const { healthWarning } = await import('/js/main/combat_tab.js');
      return [{ status: 'file_missing', errorCode: null }, { status: 'file_missing', errorCode: 1450 }].map((h) => healthWarning(t, h));
    });
    assert.deepEqual(texts, ['抓包驱动文件被删了，水表暂无数据。关闭杀毒软件后点修复，会自动装回。', '杀毒软件拦截了抓包驱动，水表暂无数据。关闭杀毒软件后点修复，会自动装回。']);
    await page.close();
  });

  test('repair: a failure logs the error and shows the hint, never the raw text', async () => {
    const page = await openMain(own, own.browser);
    await script(page, { code: 1450 });
    await page.clock.runFor(5000);
    await page.waitForFunction(() => !document.getElementById('meterRepairBar').classList.contains('hidden'), null, WAIT);
    const disabledAtClick = await page.evaluate(() => {
      const button = document.getElementById('meterRepairBtn');
      button.click();
      return button.disabled;
    });
    assert.equal(disabledAtClick, true);
    await page.waitForFunction(() => !document.getElementById('meterRepairBtn').disabled, null, WAIT);
    assert.equal(await page.textContent('#cfTitle'), '修复失败');
    assert.equal(await page.$eval('#cfCancel', (el) => el.classList.contains('hidden')), true);
    assert.match(await logged(own.host, '[EVT-CAP-REPAIR-F15] repair_windivert_driver failed: '), /Windows error 1450/);
    await page.click('#cfOk');
    await page.close();
  });

});

describe('the combat data tab without the meter engine', () => {
  const own = ownHost(['--main', 'on']);

  test('a start the back end refuses shows its text and changes nothing', async () => {
    const page = await openMain(own, own.browser);
    await page.click('#meterMainBtn');
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'meter engine not ready', null, WAIT);
    assert.equal(await page.textContent('#meterState'), '未启动');
    assert.equal(await page.textContent('#meterMainBtn'), '📊启动水表');
    assert.deepEqual(page.sent('meter_overlay_show'), []);
    await page.close();
  });
});

describe('the combat data tab: buff layouts', () => {
  const own = ownCombatHost();
  const slots = (page) => page.$$eval('#pageMeterRight .cb-slot', (all) => all.map((r) => r.querySelector('.cb-gem').textContent));
  const openPicker = async (page) => {
    await subTab(page, 'bf');
    await page.click('.cb-gem.add');
    await page.waitForSelector('.cb-picker:not(.hidden) .cb-cand');
  };
  const token = (doc) => Buffer.from(JSON.stringify(doc), 'utf8').toString('base64');
  const answerPrompt = (page, text) => page.once('dialog', (dialog) => dialog.accept(text));
  const full = Array.from({ length: 64 }, (_, i) => ({ code: String(300000000 + i), kind: 'self' }));

  test('a 65th slot or one already there is refused with the picker open; a pick is added', async () => {
    for (const [layout, text] of [[full, '最多 64 个'], [[{ code: '10020000', kind: 'self' }], '这个 Buff 已经在布局里了']]) {
      const page = await openMain(own, own.browser, { storage: { [LAYOUTS]: JSON.stringify({ gladiator: layout }) } });
      await openPicker(page);
      await page.click('.cb-cand[data-code="1002"]');
      assert.equal(await toastText(page), text);
      assert.equal(await page.$eval('.cb-picker', (el) => el.classList.contains('hidden')), false);
      assert.deepEqual(await storedJson(page, LAYOUTS), { gladiator: layout });
      await page.close();
    }
    const page = await openMain(own, own.browser);
    await openPicker(page);
    assert.equal(await page.$eval('.cb-cand[data-code="1002"]', (el) => el.classList.contains('taken')), false);
    await page.click('.cb-kind');
    await page.click('.cb-cand[data-code="1002"]');
    assert.equal(await page.$eval('.cb-picker', (el) => el.classList.contains('hidden')), true);
    assert.deepEqual(await storedJson(page, LAYOUTS), { gladiator: [{ code: '181600001', kind: 'self' }, { code: '10020000', kind: 'boss' }] });
    assert.match(await toastText(page), /^已添加 /);
    await page.close();
  });

  test('a search without matches here points at the classes that have them', async () => {
    const page = await openMain(own, own.browser);
    await openPicker(page);
    await page.fill('.cb-search', '1120');
    assert.equal(await page.textContent('.cb-cand-grid .cb-empty'), '剑星 里没有找到“1120”');
    assert.deepEqual(await page.$$eval('.cb-cand-grid [data-browse]', (all) => all.map((b) => b.textContent)), ['守护星 · 1']);
    await page.click('.cb-cand-grid [data-browse]');
    assert.deepEqual(await page.$$eval('.cb-cand', (all) => all.map((b) => b.dataset.code)), ['1120']);
    await page.close();
  });

  test('tokens: export and import round-trip; unknown classes and bad entries are dropped', async () => {
    const context = await own.browser.newContext();
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    const layouts = { cleric: [{ code: '100200101', kind: 'boss' }], fighter: [{ code: '181600001', kind: 'self' }, { code: '1234567890', kind: 'boss' }] };
    const page = await openMain(own, context, { storage: { [LAYOUTS]: JSON.stringify(layouts) } });
    await subTab(page, 'bf');
    await page.click('[data-tool="export"]');
    await page.waitForFunction(() => document.getElementById('toast').textContent === '布局口令已复制，发给朋友即可导入', null, WAIT);
    const exported = await page.evaluate(() => navigator.clipboard.readText());
    assert.deepEqual(JSON.parse(Buffer.from(exported, 'base64').toString('utf8')), { v: 1, app: 'dpsquenvar-buff-layout', layouts });

    await page.click('[data-tool="clear"]');
    await page.click('#cfOk');
    assert.deepEqual(await storedJson(page, LAYOUTS), {});
    answerPrompt(page, exported);
    await page.click('[data-tool="import"]');
    assert.deepEqual(await storedJson(page, LAYOUTS), layouts);
    assert.equal(await toastText(page), '布局已导入');

    const CASES = [
      ['not base64 at all %%', '不是有效的布局口令'],
      [token({ v: 2, app: 'dpsquenvar-buff-layout', layouts }), '不是有效的布局口令'],
      [token({ v: 1, app: 'dpsquenvar-buff-layout', layouts: { gladiator: [{ code: '12345', kind: 'self' }], cleric: [{ code: 99999, kind: 'boss' }] } }), '口令里没有可用的布局'],
    ];
    for (const [text, toast] of CASES) {
      answerPrompt(page, text);
      await page.click('[data-tool="import"]');
      assert.equal(await toastText(page), toast, text);
      assert.deepEqual(await storedJson(page, LAYOUTS), layouts, 'nothing changed');
    }
    const mixed = Object.fromEntries(['gladiator', 'templar', 'assassin', 'ranger', 'sorcerer', 'elementalist', 'cleric', 'chanter', 'fighter', 'tank']
      .map((cls) => [cls, [{ code: 1816000, kind: 'self' }, { code: '12345', kind: 'self' }, { code: '1816001', kind: 'party' }]]));
    mixed.templar = [...full, { code: '999999', kind: 'self' }];
    answerPrompt(page, token({ v: 1, app: 'dpsquenvar-buff-layout', layouts: mixed }));
    await page.click('[data-tool="import"]');
    const imported = await storedJson(page, LAYOUTS);
    assert.deepEqual(Object.keys(imported), ['gladiator', 'templar', 'assassin', 'ranger', 'sorcerer', 'elementalist', 'cleric', 'chanter', 'fighter']);
    assert.deepEqual(imported.gladiator, [{ code: '1816000', kind: 'self' }]);
    assert.deepEqual(imported.templar, full);
    await context.close();
  });

  test('an empty stored list shows the default slot, stored with the first edit', async () => {
    const page = await openMain(own, own.browser, { storage: { [LAYOUTS]: JSON.stringify({ cleric: [] }), 'meter-buff-class': 'cleric' } });
    await subTab(page, 'bf');
    // The default slot, drawn with the icon of its family and the end of its code.
    assert.deepEqual(await slots(page), ['0101']);
    assert.equal(await page.$eval('.cb-slot .cb-gem', (el) => [el.title, el.classList.contains('boss'), !!el.querySelector('img')].join()), '100200101,true,true');
    assert.equal(await page.$eval('.cb-slot .cb-slot-name', (el) => el.textContent), 'BOSS 身上');
    await page.evaluate(() => {
      window.changes = 0;
      window.addEventListener('meter-buff-layouts-changed', () => (window.changes += 1));
    });
    await page.click('.cb-slot [data-action="down"]');
    assert.deepEqual(await storedJson(page, LAYOUTS), { cleric: [{ code: '100200101', kind: 'boss' }] });
    assert.equal(await page.evaluate(() => window.changes), 1);
    await page.close();
  });

  test('the older monitor\'s notice flashes for 2 s on the first entry only; "知道了" marks it read', async () => {
    const context = await own.browser.newContext();
    const page = await openMain(own, context);
    const flashing = () => page.$eval('.cb-notice', (el) => el.classList.contains('flash'));
    await subTab(page, 'bf');
    assert.equal(await flashing(), true);
    assert.deepEqual(await storedJson(page, 'qnvx-bf-dep-v1'), { flashed: 1, read: 0 });
    await page.clock.runFor(1999);
    assert.equal(await flashing(), true);
    await page.clock.runFor(1);
    assert.equal(await flashing(), false);
    await subTab(page, 'ov');
    await subTab(page, 'bf');
    assert.equal(await flashing(), false, 'later entries do nothing');
    await page.click('.cb-notice >> text=知道了');
    assert.deepEqual(await storedJson(page, 'qnvx-bf-dep-v1'), { flashed: 1, read: 1 });
    await page.click('.cb-notice >> text=去看看新的');
    assert.equal(await page.$eval('#tabAssist', (el) => el.classList.contains('on')), true);
    await context.close();
  });

  test('the main character\'s class becomes the editor\'s and is published', async () => {
    const feeder = await openMain(own, own.browser);
    await invokeFrom(feeder, 'feed_fight', { main: { id: 7, name: 'Alpha', job: 29 }, hits: [] });
    await feeder.close();
    const page = await openPage(own.browser, own.host.pageUrl('index.html', 'main'), {
      ready: READY,
      storage: { 'dps-lang': 'zh-CN' },
      before: (p) => p.addInitScript(() => {
        window.published = [];
        window.addEventListener('sense-actor-class', (e) => window.published.push(e.detail));
      }),
    });
    await page.waitForFunction(() => window.published.length > 0, null, WAIT);
    assert.deepEqual(await page.evaluate(() => [window.published, window.__senseActorClass]), [[{ cls: 'cleric' }], 'cleric']);
    assert.equal(await stored(page, 'meter-buff-class'), 'cleric');
    assert.equal(await page.textContent('.cb-pill.on'), '治愈星');
    await page.close();
  });
});

describe('the combat data tab: PvP lists', () => {
  const own = ownCombatHost();
  const items = (() => {
    const seen = new Map();
    for (const g of PV_BUFF_DATA.groups) for (const i of g.items) if (!seen.has(i.n)) seen.set(i.n, i);
    return [...seen.values()];
  })();
  const tabs = (page) => page.$$eval('.pv-tabs [data-tab]', (all) => all.map((b) => b.textContent));
  const cells = (page) => page.$$eval('.pv-cell', (all) => all.map((c) => c.dataset.name));
  const count = (flag) => items.filter((i) => i[flag] && !i.p).length;
  const DEFAULT_TABS = [`爆发 ${count('b')}`, `免控 ${count('m')}`, `无敌 ${count('v')}`];

  test('the defaults come from the data\'s flags; a stored list of version 2 is ignored', async () => {
    for (const text of [null, JSON.stringify({ v: 2, threshold: 5, burst: [], imm: [], inv: [] })]) {
      const page = await openMain(own, own.browser, { storage: text ? { [LISTS]: text } : {} });
      await subTab(page, 'pv');
      assert.deepEqual(await tabs(page), DEFAULT_TABS);
      assert.equal(await page.textContent('.pv-threshold .cb-value'), '3');
      assert.equal(await stored(page, LISTS), text, 'saved again only on a change');
      if (text === null) assert.match(await stored(page, PING), /^\d+$/, 'an absent list is signalled');
      await page.close();
    }
  });

  test('a stored threshold of 9 loads as 6, "−" stops at 1, and every press stores', async () => {
    const page = await openMain(own, own.browser, { storage: { [LISTS]: JSON.stringify({ v: 1, threshold: 9, burst: ['11100007'], imm: [], inv: [] }) } });
    await subTab(page, 'pv');
    assert.equal(await page.textContent('.pv-threshold .cb-value'), '6');
    assert.deepEqual(await tabs(page), ['爆发 1', '免控 0', '无敌 0']);
    for (let i = 0; i < 7; ++i) await page.click('.pv-threshold [data-step="-1"]');
    assert.equal(await page.textContent('.pv-threshold .cb-value'), '1');
    assert.deepEqual(await storedJson(page, LISTS), { v: 1, threshold: 1, burst: ['11100007'], imm: [], inv: [] });
    await page.click('.pv-tabs [data-tab="imm"]');
    assert.equal(await page.$eval('.pv-threshold', (el) => el.classList.contains('hidden')), true, 'only on the burst tab');
    await page.close();
  });

  test('the target window\'s switch and place button open it and ask for its placing sample', async () => {
    const page = await openMain(own, own.browser);
    await page.evaluate(async () => {
      const { listen } = await import('/js/bridge.js');
      window.places = 0;
      listen('meter-target-place', () => (window.places += 1));
    });
    await subTab(page, 'pv');
    await page.click('.cb-switch[data-key="targetStatusEnabled"]');
    await page.waitForFunction(() => window.places === 1, null, WAIT);
    await page.click('#meterTargetPlace');
    await page.waitForFunction(() => window.places === 2, null, WAIT);
    await page.click('.cb-switch[data-key="targetStatusEnabled"]');
    await roundTrip(page);
    assert.equal((await windowCalls(page, 'meter-target')).at(-1), 'hide ');
    assert.equal(await page.evaluate(() => window.places), 2, 'turning it off asks nothing');
    await page.close();
  });

  test('a save removes the change signal, then writes it', async () => {
    const context = await own.browser.newContext();
    const page = await openMain(own, context);
    const watcher = await openPage(context, own.host.pageUrl('bridge.html'));
    await watcher.evaluate((key) => {
      window.signals = [];
      window.addEventListener('storage', (e) => {
        if (e.key === key) window.signals.push(e.newValue);
      });
    }, PING);
    await subTab(page, 'pv');
    await page.click('.pv-cell[data-name="狂怒斬擊"]');
    await watcher.waitForFunction(() => window.signals.length === 2, null, WAIT);
    const [removed, written] = await watcher.evaluate(() => window.signals);
    assert.equal(removed, null);
    assert.match(written, /^\d+$/);
    const saved = await storedJson(page, LISTS);
    assert.equal(saved.burst.includes('11100007'), false, 'unticked');
    assert.ok(saved.burst.includes('11380000'), 'a ticked name stands for all its codes');
    assert.equal(saved.burst.filter((c) => c.startsWith('1138')).length, 6);
    await context.close();
  });

  test('the grid ranks ticked items first, then by name; a chosen pill is kept', async () => {
    const page = await openMain(own, own.browser);
    await subTab(page, 'pv');
    await page.click('.pv-tabs [data-tab="imm"]');
    assert.equal(await page.textContent('.pv-pills .cb-pill.on'), '通用 3', 'the class with a ticked item');
    assert.deepEqual(await cells(page), ['強韌', '技能免疫', '魔力超載']);
    await page.click('.pv-cell[data-name="魔力超載"]');
    assert.deepEqual(await cells(page), ['強韌', '魔力超載', '技能免疫']);
    assert.equal(await page.textContent('.pv-footer .cb-label'), '已选 2 / 3');
    await page.click('.pv-pills [data-cls="gladiator"]');
    assert.equal(await page.textContent('.pv-pills .cb-pill.on'), '剑星 3');
    assert.deepEqual(await cells(page), ['戰意爆發', '毅力', '狂怒斬擊']);
    const ranked = await page.evaluate(async () => {
      const { rankedItems } = await import('/js/main/combat_pvp.js');
      const all = [{ n: 'd' }, { n: 'c', r: 1 }, { n: 'b' }, { n: 'a', r: 1 }, { n: 'e' }];
      const order = (tab, ticked) => rankedItems(all, tab, new Set(ticked)).map((i) => i.n).join('');
      return { imm: order('imm', ['e']), burst: order('burst', ['d', 'b']) };
    });
    assert.deepEqual(ranked, { imm: 'eacbd', burst: 'bdace' });
    await page.close();
  });
});

// The quick-chat window against the real back end: the settings from chat_config, sends through
// the real sender (the test host's game window, G HUB device and clipboard are stand-ins, and a
// send takes its real second), the window and its events through the headless host, and the
// page's clock, paused and moved by hand.

import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { invokeAwaiting, invokeFrom, launchBrowser, openPage, pauseClock, startHost } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const WAIT = { timeout: 20_000 };
const LONG_PRESETS = [
  '集合，准备开怪', '我来拉怪你们注意输出', '注意躲避马上要放AOE了', '治疗看好我', '法师集火左边',
  '坦克拉住右边的精英怪', '打完这波休息一下', '注意脚下的红圈', '最后一波了加油', '补给在老地方',
  '复活点见', 'BOSS要狂暴了',
];

const text = (page, id) => page.$eval(`#${id}`, (el) => el.textContent);
const shownView = (page) =>
  page.evaluate(() => ['viewInput', 'viewSending', 'viewError'].find((id) => !document.getElementById(id).classList.contains('hidden')));
const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? '');
const popOpen = (page) => page.$eval('#presetPop', (el) => !el.classList.contains('hidden'));
/** The "more" chip's box and the pop-up's, in the window's pixels. */
const rects = (page) =>
  page.evaluate(() => ['#chips .chip.more', '#presetPop'].map((s) => document.querySelector(s).getBoundingClientRect().toJSON()));
/** The pointer moved onto the middle of the element (whatever lies over it by then). */
async function pointAt(page, selector) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
}
const history = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('tq_chat_history') ?? 'null'));
/**
 * Shows the window through `cmd` and waits until the page has done what it does on "chat-shown":
 * emptied its input and read its settings again, as a new opening reads them.
 */
async function showThrough(page, cmd) {
  await invokeAwaiting(page, cmd, {}, 'chat-shown');
  await invokeFrom(page, 'echo', {}); // the page's chat_config, asked on the event, has come back
}
const reopen = (page) => showThrough(page, 'chat_show');

describe('the quick-chat window', () => {
  let host;
  let browser;
  let page;

  before(async () => {
    host = await startHost({ args: ['--chat', 'on'], ownHome: true });
    browser = await launchBrowser();
    page = await openPage(browser, host.pageUrl('chat.html', 'chat'), {
      ready: READY,
      storage: { 'dps-theme': 'green', tq_chat_history: JSON.stringify(['新的', '旧的']) },
      before: (p) => Promise.all([p.clock.install(), p.setViewportSize({ width: 640, height: 150 })]),
    });
    await pauseClock(page);
  });
  after(async () => {
    await browser?.close();
    assert.equal(await host?.stop(), 0);
  });
  // Back to the input view, emptied, as the "留着文字" button goes.
  beforeEach(async () => {
    await page.evaluate(() => document.getElementById('btnKeep').click());
    await page.fill('#chatInput', '');
  });
  // The chat hotkey over the game window: remembered, and the window shown (hidden first); the
  // page is awaited too, since a late "chat-shown" would empty what a test types next.
  const hotkeyOverGame = async () => {
    await invokeFrom(page, 'chat_hide', {});
    await showThrough(page, 'chat_hotkey');
  };

  test('the theme is the stored one, with its border colour', async () => {
    const colours = await page.evaluate(() => {
      const style = getComputedStyle(document.documentElement);
      return [style.getPropertyValue('--energy'), style.getPropertyValue('--energy-border'), style.getPropertyValue('--energy-a08')];
    });
    assert.deepEqual(colours, ['#10B981', '#059669', 'rgba(16,185,129,0.08)']);
  });

  test('the counter counts characters and turns amber past 80 % and red past the limit', async () => {
    const counter = async (value) => {
      await page.fill('#chatInput', value);
      return [await text(page, 'counter'), await page.$eval('#counter', (el) => el.className)];
    };
    assert.deepEqual(await counter('a'.repeat(80)), ['80/100', 'counter']);
    assert.deepEqual(await counter('a'.repeat(81)), ['81/100', 'counter near']);
    assert.deepEqual(await counter('a'.repeat(101)), ['101/100', 'counter over']);
    assert.deepEqual(await counter('😀'.repeat(3)), ['3/100', 'counter'], 'an emoji is one character');
  });

  test('presets that do not fit move, in their order, behind the more chip', async () => {
    assert.equal((await invokeFrom(page, 'chat_set_presets', { presets: LONG_PRESETS })).ok, null);
    await reopen(page);
    const row = await page.$$eval('#chips .chip:not(.hidden)', (chips) => chips.map((c) => c.textContent));
    const shown = row.slice(0, -2);
    assert.ok(shown.length >= 2 && shown.length < LONG_PRESETS.length, row.join(' | '));
    assert.equal(shown[0], '集合', 'a label ends before the first separator');
    assert.equal(shown[1], '我来拉怪你们', 'and has at most six units');
    assert.deepEqual(row.slice(-2), [`更多 ${LONG_PRESETS.length - shown.length} ▾`, '分享战报']);
    assert.ok(await page.$eval('#chips', (el) => el.scrollWidth <= el.clientWidth), 'the row fits');

    await pointAt(page, '#chips .chip.more');
    const listed = await page.$$eval('#presetPop .pop-item', (items) => items.map((i) => i.textContent));
    assert.deepEqual(listed, LONG_PRESETS.slice(shown.length));
    await page.click('#presetPop .pop-item >> nth=0');
    assert.equal(await page.inputValue('#chatInput'), LONG_PRESETS[shown.length]);
    assert.equal(await focusedId(page), 'chatInput');
    assert.equal(await popOpen(page), false);
  });

  test('a pop-up that would reach the bottom goes above the chip, inside the window', async () => {
    await pointAt(page, '#chips .chip.more');
    const [chip, pop] = await rects(page);
    assert.ok(pop.width >= 130 && pop.width <= 300 && pop.height <= 104, JSON.stringify(pop));
    assert.equal(Math.round(pop.left), Math.round(Math.max(6, Math.min(chip.right - pop.width, 640 - pop.width - 6))));
    assert.ok(chip.bottom + 4 + pop.height > 150 - 4, JSON.stringify([chip, pop]));
    assert.equal(Math.round(pop.top), Math.round(Math.max(4, chip.top - pop.height - 4)));
    // It lies over the chip now: leaving it closes it after 160 ms.
    await page.mouse.move(pop.left + 10, pop.top + 10);
    await page.mouse.move(320, 140);
    await page.clock.runFor(159);
    assert.equal(await popOpen(page), true);
    await page.clock.runFor(1);
    assert.equal(await popOpen(page), false);
  });

  test('below the chip, leaving the chip closes the pop-up after 220 ms unless the pointer enters it', async () => {
    assert.equal((await invokeFrom(page, 'chat_set_presets', { presets: LONG_PRESETS.slice(0, 7) })).ok, null);
    await reopen(page);
    await pointAt(page, '#chips .chip.more');
    const [chip, pop] = await rects(page);
    assert.ok(chip.bottom + 4 + pop.height <= 150 - 4, JSON.stringify([chip, pop]));
    assert.equal(Math.round(pop.top), Math.round(chip.bottom + 4));

    await page.mouse.move(320, 140);
    await page.clock.runFor(219);
    assert.equal(await popOpen(page), true);
    await page.clock.runFor(1);
    assert.equal(await popOpen(page), false);

    await pointAt(page, '#chips .chip.more');
    await page.mouse.move(320, 140);
    await page.clock.runFor(100);
    await page.mouse.move(pop.left + 10, pop.top + pop.height / 2);
    await page.clock.runFor(1000);
    assert.equal(await popOpen(page), true, 'entering it cancelled the close');
    await page.mouse.move(320, 140);
    await page.clock.runFor(160);
    assert.equal(await popOpen(page), false);
  });

  test('arrow up walks back through the history and arrow down forward to an empty input', async () => {
    await page.focus('#chatInput');
    const walk = async (key) => {
      await page.keyboard.press(key);
      return page.inputValue('#chatInput');
    };
    assert.deepEqual([await walk('ArrowUp'), await walk('ArrowUp'), await walk('ArrowUp')], ['新的', '旧的', '旧的']);
    assert.deepEqual([await walk('ArrowDown'), await walk('ArrowDown'), await walk('ArrowDown')], ['新的', '', '']);
  });

  test('Enter during a composition only confirms it', async () => {
    await page.fill('#chatInput', 'gg');
    await page.dispatchEvent('#chatInput', 'compositionstart', {});
    await page.keyboard.press('Enter');
    await page.dispatchEvent('#chatInput', 'compositionend', {});
    await page.evaluate(() => {
      const input = document.getElementById('chatInput');
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true }));
    });
    assert.equal(await shownView(page), 'viewInput');
    assert.equal(await text(page, 'statusText'), '就绪');
    assert.equal(await page.inputValue('#chatInput'), 'gg');
  });

  test('a line longer than the limit in characters is refused by the page', async () => {
    await page.fill('#chatInput', '长'.repeat(101));
    await page.press('#chatInput', 'Enter');
    assert.equal(await shownView(page), 'viewError');
    assert.equal(await text(page, 'errTitle'), '⚠ 超过 100 字，游戏里可能被截断');
    assert.equal(await text(page, 'statusText'), '太长');
    assert.match(await page.$eval('#statusDot', (el) => el.className), /bad/);
  });

  test('the back end\'s error texts get their words; others show as they are', async () => {
    await page.fill('#chatInput', 'gg');
    await page.press('#chatInput', 'Enter');
    await page.waitForFunction(() => document.getElementById('errTitle').textContent === '⚠ 没抓到游戏窗口', null, WAIT);
    assert.equal(await text(page, 'errSub'), '先点一下游戏窗口让它到前台，再按热键。');
    assert.equal(await page.inputValue('#chatInput'), 'gg', 'the text is kept');

    await page.click('#btnKeep');
    await invokeAwaiting(page, 'emit_event', { event: 'chat-error', payload: 'target_gone: closed' }, 'chat-error');
    assert.equal(await text(page, 'errTitle'), '⚠ 游戏窗口不见了');

    await page.click('#btnKeep');
    await hotkeyOverGame();
    await invokeFrom(page, 'clipboard', { failWith: 'no owner' });
    await page.fill('#chatInput', 'gg');
    await page.press('#chatInput', 'Enter');
    await page.waitForFunction(() => document.getElementById('errTitle').textContent === '⚠ 发送失败', null, WAIT);
    assert.equal(await text(page, 'errSub'), '错误：clipboard: no owner');
    assert.equal(await text(page, 'statusText'), '失败');
    await invokeFrom(page, 'clipboard', { failWith: null });
  });

  test('a sent line, here 100 emoji, goes to the front of the history and the input view comes back empty', async () => {
    const emoji = '😀'.repeat(100);
    await hotkeyOverGame();
    await page.fill('#chatInput', emoji);
    // The send takes a second; a loaded machine may answer later than that, so the sending view
    // is caught as it appears rather than looked at afterwards.
    await page.evaluate(() => {
      const sending = document.getElementById('viewSending');
      window.seenSending = new Promise((resolve) => {
        new MutationObserver((_, observer) => {
          if (sending.classList.contains('hidden')) return;
          observer.disconnect();
          resolve(document.getElementById('statusText').textContent);
        }).observe(sending, { attributes: true, attributeFilter: ['class'] });
      });
    });
    await page.press('#chatInput', 'Enter');
    assert.equal(await page.evaluate(() => window.seenSending), '发送中', 'the sending view, with its status');
    await page.waitForFunction(() => !document.getElementById('viewInput').classList.contains('hidden'), null, WAIT);
    assert.equal(await page.inputValue('#chatInput'), '');
    assert.deepEqual((await history(page)).slice(0, 2), [emoji, '新的']);
    assert.equal((await invokeFrom(page, 'clipboard', {})).ok.at(-1), emoji);
  });

  test('back at the input view the input is focused again after 30, 150 and 400 ms', async () => {
    await invokeAwaiting(page, 'emit_event', { event: 'chat-error', payload: 'empty' }, 'chat-error');
    await page.click('#btnKeep');
    const focusedAfter = async (ms) => {
      await page.focus('#btnClose');
      await page.clock.runFor(ms);
      return focusedId(page);
    };
    assert.equal(await focusedAfter(29), 'btnClose');
    assert.equal(await focusedAfter(1), 'chatInput', 'at 30 ms');
    assert.equal(await focusedAfter(119), 'btnClose');
    assert.equal(await focusedAfter(1), 'chatInput', 'at 150 ms');
    assert.equal(await focusedAfter(249), 'btnClose');
    assert.equal(await focusedAfter(1), 'chatInput', 'at 400 ms');
    assert.equal(await focusedAfter(2000), 'btnClose', 'and no more');
  });

  test('the report chip says when there is no report to fill in', async () => {
    await page.click('#chips .chip.report');
    await page.waitForFunction(() => document.getElementById('statusText').textContent !== '就绪', null, WAIT);
    assert.equal(await text(page, 'statusText'), '战报获取失败');
    assert.equal(await page.inputValue('#chatInput'), '');
  });
});

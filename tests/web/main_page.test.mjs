// The main window's page against the real back end (the test host's "main" window and the
// program's dispatcher): its dictionary, its frame (tabs, toasts, dialogs, header) and the
// links it opens, which reach the test host's recording opener. The page's clock is
// Playwright's, paused and moved by hand where timing matters.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { eventually, invokeFrom, openMain, ownHost, pauseClock, recordCommands } from './harness.mjs';

const WEB = fileURLToPath(new URL('../../web/', import.meta.url));
const KEY_COUNT = 632;

/** A host with the main page and a browser for the describe() it is called in. */
const ownMainHost = () => ownHost(['--main', 'on']);

/** Counts the commands of each name that `page` sends over its bridge, from before it loads. */
function countCommands(page) {
  const sent = recordCommands(page);
  return (cmd) => sent(cmd).length;
}

/** The keys the main page's files look up: t('…') and tHtml('…') calls, data-i18n* marks. */
function keysUsedByTheMainPage() {
  const scripts = (dir) =>
    readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
      entry.isDirectory() ? scripts(join(dir, entry.name)) : [join(dir, entry.name)]);
  const files = [join(WEB, 'index.html'), join(WEB, 'js/main.js'), ...scripts(join(WEB, 'js/main')), join(WEB, 'js/tutorial.js')];
  const keys = new Set();
  for (const file of files) {
    const text = readFileSync(file, 'utf8');
    for (const [, key] of text.matchAll(/data-i18n(?:-ph|-title|-aria)?="([^"]+)"/g)) keys.add(key);
    for (const [, key] of text.matchAll(/\bt(?:Html)?\(\s*'([^']+)'/g)) keys.add(key);
  }
  return [...keys];
}

describe('the dictionary', () => {
  const own = ownMainHost();

  test('a stored language of no table gives way to the browser language, Chinese by region', async () => {
    for (const [locale, lang, attribute] of [['zh-HK', 'zh-TW', 'zh-Hant'], ['ko-KR', 'ko', 'ko'], ['de-DE', 'zh-CN', 'zh-CN']]) {
      const context = await own.browser.newContext({ locale });
      const page = await openMain(own, context, { storage: { 'dps-lang': 'fr' } });
      assert.deepEqual(await page.evaluate(() => [getLang(), document.documentElement.lang]), [lang, attribute], locale);
      await context.close();
    }
    const context = await own.browser.newContext({ locale: 'zh-HK' });
    const page = await openMain(own, context, { storage: { 'dps-lang': 'en' } });
    assert.equal(await page.evaluate(() => getLang()), 'en', 'a stored language of a table wins');
    assert.equal(await page.title(), 'aionTessavo · Key Spam');
    await context.close();
  });

  test('every table has every key, and every key the main page looks up is one of them', async () => {
    const page = await openMain(own, own.browser);
    const tables = await page.evaluate(() => Object.fromEntries(LANGS.map((lang) => [lang, Object.keys(I18N[lang])])));
    assert.deepEqual(Object.keys(tables), ['zh-CN', 'zh-TW', 'ko', 'en']);
    for (const [lang, keys] of Object.entries(tables)) {
      assert.equal(keys.length, KEY_COUNT, lang);
      assert.deepEqual(keys, tables['zh-CN'], lang);
    }
    const used = keysUsedByTheMainPage();
    for (const key of ['meter.tab', 'close', 'modal.ok', 'toast.lang.switched']) assert.ok(used.includes(key), key);
    assert.deepEqual(used.filter((key) => !tables['zh-CN'].includes(key)), []);
    await page.close();
  });

  test('a text comes from the current table, else from zh-CN, else it is the key', async () => {
    const page = await openMain(own, own.browser, { storage: { 'dps-lang': 'zh-CN' } });
    const texts = await page.evaluate(() => {
      const out = { fmt: t('hk.fmt', { toggle: 'F10', summon: 'Ctrl+Alt+Z' }) };
      I18N['zh-CN']['test.twice'] = '{n}+{n} {m}';
      out.twice = t('test.twice', { n: 2 });
      out.unfilled = t('wl.count', { n: 3 });
      setLang('en');
      out.empty = t('seq.loops.unit');
      delete I18N.en['st.idle'];
      out.fallback = t('st.idle');
      out.missing = t('no.such.key', { n: 1 });
      return out;
    });
    assert.deepEqual(texts, {
      fmt: 'F10 启停 · Ctrl+Alt+Z 呼出',
      twice: '2+2 {m}',
      unfilled: '3 / {max}',
      empty: '',
      fallback: '空闲',
      missing: 'no.such.key',
    });
    await page.close();
  });

  test('values put into markup are escaped, the dictionary markup around them is not', async () => {
    const page = await openMain(own, own.browser, { storage: { 'dps-lang': 'en' } });
    const out = await page.evaluate(() => ({
      html: tHtml('desc.note.hold', { hotkey: '<img src=x onerror="alert(1)">' }),
      plain: t('desc.note.hold', { hotkey: '<b>' }),
      esc: [esc(null), esc(undefined), esc(`<a href="x">'&`), esc(7)],
    }));
    assert.equal(out.html, 'After <span class="hl">&lt;img src=x onerror=&quot;alert(1)&quot;&gt;</span> starts it, <span class="hl">hold</span> this key to repeat it; let go to stop');
    assert.match(out.plain, /<span class="hl"><b><\/span>/);
    assert.deepEqual(out.esc, ['', '', '&lt;a href=&quot;x&quot;&gt;&#39;&amp;', '7']);
    await page.close();
  });

  test('a switch in one window relabels another through page storage, told to the back end once', async () => {
    const context = await own.browser.newContext();
    const counters = [];
    const count = (p) => counters.push(countCommands(p));
    const first = await openMain(own, context, { storage: { 'dps-lang': 'zh-CN' }, before: count });
    const second = await openMain(own, context, { before: count }, 'main-2');
    await second.evaluate(() => {
      window.renders = 0;
      window.renderI18n = () => (window.renders += 1);
    });
    assert.equal(await second.textContent('#tabMeter'), '战斗数据');

    await first.click('#langBtn');
    assert.deepEqual(await first.$$eval('#langGrid .lang-opt', (list) =>
      list.map((b) => `${b.querySelector('.lang-name').textContent}/${b.querySelector('.lang-code').textContent}${b.classList.contains('on') ? '*' : ''}`)),
    ['简体中文/zh-CN*', '繁體中文/zh-TW', '한국어/ko', 'English/en']);
    await first.click('#langGrid [data-lang="en"]');
    assert.equal(await first.isHidden('#langModal'), true);
    assert.equal(await first.textContent('#toast'), 'Language changed to English');
    assert.equal(await first.textContent('#tabMeter'), 'Combat data');

    await second.waitForFunction(() => document.getElementById('tabMeter').textContent === 'Combat data');
    assert.deepEqual(await second.evaluate(() => [getLang(), document.documentElement.lang, document.title, window.renders]),
      ['en', 'en', 'aionTessavo · Key Spam', 1]);
    // A page's frames are counted in the order it sent them: once the second page's echo is
    // counted, a set_lang it sent before would have been.
    await invokeFrom(second, 'echo');
    await eventually(() => counters[0]('set_lang') === 1 && counters[1]('echo') === 1, 'frames counted');
    assert.deepEqual(counters.map((c) => c('set_lang')), [1, 0]);
    await context.close();
  });

  test('the language dialog closes by its mark and by a press on the mask', async () => {
    const page = await openMain(own, own.browser, { storage: { 'dps-lang': 'zh-CN' } });
    await page.click('#langBtn');
    await page.click('#lgClose');
    assert.equal(await page.isHidden('#langModal'), true);
    await page.click('#langBtn');
    await page.mouse.click(5, 5);
    assert.equal(await page.isHidden('#langModal'), true);
    assert.equal(await page.evaluate(() => getLang()), 'zh-CN', 'nothing was switched');
    await page.close();
  });
});

describe('the frame', () => {
  const own = ownMainHost();
  let page;
  let count;

  // Which tabs are on and which body regions show.
  const layout = () =>
    page.evaluate(() => ({
      on: [...document.querySelectorAll('#viewTabs button, .macro-subtabs button')].filter((b) => b.classList.contains('on')).map((b) => b.id),
      shown: [...document.querySelectorAll('#popup-body > section, #macroLeftWrap > div')].filter((s) => !s.classList.contains('tab-hidden')).map((s) => s.id),
    }));
  const METER = { on: ['tabMeter', 'macroSubSpam'], shown: ['pageMeter', 'pageMeterRight'] };
  const SPAM = { on: ['tabMacro', 'tabSpam', 'macroSubSpam'], shown: ['macroLeftWrap', 'pageMacroCommon', 'pageSpam', 'pageSpamRight'] };
  const SEQ = { on: ['tabMacro', 'tabSeq', 'macroSubSeq'], shown: ['macroLeftWrap', 'pageMacroCommon', 'pageSeq', 'pageSeqRight'] };
  const EVENTS = { on: ['tabEvents', 'macroSubSpam'], shown: ['pageEvents'] };
  const ASSIST = { on: ['tabAssist', 'macroSubSpam'], shown: ['pageAssist'] };
  const windowCalls = async (prefix) =>
    (await invokeFrom(page, 'window_calls', { label: 'main' })).ok.filter((c) => c.startsWith(prefix));

  before(async () => {
    page = await openMain(own, own.browser, {
      storage: { 'dps-lang': 'zh-CN' },
      before: async (p) => {
        count = countCommands(p);
        await p.clock.install();
      },
    });
    await pauseClock(page);
  });

  test('it starts on the combat data tab with the build of the snapshot, and polls every second', async () => {
    assert.deepEqual(await layout(), METER);
    const { ok: snapshot } = await invokeFrom(page, 'get_snapshot');
    assert.equal(await page.textContent('#buildTag'), snapshot.build);
    assert.equal(await page.title(), 'aionTessavo · 按键连按');
    const polls = count('get_snapshot');
    const echoes = count('echo');
    await page.clock.runFor(3000);
    await invokeFrom(page, 'echo');
    await eventually(() => count('echo') === echoes + 1, 'frames counted');
    assert.equal(count('get_snapshot') - polls, 3);
  });

  test('each tab shows its regions, and the macro tab returns to its last sub-page', async () => {
    await page.click('#tabMacro');
    assert.deepEqual(await layout(), SPAM);
    await page.evaluate(() => switchTabIdx(1));
    assert.deepEqual(await layout(), SEQ);
    await page.click('#tabEvents');
    assert.deepEqual(await layout(), EVENTS);
    await page.click('#tabMacro');
    assert.deepEqual(await layout(), SEQ, 'back on the sequence sub-page');
    await page.click('#macroSubSpam');
    assert.deepEqual(await layout(), SPAM);
    await page.click('#macroSubSeq');
    assert.deepEqual(await layout(), SPAM, 'sequences need the G HUB output, which is not there');
    assert.equal(await page.isVisible('#lghubGuide'), true, 'the guide says so');
    await page.click('#lgGuideClose');
    await page.click('#tabAssist');
    assert.deepEqual(await layout(), ASSIST);
    await page.evaluate(() => switchTabIdx(7));
    assert.deepEqual(await layout(), ASSIST, 'an index of no tab changes nothing');
    await page.click('#tabMeter');
    assert.deepEqual(await layout(), METER);
  });

  test('a snapshot keeps the tab that shows, but not the sequence sub-page without G HUB', async () => {
    for (const [index, kept] of [[2, METER], [3, EVENTS], [4, ASSIST], [0, SPAM], [1, SPAM]]) {
      await page.evaluate((i) => switchTabIdx(i), index);
      await page.evaluate(() => refreshSnap());
      assert.deepEqual(await layout(), kept, `tab ${index}`);
    }
    await page.evaluate(() => switchTabIdx(2));
  });

  test('a second toast within 2000 ms replaces the first and stays its own 2000 ms', async () => {
    const shown = () => page.evaluate(() => document.getElementById('toast').classList.contains('show') && document.getElementById('toast').textContent);
    await page.evaluate(() => toast('one'));
    assert.equal(await shown(), 'one');
    await page.clock.runFor(1500);
    await page.evaluate(() => toast('two'));
    assert.equal(await shown(), 'two');
    await page.clock.runFor(1999);
    assert.equal(await shown(), 'two');
    await page.clock.runFor(1);
    assert.equal(await shown(), false);
  });

  test('a notice shows only OK, keeps its message as text, and a press on the mask cancels it', async () => {
    await page.evaluate(() => {
      window.outcomes = [];
      showConfirm('标题', 'line <b>1</b>\nline 2', '', () => outcomes.push('ok'), true, () => outcomes.push('cancel'));
    });
    assert.equal(await page.isVisible('#confirmModal'), true);
    assert.equal(await page.isVisible('#cfCancel'), false);
    assert.equal(await page.textContent('#cfOk'), '确定');
    assert.equal(await page.textContent('#cfTitle'), '标题');
    assert.equal(await page.$eval('#cfMsg', (m) => m.innerHTML), 'line &lt;b&gt;1&lt;/b&gt;\nline 2');
    assert.equal(await page.$eval('#cfMsg', (m) => m.getClientRects()[0].height > 30), true, 'two lines');
    await page.mouse.click(5, 5);
    assert.equal(await page.isHidden('#confirmModal'), true);
    await page.evaluate(() => showConfirm('t', 'm', 'Go', () => outcomes.push('ok2')));
    assert.equal(await page.isVisible('#cfCancel'), true);
    await page.click('#cfOk');
    assert.deepEqual(await page.evaluate(() => outcomes), ['cancel', 'ok2']);
  });

  test('the wide confirm is widened for its one showing', async () => {
    const width = () => page.$eval('#confirmModal .sm-card', (c) => c.getBoundingClientRect().width);
    await page.evaluate(() => {
      window.outcomes = [];
      showConfirmWide('t', 'm', 'Go', () => outcomes.push('ok'));
    });
    const viewport = page.viewportSize().width;
    assert.equal(await width(), Math.min(460, viewport * 0.92));
    await page.click('#cfClose');
    assert.equal(await page.isHidden('#confirmModal'), true);
    await page.evaluate(() => showConfirm('t', 'm'));
    assert.equal(await width(), 300);
    await page.click('#cfCancel');
    assert.deepEqual(await page.evaluate(() => outcomes), [], 'closing runs no OK callback');
  });

  test('a press on the header drags the window only once it has moved more than 4 px', async () => {
    const before = (await windowCalls('start_dragging')).length;
    await page.mouse.move(30, 40);
    await page.mouse.down();
    await page.mouse.move(34, 36);
    assert.equal((await windowCalls('start_dragging')).length, before, '4 px is still a press');
    await page.mouse.move(35, 40);
    await page.mouse.move(60, 50);
    await page.mouse.up();
    assert.equal((await windowCalls('start_dragging')).length, before + 1, 'one drag');
    // A press on a header button that barely moves stays its click.
    const box = await page.locator('#langBtn').boundingBox();
    await page.mouse.move(box.x + 5, box.y + 5);
    await page.mouse.down();
    await page.mouse.move(box.x + 7, box.y + 7);
    await page.mouse.up();
    assert.equal(await page.isVisible('#langModal'), true);
    await page.click('#lgClose');
    assert.equal((await windowCalls('start_dragging')).length, before + 1);
  });

  test('the header drops the subtitle below 1000 px and the status text below 820 px', async () => {
    const visible = () => page.evaluate(() => ['.brand-sub', '#stLight', '#stText', '#stKey']
      .map((s) => getComputedStyle(document.querySelector(s)).display !== 'none'));
    for (const [width, expected] of [[1000, [true, true, true, true]], [999, [false, true, true, true]], [820, [false, true, true, true]], [819, [false, true, false, false]]]) {
      await page.setViewportSize({ width, height: 620 });
      assert.deepEqual(await visible(), expected, `${width} px`);
    }
    await page.setViewportSize({ width: 1030, height: 620 });
  });

  test('the close button hides the window', async () => {
    const before = (await windowCalls('hide')).length;
    await page.click('#closeBtn');
    assert.equal((await windowCalls('hide')).length, before + 1);
  });
});

describe('links', () => {
  const own = ownMainHost();
  let page;
  const links = async (args = {}) => (await invokeFrom(page, 'links', args)).ok;
  const openLink = (url) =>
    page.evaluate(async (u) => {
      const bridge = await import('/js/bridge.js');
      return bridge.openLink(u).then((ok) => ({ ok }), (err) => ({ err }));
    }, url);

  before(async () => {
    page = await openMain(own, own.browser);
  });

  test('only absolute http: and https: addresses reach the opener', async () => {
    for (const url of ['javascript:alert(1)', 'file:///etc/passwd', 'tqmacro://import/x', '//quenvar.example/']) {
      assert.deepEqual(await openLink(url), { err: 'not opened: only absolute http: and https: addresses are opened' }, url);
    }
    assert.deepEqual(await links(), []);
    assert.deepEqual(await openLink('https://quenvar.example/guide'), { ok: null });
    assert.deepEqual(await links(), ['https://quenvar.example/guide']);
  });

  test('the website button opens the address set, and nothing while none is set', async () => {
    const popups = [];
    page.context().on('page', (p) => popups.push(p));
    await page.click('#siteBtn');
    await invokeFrom(page, 'set_website', { address: 'javascript:alert(1)' });
    await page.click('#siteBtn');
    await invokeFrom(page, 'set_website', { address: 'https://quenvar.example/' });
    await page.click('#siteBtn');
    await eventually(async () => (await links()).length === 2, 'the site opened');
    assert.deepEqual(await links(), ['https://quenvar.example/guide', 'https://quenvar.example/']);
    assert.equal(popups.length, 0);
    assert.equal(await page.evaluate(() => document.getElementById('toast').classList.contains('show')), false, 'no error is shown');
  });

  test('when the opener fails the website opens in a new browser window', async () => {
    const address = `${own.host.origin}/no-such-page`; // loopback: the popup goes nowhere else
    await invokeFrom(page, 'set_website', { address });
    await links({ failWith: 'no browser' });
    const [popup] = await Promise.all([page.context().waitForEvent('page'), page.click('#siteBtn')]);
    await popup.waitForLoadState();
    assert.equal(popup.url(), address);
    await popup.close();
    assert.deepEqual(await links({ failWith: null }), ['https://quenvar.example/guide', 'https://quenvar.example/']);
  });
});

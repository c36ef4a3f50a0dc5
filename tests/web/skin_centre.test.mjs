// The main page's colour theme and skin centre against the real back end (the test host's
// "main" window and the program's dispatcher, which carries "tq-skin-changed" to every page),
// with the page clock paused and its animation frames stepped by hand.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';
import { openPage, ownHost, pauseClock } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const WAIT = { timeout: 20_000 };
const MAIN_SIZE = { width: 1030, height: 620 };
const CLASSIC = '经典';

// The theme table: energy, bright, dim, border, glow, on-energy.
const THEMES = {
  cyan: ['#22D3EE', '#67E8F9', '#155E75', '#17B8CF', 'rgba(34,211,238,.45)', '#062A30'],
  blue: ['#3B82F6', '#93C5FD', '#1E40AF', '#2563EB', 'rgba(59,130,246,.45)', '#F0F7FF'],
  purple: ['#8B5CF6', '#C4B5FD', '#5B21B6', '#7C3AED', 'rgba(139,92,246,.45)', '#F5F0FF'],
  green: ['#10B981', '#6EE7B7', '#065F46', '#059669', 'rgba(16,185,129,.45)', '#062B21'],
  orange: ['#F97316', '#FDBA74', '#9A3412', '#EA580C', 'rgba(249,115,22,.45)', '#2B1405'],
  yellow: ['#EAB308', '#FDE047', '#854D0E', '#CA8A04', 'rgba(234,179,8,.45)', '#2A1E02'],
  pink: ['#EC4899', '#F9A8D4', '#9D174D', '#DB2777', 'rgba(236,72,153,.45)', '#2B0714'],
};
const TOKENS = ['--color-energy', '--color-energy-bright', '--color-energy-dim', '--color-border-energy', '--glow-energy', '--color-text-on-energy'];

/** The main page at the main window's size, its clock installed and paused. */
async function openMain({ browser, host }, storage = {}, size = MAIN_SIZE) {
  const page = await openPage(browser, host.pageUrl('index.html', 'main'), {
    ready: READY,
    storage: { 'dps-lang': 'zh-CN', ...storage },
    before: async (p) => {
      await p.setViewportSize(size);
      await p.clock.install();
    },
  });
  await pauseClock(page);
  return page;
}

/** The root's energy tokens, the stored theme and the skin-centre button's dot. */
const themeShown = (page) =>
  page.evaluate((tokens) => {
    const root = document.documentElement.style;
    return {
      tokens: tokens.map((name) => root.getPropertyValue(name)),
      stored: localStorage.getItem('dps-theme'),
      dot: document.getElementById('themeBtn').style.getPropertyValue('--th-cur'),
    };
  }, TOKENS);

/** What the skin centre shows: its current-skin line, hero, ticked cards and the cards. */
const centre = (page) =>
  page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const cards = [...document.querySelectorAll('#skinGrid .sc-item')];
    return {
      current: text('scCurName'),
      hero: text('scHeroName'),
      tags: text('scHeroTags'),
      state: text('scHeroState'),
      colours: !document.getElementById('scHeroColors').classList.contains('hidden'),
      ticked: cards.filter((c) => c.classList.contains('current')).map((c) => c.title),
      cards: cards.filter((c) => !c.classList.contains('hidden')).map((c) => c.title),
    };
  });

const cardSelector = (name) => `#skinGrid .sc-item[title="${name}"]`;
const open = (page) => page.click('#themeBtn');
const frames = (page) => page.clock.runFor(50);

/** Keeps the "tq-skin-changed" payloads this page receives in window.__skinEvents. */
const recordSkinEvents = (page) =>
  page.evaluate(async () => {
    const { listen } = await import('/js/bridge.js');
    window.__skinEvents = [];
    listen('tq-skin-changed', (e) => window.__skinEvents.push(e.payload));
  });
const skinEvents = (page) => page.evaluate(() => window.__skinEvents);
// An event comes back through the back end after the page's own emit has been answered.
const waitForSkinEvents = (page, n) => page.waitForFunction((want) => window.__skinEvents.length === want, n, WAIT);

describe('the colour theme', () => {
  const own = ownHost(['--main', 'on']);

  test('a stored theme not in the table starts purple and is stored as purple', async () => {
    const page = await openMain(own, { 'dps-theme': 'red' });
    assert.deepEqual(await themeShown(page), { tokens: THEMES.purple, stored: 'purple', dot: '#8B5CF6' });
    await page.close();
  });

  test('each swatch sets the root tokens of its theme, stores it and toasts its name', async () => {
    const page = await openMain(own);
    await open(page);
    assert.deepEqual(await page.$$eval('#thGrid .th-swatch', (s) => s.map((b) => [b.dataset.theme, b.classList.contains('on')])), [
      ['cyan', false], ['blue', false], ['purple', true], ['green', false], ['orange', false], ['yellow', false], ['pink', false],
    ]);
    const names = { cyan: '青色', blue: '蓝色', purple: '紫色', green: '绿色', orange: '橙色', yellow: '黄色', pink: '粉色' };
    for (const [id, colours] of Object.entries(THEMES)) {
      await page.click(`#thGrid .th-swatch[data-theme="${id}"]`);
      assert.deepEqual(await themeShown(page), { tokens: colours, stored: id, dot: colours[0] }, id);
      assert.deepEqual(await page.$$eval('#thGrid .th-swatch.on', (s) => s.map((b) => b.dataset.theme)), [id]);
      assert.equal(await page.textContent('#toast'), `主题已切换为 ${names[id]}`);
    }
    // The theme's glow is a colour, which the rules draw as a shadow.
    await page.click('#thClose');
    await page.click('#langBtn');
    assert.equal(await page.$eval('.lang-opt.on', (b) => getComputedStyle(b).boxShadow), 'rgba(236, 72, 153, 0.45) 0px 0px 8px 0px');
    await page.click('#lgClose');

    // The page only passes ids of the table; another one shows purple but is kept as it is.
    await page.evaluate(() => globalThis.applyTheme('red'));
    assert.deepEqual(await themeShown(page), { tokens: THEMES.purple, stored: 'red', dot: '#8B5CF6' });
    await page.close();
  });
});

describe('the skin centre', () => {
  const own = ownHost(['--main', 'on']);

  test('pointing previews in the hero, leaving restores the applied skin; only a click stores and tells', async () => {
    const page = await openMain(own, { 'dps-skin': 'neon' });
    await recordSkinEvents(page);
    let loads = 0;
    page.on('load', () => (loads += 1));
    await open(page);
    const applied = { current: '霓虹赛博', hero: '霓虹赛博', tags: '', state: '使用中', colours: false, ticked: ['霓虹赛博'] };
    const shows = async (want) => {
      const { cards, ...shown } = await centre(page);
      assert.deepEqual(shown, want);
      return cards;
    };
    assert.deepEqual(await shows(applied), [CLASSIC, '瑞士极简', '工程蓝图', '复古终端', '霓虹赛博', '玻璃拟态', '3D 层叠']);

    await page.hover(cardSelector('玻璃拟态'));
    await shows({ ...applied, hero: '玻璃拟态', state: '' });
    await page.hover(cardSelector(CLASSIC));
    await shows({ ...applied, hero: CLASSIC, tags: '默认', state: '', colours: true });
    await page.hover('.sc-hero-name');
    await shows(applied);
    await page.focus(cardSelector('复古终端'));
    await shows({ ...applied, hero: '复古终端', state: '' });
    assert.equal(await page.evaluate(() => localStorage.getItem('dps-skin')), 'neon');
    assert.deepEqual(await skinEvents(page), []);

    await page.click(cardSelector('玻璃拟态'));
    await waitForSkinEvents(page, 1);
    assert.deepEqual(await skinEvents(page), [{ id: 'glass' }]);
    assert.equal(await page.evaluate(() => localStorage.getItem('dps-skin')), 'glass');
    await shows({ current: '玻璃拟态', hero: '玻璃拟态', tags: '', state: '使用中', colours: false, ticked: ['玻璃拟态'] });
    assert.equal(await page.textContent('#toast'), '皮肤已切换');

    await page.click(cardSelector(CLASSIC));
    await waitForSkinEvents(page, 2);
    assert.deepEqual((await skinEvents(page))[1], { id: '' });
    assert.equal(await page.evaluate(() => localStorage.getItem('dps-skin')), null, 'the classic look removes the key');
    await shows({ current: CLASSIC, hero: CLASSIC, tags: '默认', state: '使用中', colours: true, ticked: [CLASSIC] });
    assert.equal(loads, 0, 'the main page itself does not reload');
    await page.close();
  });

  test('a stored id not in the registry ticks nothing and shows the classic look', async () => {
    const page = await openMain(own, { 'dps-skin': 'nosuch' });
    await open(page);
    const { cards, ...shown } = await centre(page);
    assert.equal(cards.length, 7);
    assert.deepEqual(shown, { current: CLASSIC, hero: CLASSIC, tags: '默认', state: '', colours: true, ticked: [] });
    await page.close();
  });

  test('it closes by its mark, a press on the mask and Escape', async () => {
    const page = await openMain(own);
    const shown = () => page.evaluate(() => !document.getElementById('themeModal').classList.contains('hidden'));
    for (const close of [() => page.click('#thClose'), () => page.mouse.click(4, 4), () => page.keyboard.press('Escape')]) {
      await open(page);
      assert.equal(await shown(), true);
      await close();
      assert.equal(await shown(), false);
    }
    await page.close();
  });

  test('a language switch redraws the current-skin line and the hero', async () => {
    const page = await openMain(own, { 'dps-skin': 'swiss' });
    await open(page);
    await page.evaluate(() => globalThis.setLang('en'));
    const { current, hero, state } = await centre(page);
    assert.deepEqual([current, hero, state], ['瑞士极简', '瑞士极简', 'In use']);
    await page.hover(cardSelector(CLASSIC)); // the card keeps the text it was built with
    assert.deepEqual((await centre(page)).hero, 'Classic');
    await page.close();
  });

  describe('with more skins than the shipped ones', () => {
    let page;
    // What the overflow hint says, and the count of visible cards not wholly in the grid's box.
    const hint = () =>
      page.evaluate(() => {
        const grid = document.getElementById('skinGrid');
        const box = grid.getBoundingClientRect();
        const outside = [...grid.querySelectorAll('.sc-item:not(.hidden)')].filter((card) => {
          const r = card.getBoundingClientRect();
          return r.top < box.top - 1 || r.bottom > box.bottom + 1;
        }).length;
        const more = document.getElementById('scMore');
        return {
          text: more.classList.contains('hidden') ? null : more.textContent,
          fade: document.getElementById('scPick').classList.contains('fade'),
          outside,
        };
      });

    before(async () => {
      page = await openMain(own);
    });

    test('seven entries have no search box; twelve have one, which filters without reordering', async () => {
      await open(page);
      assert.equal(await page.$('#scSearch'), null);
      await page.click('#thClose');
      await page.evaluate(async () => {
        const { REG } = await import('/js/skin-loader.js');
        for (let i = 1; i <= 5; i += 1) REG.push({ id: `extra${i}`, name: `Extra ${i}`, desc: i % 2 ? '夜间 Night' : '白昼', w: 400 });
      });
      await open(page);
      assert.equal(await page.getAttribute('#scSearch', 'placeholder'), '搜索皮肤');
      assert.equal((await centre(page)).cards.length, 12);
      const thumbs = await page.$$eval('#skinGrid .sc-thumb', (all) => all.map((t) => [t.getBoundingClientRect().height, t.classList.contains('missing')]));
      assert.equal(new Set(thumbs.map(([height]) => height)).size, 1, 'a preview that is missing keeps its place');
      assert.deepEqual(thumbs.map(([, missing]) => missing), [...Array(7).fill(false), ...Array(5).fill(true)]);
      await page.fill('#scSearch', 'NIGHT');
      assert.deepEqual((await centre(page)).cards, ['Extra 1', 'Extra 3', 'Extra 5']);
      await page.fill('#scSearch', '蓝图');
      assert.deepEqual((await centre(page)).cards, ['工程蓝图']);
      await page.fill('#scSearch', '');
      assert.equal((await centre(page)).cards.length, 12);
    });

    test('the overflow hint counts the cards out of sight, after opening, scrolling and filtering', async () => {
      let shown = await hint();
      assert.ok(shown.outside > 0, 'twelve cards overflow the grid of the main window');
      assert.deepEqual(shown, { text: `下面还有 ${shown.outside} 个`, fade: true, outside: shown.outside });

      // The page hears the scroll before this does, and asks for the hint at the next frame.
      await page.$eval('#skinGrid', (grid) => new Promise((scrolled) => {
        grid.addEventListener('scroll', scrolled, { once: true });
        grid.scrollBy(0, 60);
      }));
      await frames(page);
      shown = await hint();
      assert.deepEqual(shown, { text: `下面还有 ${shown.outside} 个`, fade: true, outside: shown.outside });

      await page.fill('#scSearch', '霓虹');
      assert.deepEqual(await hint(), { text: null, fade: false, outside: 0 });
    });

    test('screenshots of the skin centre', async () => {
      const output = process.env.QNVX_PAGES_OUTPUT;
      if (!output) throw new Error('QNVX_PAGES_OUTPUT must name the folder for screenshots');
      mkdirSync(output, { recursive: true });
      await page.fill('#scSearch', '');
      await page.$eval('#skinGrid', (grid) => grid.scrollTo(0, 0));
      await page.hover(cardSelector('霓虹赛博'));
      await frames(page);
      await page.screenshot({ path: join(output, 'skin-centre-twelve.png') });
      await page.close();

      const shipped = await openMain(own, { 'dps-skin': 'terminal' });
      await open(shipped);
      await shipped.hover(cardSelector(CLASSIC));
      await frames(shipped);
      await shipped.screenshot({ path: join(output, 'skin-centre.png') });
      await shipped.close();
    });
  });
});

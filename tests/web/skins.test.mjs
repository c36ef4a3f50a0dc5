// The skins against the real back end: the loader in the meter and ball windows (the class,
// the sheet, the meter's width and its size sync, the reload on "tq-skin-changed"), the rows
// of a skinned meter, and the contract every skin's sheets keep, read by the browser's own
// style-sheet parser.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { invokeAwaiting, invokeFrom, openPage, ownHost } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const WAIT = { timeout: 20_000 };
const WAIT_ASKING = { ...WAIT, polling: 100 };
const SETTINGS_KEY = 'meter-overlay-settings';
const SKINS = ['swiss', 'blueprint', 'terminal', 'neon', 'glass', 'depth'];

/** A host with the meter, the ball and a browser, for the describe() it is in. */
const ownPagesHost = () => ownHost(['--meter', 'on', '--ball', 'on']);


// Counts the calls the page gets through window.__tqAutoHeight (the meter's own drawing calls
// its routine directly).
function countAutoHeight() {
  let routine;
  window.__autoHeightCalls = 0;
  Object.defineProperty(window, '__tqAutoHeight', {
    configurable: true,
    get: () =>
      routine &&
      (() => {
        window.__autoHeightCalls += 1;
        return routine();
      }),
    set: (fn) => {
      routine = fn;
    },
  });
}

function openMeter({ browser, host }, storage) {
  return openPage(browser, host.pageUrl('meter.html', 'meter'), { ready: READY, storage, before: (p) => p.addInitScript(countAutoHeight) });
}

function openBall({ browser, host }, storage, before = null) {
  return openPage(browser, host.pageUrl('ball.html', 'ball'), { ready: READY, storage, before });
}

/** The skin the page wears: its body's skin classes and the address of the skin's sheet. */
const worn = (page) =>
  page.evaluate(() => ({
    classes: [...document.body.classList].filter((c) => c.startsWith('skin-')),
    sheet: document.getElementById('tq-skin-css')?.getAttribute('href') ?? null,
  }));

/** Waits until the last size the pages asked of the meter window starts with `prefix`. */
function lastMeterSizeStarts(page, prefix) {
  return page.waitForFunction(
    async (want) => {
      const { invoke } = await import('/js/bridge.js');
      const calls = await invoke('window_calls', { label: 'meter' });
      return calls.filter((c) => c.startsWith('resize ')).at(-1)?.startsWith(`resize ${want}`);
    },
    prefix,
    WAIT_ASKING,
  );
}

const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

describe('the skin loader', () => {
  const own = ownPagesHost();

  test('"neon" in the meter: the class, its sheet, __tqSkinW 400 and one size sync at the zoom', async () => {
    const page = await openMeter(own, { 'dps-skin': ' neon ', [SETTINGS_KEY]: JSON.stringify({ uiScale: 120 }) });
    await page.waitForFunction(() => window.__tqSkinW === 400, null, WAIT);
    assert.deepEqual(await worn(page), { classes: ['skin-neon'], sheet: 'skins/neon/meter.css' });
    assert.equal(await page.evaluate(() => window.__autoHeightCalls), 1);
    assert.equal(await page.$eval('#win', (w) => getComputedStyle(w).width), '400px');
    await lastMeterSizeStarts(page, '480x');
    await page.close();
  });

  test('at a fixed height the skin widens the meter too', async () => {
    const page = await openMeter(own, { 'dps-skin': 'glass', [SETTINGS_KEY]: JSON.stringify({ autoFit: false }) });
    await page.waitForFunction(() => window.__tqSkinW === 400, null, WAIT);
    await lastMeterSizeStarts(page, '400x');
    await page.close();
  });

  test('an id not in the registry loads nothing and the meter keeps 344', async () => {
    const page = await openMeter(own, { 'dps-skin': 'nosuch' });
    await settle(page);
    assert.deepEqual(await worn(page), { classes: [], sheet: null });
    assert.equal(await page.evaluate(() => window.__tqSkinW), undefined);
    assert.equal(await page.evaluate(() => window.__autoHeightCalls), 0);
    await lastMeterSizeStarts(page, '344x');
    await page.close();
  });

  test('the ball wears the ball sheet; when it fails to load the class goes too', async () => {
    const page = await openBall(own, { 'dps-skin': 'glass' });
    await page.waitForFunction(() => document.getElementById('tq-skin-css')?.sheet, null, WAIT);
    assert.deepEqual(await worn(page), { classes: ['skin-glass'], sheet: 'skins/glass/ball.css' });
    assert.equal(await page.evaluate(() => window.__tqSkinW), 400, 'the declared width, the ball sheet having none');
    await page.close();

    const failing = await openBall(own, { 'dps-skin': 'neon' }, (p) => p.route('**/skins/neon/ball.css', (route) => route.abort()));
    await failing.waitForFunction(() => !document.getElementById('tq-skin-css'), null, WAIT);
    assert.deepEqual(await worn(failing), { classes: [], sheet: null });
    await failing.close();
  });

  test('"tq-skin-changed" reloads the meter and the ball, which then wear the new skin', async () => {
    const meter = await openMeter(own, {});
    const ball = await openBall(own, {});
    const reloaded = [meter, ball].map((page) => page.waitForEvent('load'));
    for (const page of [meter, ball]) await page.evaluate(() => localStorage.setItem('dps-skin', 'terminal'));
    // Sent from a page of its own: the meter reloads on the event, maybe before the reply.
    const sender = await openPage(own.browser, own.host.pageUrl('bridge.html'));
    await invokeFrom(sender, 'emit_event', { event: 'tq-skin-changed', payload: { id: 'terminal' } });
    await Promise.all(reloaded);
    await sender.close();
    await meter.waitForFunction(READY, null, WAIT);
    await meter.waitForFunction(() => window.__tqSkinW === 400, null, WAIT);
    assert.deepEqual(await worn(meter), { classes: ['skin-terminal'], sheet: 'skins/terminal/meter.css' });
    await ball.waitForFunction(() => document.getElementById('tq-skin-css')?.sheet, null, WAIT);
    assert.deepEqual(await worn(ball), { classes: ['skin-terminal'], sheet: 'skins/terminal/ball.css' });
    await Promise.all([meter.close(), ball.close()]);
  });

  test('the list and the stored id as the main page reads them', async () => {
    const page = await openMeter(own, { 'dps-skin': 'blueprint' });
    const skin = await page.evaluate(() => ({ list: window.__tqSkin.list, current: window.__tqSkin.current }));
    assert.deepEqual(skin.list.map((s) => s.id), SKINS);
    assert.deepEqual(skin.list[3], { id: 'neon', name: '霓虹赛博', preview: 'skins/neon/preview.png', desc: '青红双色灯管', tint: '#FF2E93' });
    assert.equal(skin.current, 'blueprint');
    await page.close();
  });
});

describe('a skinned meter', () => {
  const own = ownPagesHost();
  let page;
  const hits = (actors) => actors.map((actor, i) => ({ actor, damage: 90_000 - 1000 * i }));
  const rowHeights = () => page.$$eval('#playerList .p-row', (rows) => [...new Set(rows.map((r) => r.getBoundingClientRect().height))]);

  before(async () => {
    page = await openMeter(own, { 'dps-skin': 'neon', [SETTINGS_KEY]: JSON.stringify({ maxPlayers: 10 }) });
    await page.waitForFunction(() => window.__tqSkinW === 400, null, WAIT);
    await invokeFrom(page, 'meter_start');
    await invokeFrom(page, 'meter_set_filters', { bossOnly: false, myMuzhuangOnly: false, hideUnknownPlayers: false, maxPlayerCount: 20 });
    await invokeFrom(page, 'feed_fight', { main: { id: 100, name: '测试角色', job: 25 } });
  });

  test('its rows are 38 px, 34 px from six rows on and 28 px from seven', async () => {
    for (const [count, height] of [[5, 38], [6, 34], [7, 28]]) {
      await invokeFrom(page, 'meter_reset', { emitEmpty: true });
      const actors = Array.from({ length: count }, (_, i) => 100 + i);
      await invokeAwaiting(page, 'feed_fight', { target: { id: 900 }, hits: hits(actors) }, 'meter-snapshot');
      await page.waitForFunction((n) => document.querySelectorAll('#playerList .p-row').length === n, count, WAIT);
      assert.deepEqual(await rowHeights(), [height], `${count} rows`);
    }
  });

  test('the latency colours and the window background stay the classic ones', async () => {
    // The same probes with and without the skin's class (its sheet stays loaded).
    const probe = () =>
      page.evaluate(() => {
        const ping = document.getElementById('stPing');
        const colours = ['ping-ok', 'ping-mid', 'ping-bad'].map((cls) => {
          ping.className = `st-val ${cls}`;
          return getComputedStyle(ping).color;
        });
        ping.className = 'st-val';
        return {
          colours,
          ovPing: getComputedStyle(document.getElementById('ovPing')).color,
          window: getComputedStyle(document.getElementById('win')).backgroundColor,
        };
      });
    const skinned = await probe();
    await page.evaluate(() => document.body.classList.remove('skin-neon'));
    const classic = await probe();
    await page.evaluate(() => document.body.classList.add('skin-neon'));
    assert.deepEqual(skinned, classic);
  });
});

/**
 * What breaks the contract in `text`, one sheet (`sheet`: meter.css or ball.css) of skin `id`,
 * with the tokens it declares on its body; runs in the page, whose parser reads the sheet.
 */
function sheetBreaches([id, sheet, text]) {
  const WIDTHS = ['width', 'min-width', 'max-width', 'inline-size', 'min-inline-size', 'max-inline-size'];
  const TRANSFORMS = ['transform', 'translate', 'rotate', 'scale', 'transform-origin', 'animation-name', 'transition-property'];
  const GEOMETRY = /^(width|height|min-width|min-height|max-width|max-height|inline-size|block-size|margin|padding|flex|display|gap|row-gap|column-gap|position|inset|top|right|bottom|left|grid)/;
  const PALETTE = ['--sk-bg', '--sk-fg-1', '--sk-fg-2', '--sk-fg-3', '--sk-fg-4', '--sk-accent', '--sk-accent-2', '--sk-line', '--sk-rule', '--sk-rule-strong', '--sk-active', '--sk-hover', '--sk-font', '--sk-num'];
  const SEMANTIC = ['--bg-0', '--energy', '--energy-bright', '--energy-glow', '--danger', '--warn', '--good'];

  // Splits at the top level, outside parentheses, where `at(c)` holds.
  const topLevel = (textOf, at) => {
    const parts = [];
    let depth = 0;
    let start = 0;
    for (let i = 0; i < textOf.length; i += 1) {
      const c = textOf[i];
      if (c === '(') depth += 1;
      else if (c === ')') depth -= 1;
      else if (depth === 0 && at(c)) {
        parts.push(textOf.slice(start, i));
        start = i + 1;
      }
    }
    parts.push(textOf.slice(start));
    return parts.map((part) => part.trim()).filter(Boolean);
  };
  // The compound a selector styles, its last, without what stands in parentheses.
  const subjectOf = (selector) => topLevel(selector, (c) => ' >+~'.includes(c)).at(-1).replace(/\([^()]*(\([^()]*\))*[^()]*\)/g, '');
  const names = (subject, name) => new RegExp(`${name.replace('.', '\\.')}(?![\\w-])`).test(subject);

  const parsed = new CSSStyleSheet();
  parsed.replaceSync(text);
  const rules = [];
  const walk = (list) => {
    for (const rule of list) {
      if (rule.selectorText !== undefined) {
        const declarations = [...rule.style].map((name) => ({ name, value: rule.style.getPropertyValue(name).trim(), priority: rule.style.getPropertyPriority(name) }));
        rules.push({ selector: rule.selectorText, declarations });
      }
      if (rule.cssRules) walk(rule.cssRules);
    }
  };
  walk(parsed.cssRules);

  const found = [];
  if (/!\s*important/i.test(text)) found.push('!important in the text');
  const prefix = new RegExp(`^body\\.skin-${id}(?![\\w-])`);
  for (const { selector, declarations } of rules) {
    for (const one of topLevel(selector, (c) => c === ',')) {
      const subject = subjectOf(one);
      const declares = (test) => declarations.filter((d) => (Array.isArray(test) ? test.includes(d.name) : test(d.name)));
      const flag = (what, list) => list.forEach((d) => found.push(`${one}: ${what} (${d.name})`));
      if (!prefix.test(one)) found.push(`${one}: does not start with body.skin-${id}`);
      if (!subject.includes('::')) {
        for (const bar of ['.p-bar', '.pv-bar', '.boss-hp-fill']) if (names(subject, bar)) flag(`the width of ${bar}`, declares(WIDTHS));
        if (names(subject, '#minBar')) flag('the transform of #minBar', declares(TRANSFORMS));
        if (names(subject, '.pv-edge')) flag('the background of .pv-edge', declares((n) => n.startsWith('background')));
        if (names(subject, '.orbit') || names(subject, '.orbit2'))
          flag('more than the colours and opacity of the arcs', declares((n) => !n.endsWith('color') && n !== 'opacity'));
        flag('box geometry', declares((n) => GEOMETRY.test(n)));
      } else if (/(\.ball|#ball)(?![\w-])\S*::before/.test(subject)) {
        found.push(`${one}: restyles the state ring`);
      }
      flag('a semantic colour', declares(SEMANTIC));
      for (const d of declarations) if (d.priority) found.push(`${one}: ${d.name} is !${d.priority}`);
    }
  }
  const own = rules.filter((r) => r.selector === `body.skin-${id}`).flatMap((r) => r.declarations);
  const token = (name) => own.find((d) => d.name === name)?.value ?? null;
  for (const name of PALETTE) if (!token(name)) found.push(`${sheet} lacks ${name}`);
  if (sheet === 'meter.css') {
    const width = parseFloat(token('--skin-w'));
    if (!(width > 0 && width <= 400)) found.push(`--skin-w ${token('--skin-w')}`);
    if (!token('--skin-row-h')) found.push('no --skin-row-h');
  }
  return { found, skinW: token('--skin-w'), rowH: token('--skin-row-h') };
}

describe("the contract of the skins' sheets", () => {
  const own = ownPagesHost();
  let page;

  before(async () => {
    page = await openPage(own.browser, own.host.pageUrl('bridge.html'));
  });

  const check = async (id, folder, sheet) => {
    const text = await page.evaluate(async (path) => (await fetch(path)).text(), `/skins/${folder}/${sheet}`);
    return page.evaluate(sheetBreaches, [id, sheet, text]);
  };

  for (const id of SKINS) {
    test(`${id}: every selector under body.skin-${id}, nothing !important, nothing the pages write overridden`, async () => {
      const meter = await check(id, id, 'meter.css');
      assert.deepEqual(meter.found, [], 'meter.css');
      assert.deepEqual([meter.skinW, meter.rowH], ['400px', id === 'swiss' ? '42px' : '38px']);
      assert.deepEqual((await check(id, id, 'ball.css')).found, [], 'ball.css');
    });
  }

  test('the template keeps the contract it describes', async () => {
    for (const sheet of ['meter.css', 'ball.css']) assert.deepEqual((await check('yourid', '_TEMPLATE', sheet)).found, [], sheet);
  });

  test('the check finds what breaks the contract', async () => {
    const text = [
      'body.skin-neon .p-row.self .p-bar { width: 10px; }',
      '.win { color: red; }',
      'body.skin-neon #minBar { transform: none; }',
      'body.skin-neon .pv-edge { background: red; }',
      'body.skin-neon .orbit { transform: rotate(0); }',
      'body.skin-neon .orbit2 { border-width: 4px; }',
      'body.skin-neon #ball::before { border-color: red; }',
      'body.skin-neon .p-row { height: 30px !important; }',
      'body.skin-neon .title-bar:not(.x) { padding: 0; }',
      'body.skin-neon .win { --danger: blue; }',
    ].join('\n');
    const { found } = await page.evaluate(sheetBreaches, ['neon', 'ball.css', text]);
    const expected = [
      'the width of .p-bar (width)',
      '.win: does not start with body.skin-neon',
      'the transform of #minBar (transform)',
      'the background of .pv-edge (background',
      'the arcs (transform)',
      'the arcs (border-',
      'restyles the state ring',
      '!important in the text',
      'height is !important',
      'box geometry (padding',
      'a semantic colour (--danger)',
      'ball.css lacks --sk-bg',
    ];
    for (const what of expected) assert.ok(found.some((f) => f.includes(what)), `${what} not found in:\n${found.join('\n')}`);
  });
});

#!/usr/bin/env node
// Draws the skin centre's preview of every skin, and of the classic look, from the pages
// themselves: the meter window on a five-player fight beside the ball idle, on a key and on a
// hit from behind, all served by the test host and shot in headless Chromium. A skin's
// preview is 804 x 340 (the classic one 692 x 340, its meter being narrower).
//
//   scripts/skin-previews.mjs [skin id ...]     (default: every skin and the classic look)
//
// Needs a build (build/tests/qnvx_test_host) and tests/web/node_modules (scripts/deps).
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
process.env.QNVX_TEST_HOST ??= join(root, 'build/tests/qnvx_test_host');
const { invokeAwaiting, invokeFrom, launchBrowser, openPage, startHost } = await import(join(root, 'tests/web/harness.mjs'));

const HEIGHT = 340;
const GAP = 4;
const BALL = 96;
const READY = () => document.body.dataset.ready === 'true';
const SKIN_IDS = ['swiss', 'blueprint', 'terminal', 'neon', 'glass', 'depth'];
// Actor, name, job and damage; the skill's first two digits give the row's class icon.
const PLAYERS = [
  [100, '测试角色', 25, 2_400_000, 11],
  [101, '银翼骑士', 9, 2_050_000, 12],
  [102, '夜影', 17, 1_720_000, 14],
  [103, '星辰法师', 21, 1_380_000, 15],
  [104, '圣光守护', 29, 960_000, 17],
];

async function shootMeter(browser, host, id, width) {
  const page = await openPage(browser, host.pageUrl('meter.html', 'meter'), {
    ready: READY,
    storage: id ? { 'dps-skin': id, 'dps-lang': 'zh-CN' } : { 'dps-lang': 'zh-CN' },
    before: (p) => p.setViewportSize({ width, height: HEIGHT }),
  });
  if (id) await page.waitForFunction(() => window.__tqSkinW > 0);
  await invokeFrom(page, 'meter_reset', { emitEmpty: true });
  const [main] = PLAYERS;
  await invokeFrom(page, 'feed_fight', { main: { id: main[0], name: main[1], job: main[2] } });
  await invokeAwaiting(page, 'feed_fight', {
    names: Object.fromEntries(PLAYERS.slice(1).map(([actor, name]) => [actor, name])),
    target: { id: 900, currentHp: 412_000_000, maxHp: 990_000_000 },
    hits: PLAYERS.map(([actor, , , damage, cls]) => ({ actor, damage, skill: cls * 1_000_000 + 50_000 })),
  }, 'meter-snapshot');
  await page.waitForFunction((n) => document.querySelectorAll('#playerList .p-row').length === n, PLAYERS.length);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const shot = await page.locator('#win').screenshot({ omitBackground: true });
  await page.close();
  return shot;
}

async function shootBalls(browser, host, id) {
  const page = await openPage(browser, host.pageUrl('ball.html', 'ball'), {
    ready: READY,
    storage: id ? { 'dps-skin': id } : {},
    before: (p) => p.setViewportSize({ width: BALL, height: BALL }),
  });
  if (id) await page.waitForFunction(() => document.getElementById('tq-skin-css')?.sheet);
  const emit = (event, payload) => invokeAwaiting(page, 'emit_event', { event, payload }, event);
  const shots = [];
  const states = [
    [['phase-changed', 'idle']],
    [['phase-changed', 'running'], ['current-key', 'Q']],
    [['attack-direction', { direction: 'BACK' }]],
  ];
  for (const events of states) {
    for (const [event, payload] of events) await emit(event, payload);
    await page.waitForTimeout(150);
    shots.push(await page.screenshot({ omitBackground: true }));
  }
  await page.close();
  return shots;
}

// The meter on the left, the three balls on a dark scene on the right.
async function compose(browser, width, meter, balls) {
  const page = await browser.newPage({ viewport: { width: width * 2 + GAP, height: HEIGHT } });
  const img = (png) => `data:image/png;base64,${png.toString('base64')}`;
  await page.setContent(`<!doctype html><html><body style="margin:0;background:#0B0F14">
    <div style="display:flex;gap:${GAP}px;height:${HEIGHT}px">
      <div style="width:${width}px;height:${HEIGHT}px;background:linear-gradient(160deg,#2B3440,#11161D);display:flex;align-items:flex-start;justify-content:center">
        <img src="${img(meter)}" style="max-width:${width}px;max-height:${HEIGHT}px"></div>
      <div style="width:${width}px;height:${HEIGHT}px;background:radial-gradient(circle at 50% 40%,#26303D,#0B0F14);display:flex;align-items:center;justify-content:space-evenly">
        ${balls.map((b) => `<img src="${img(b)}" width="${BALL}" height="${BALL}">`).join('')}</div>
    </div></body></html>`);
  await page.evaluate(() => Promise.all([...document.images].map((i) => i.decode())));
  const png = await page.screenshot();
  await page.close();
  return png;
}

const wanted = process.argv.slice(2);
const ids = wanted.length ? wanted : ['', ...SKIN_IDS];
const host = await startHost({ args: ['--meter', 'on', '--ball', 'on'], ownHome: true });
const browser = await launchBrowser();
try {
  const probe = await openPage(browser, host.pageUrl('meter.html', 'meter'), { ready: READY });
  await invokeFrom(probe, 'meter_start');
  await invokeFrom(probe, 'meter_set_filters', { bossOnly: false, myMuzhuangOnly: false, hideUnknownPlayers: false, maxPlayerCount: 20 });
  await probe.close();
  for (const id of ids) {
    const width = id ? 400 : 344;
    const png = await compose(browser, width, await shootMeter(browser, host, id, width), await shootBalls(browser, host, id));
    const file = id ? join(root, 'web/skins', id, 'preview.png') : join(root, 'web/assets/preview-classic.png');
    writeFileSync(file, png);
    console.log(`${file}: ${width * 2 + GAP} x ${HEIGHT}`);
  }
} finally {
  await browser.close();
  await host.stop();
}

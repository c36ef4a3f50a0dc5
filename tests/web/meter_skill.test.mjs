// The skill breakdown window against the real back end: a fight fed through the combat store's
// own operations (the test host's "feed_fight" and "feed_buff") drawn live from the meter's
// snapshots, and stored fights handed over through page storage as the battle-record windows
// do it, from another page of the same origin.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invokeAwaiting, invokeFrom, launchBrowser, openPage, pauseClock, startHost } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const WAIT = { timeout: 20_000 };
const REPLAY_KEY = 'meter-skill-replay';
const ALPHA = 7; // the main actor
const BRAVO = 42;
const TARGET = 900;
const MARKUP_NAME = '<img src=x onerror="window.__owned=1">斩';
// The user's skill-name override in the data folder: one built-in code renamed.
const NAME_OVERRIDE = { 11020000: MARKUP_NAME };

const hit = (actor, skill, damage, extra = {}) => ({ actor, skill, damage, ...extra });
const FIGHT = {
  main: { id: ALPHA, name: 'Alpha', job: 5 },
  names: { [BRAVO]: 'Bravo' },
  target: { id: TARGET },
  hits: [
    hit(ALPHA, 11020000, 1000, { specials: ['CRITICAL'] }),
    hit(ALPHA, 11020000, 2400, { specials: ['CRITICAL', 'BACK'] }),
    hit(ALPHA, 11020000, 1600),
    hit(ALPHA, 11020000, 600, { specials: ['PARRY'] }),
    hit(ALPHA, 11030000, 3000, { multiHits: 2, multiDamage: 800 }),
    hit(BRAVO, 29990001, 4000),
  ],
};

// A stored PvE fight as the battle-record windows hand it over: Alpha and Bravo on a dummy.
const RECORD = {
  id: 'pve-1',
  targetId: 5000,
  totalDamage: 9000,
  targetInfo: {
    id: 5000, targetMobCode: 2000100, targetName: '训练木桩', isBoss: false, currentHp: null, maxHp: null,
    targetStartTime: { [ALPHA]: 1000, [BRAVO]: 1010 }, targetLastTime: { [ALPHA]: 1125, [BRAVO]: 1060 },
  },
  combatInfos: {
    actorInfos: { [ALPHA]: { id: ALPHA, actorName: 'Alpha', isSummon: false, actorSkillSpec: { 11030000: [1, 3] } } },
    targetInfos: {}, mainActorId: ALPHA, mainActorName: 'Alpha', mainActorJob: 5, mainActorServerId: 1001,
    mainCombatPower: null, pingMs: null, lastTargetByMainActor: 5000, lastTarget: 5000, timeNow: 1125,
  },
  playerSkillStats: {
    [ALPHA]: { 11030000: { counts: 3, totalDamage: 6000, minDamage: 1500, maxDamage: 2500, specialCounts: { CRITICAL: 1, MISS: 1 } } },
    [BRAVO]: { 29990001: { counts: 2, totalDamage: 3000, minDamage: 1000, maxDamage: 2000, specialCounts: {} } },
  },
  playerStatsTotal: {},
  playerNames: { [ALPHA]: 'Alpha', [BRAVO]: 'Bravo' },
  playerStats: {
    [ALPHA]: { actorId: ALPHA, actorName: 'Alpha', counts: 3, totalDamage: 6000, dps: 48, damageShare: 0.6667, actorClass: 'gladiator', healingTotal: 0, damageTaken: 1200 },
    [BRAVO]: { actorId: BRAVO, actorName: 'Bravo', counts: 2, totalDamage: 3000, dps: 60, damageShare: 0.3333, actorClass: 'ranger', healingTotal: 0, damageTaken: 0 },
  },
  useBuffsByTarget: {
    [ALPHA]: [{ targetId: ALPHA, actorId: BRAVO, skillCode: 111000, coverage: 0.8, active: false, lastStartMs: 1, lastEndMs: 2, coveredMs: 100_000 }],
  },
  pvp: false, pvpJob: null, pvpKillerIsMe: false, pvpDuration: 0, createdAt: 1_700_000_000_000,
};

/** The table as shown: the headings and, per skill row, its cells' texts and its name. */
function tableOf(page) {
  return page.$eval('#tbl', (tbl) => ({
    headings: [...tbl.querySelectorAll('.tr.th > span')].map((c) => c.textContent),
    rows: [...tbl.querySelectorAll('.tr:not(.th)')].map((row) => ({
      code: row.querySelector('.sk-name').title,
      name: row.querySelector('.sk-name').textContent,
      unnamed: row.querySelector('.sk-name').classList.contains('unnamed'),
      cells: [...row.children].slice(2).map((c) => c.textContent),
      width: row.children.length,
    })),
    empty: tbl.querySelector('.tbl-empty')?.textContent ?? null,
  }));
}

const texts = (page, selector) => page.$$eval(selector, (els) => els.map((el) => el.textContent));

describe('the skill breakdown window', () => {
  let host;
  let browser;
  let context; // one browser context: the program's pages share one page storage
  let page; // the skill window
  let other; // another page of the program: where the battle-record windows write
  const feed = (fight) => invokeFrom(page, 'feed_fight', fight);
  // Waits in the page until the window shows this player, after `act` (a command or event).
  const shows = (name) => page.waitForFunction((n) => document.getElementById('who').textContent === n, name, WAIT);
  // As a battle-record window hands a clicked record over: stored, counted, focus cleared.
  const handOver = (record) =>
    other.evaluate(async ([key, value]) => {
      localStorage.setItem(key, value);
      localStorage.setItem(`${key}-seq`, String(Number(localStorage.getItem(`${key}-seq`) ?? 0) + 1));
      const { invoke } = await import('/js/bridge.js');
      await invoke('meter_focus_actor', { actorId: null });
    }, [REPLAY_KEY, JSON.stringify(record)]);
  // Page storage events reach a page in the order they were written: once this one has come,
  // every earlier one has been handled.
  const storageSettled = async () => {
    const heard = page.evaluate(() => new Promise((resolve) => {
      const seen = (e) => {
        if (e.key !== 'qnvx-test-mark') return;
        window.removeEventListener('storage', seen);
        resolve();
      };
      window.addEventListener('storage', seen);
    }));
    await other.evaluate(() => localStorage.setItem('qnvx-test-mark', String(Math.random())));
    await heard;
  };

  before(async () => {
    host = await startHost({
      args: ['--meter', 'on'],
      ownHome: true,
      dataFiles: { 'meter-data/skill_names_zh.json': JSON.stringify(NAME_OVERRIDE) },
    });
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 1420, height: 620 } }); // the window's size
    page = await openPage(context, host.pageUrl('meter-skill.html', 'meter-skill'), {
      ready: READY,
      before: (p) => p.clock.install(),
    });
    other = await context.newPage();
    await other.goto(host.pageUrl('bridge.html'));
  });

  after(async () => {
    await browser?.close();
    assert.equal(await host?.stop(), 0);
  });

  test('shows the empty text until the main actor fights', async () => {
    const { empty, rows } = await tableOf(page);
    assert.equal(rows.length, 0);
    assert.match(empty, /^暂无技能数据战斗中会自动显示/);
    assert.equal(await page.textContent('#who'), '--');
    assert.equal(await page.textContent('#modePill'), '实时');
  });

  test('draws the main actor\'s skills live in 15 columns with their rates and buffs', async () => {
    assert.deepEqual(await invokeFrom(page, 'meter_start'), { ok: null });
    // Buffs first: they change no damage total, so the fight's snapshot carries them.
    await invokeFrom(page, 'feed_buff', { target: ALPHA, actor: BRAVO, skill: 111000, durationMs: 600_000 });
    await invokeFrom(page, 'feed_buff', { target: TARGET, actor: ALPHA, skill: 187300001, durationMs: 600_000 });
    await feed(FIGHT);
    // The tick may draw a snapshot between two of the fed hits: Bravo's, the last, in the
    // ranking means the whole fight is in.
    await page.waitForFunction(() => document.querySelectorAll('#rank .rk-row').length === 2, null, WAIT);

    const table = await tableOf(page);
    assert.deepEqual(table.headings, [
      '技能', '专精', '次数', '暴击', '完美', '强击', '头击', '背击', '格挡', '多段', '多段伤害', '最低', '最高', '平均', '总伤害',
    ]);
    assert.deepEqual(table.rows.map((r) => r.width), [15, 15]);
    assert.deepEqual(table.rows[0], {
      code: '11020000', name: MARKUP_NAME, unnamed: false, width: 15,
      cells: ['4', '50.0%', '0.0%', '0.0%', '0.0%', '25.0%', '25.0%', '0.0%', '--', '600', '2.4k', '1.4k', '5.6k (65.1%)'],
    });
    assert.deepEqual(table.rows[1].cells, ['1', '0.0%', '0.0%', '0.0%', '0.0%', '0.0%', '0.0%', '100.0%', '800', '3.0k', '3.0k', '3.0k', '3.0k (34.9%)']);
    assert.equal(table.rows[1].name, '剑星技能03');
    assert.equal(await page.evaluate(() => window.__owned), undefined, 'the override name stayed text');

    assert.equal(await page.textContent('#who'), 'Alpha');
    assert.equal(await page.textContent('#totalVal'), '8.6k');
    assert.equal(await page.textContent('#hitsText'), '命中 5 次');
    assert.deepEqual(await texts(page, '#rateRow .cell .v'), ['40.0%', '0.0%', '0.0%', '0.0%', '20.0%', '20.0%', '20.0%']);
    assert.equal(await page.$$eval('#rateRow .cell.zero', (c) => c.length), 3, 'zero counts dimmed, not hidden');
    assert.equal(await page.getAttribute('#rateRow .cell', 'title'), '暴击率：2/5次（40.0%）\n与下方技能表同口径（该类型次数 ÷ 命中次数）');
    assert.equal(await page.isVisible('#badgeRow'), false, 'no block, miss or resist: no badges');
    assert.deepEqual(await texts(page, '#rank .rk-name'), ['Alpha', 'Bravo']);

    // The snapshot's buff coverage: Bravo's buff on Alpha and Alpha's debuff on the target.
    await page.click('#bfTeamBox summary');
    const card = await page.$eval('#bfTeamBody .bf-row.on .bf-card', (el) => ({ text: el.textContent, title: el.title }));
    assert.equal(card.text, '剑星增益1100%');
    assert.match(card.title, /^剑星增益1 · 100% · 由 Bravo 施加 · 生效中\n/);
    const output = process.env.QNVX_PAGES_OUTPUT;
    if (!output) throw new Error('QNVX_PAGES_OUTPUT must name the folder for screenshots');
    mkdirSync(output, { recursive: true });
    await page.screenshot({ path: join(output, 'meter-skill.png') });
    await page.click('#bfTgtBox summary');
    // Opening one panel closes the other, on "toggle": an event that comes after the click.
    await page.waitForFunction(() => !document.getElementById('bfTeamBox').open, null, WAIT);
    assert.deepEqual(await texts(page, '#bfTgtBody .bf-by'), ['由 Alpha 施加']);
  });

  test('a skill without hits shows -- for its minimum and its percentages', async () => {
    const { ok: snapshot } = await invokeFrom(page, 'meter_snapshot');
    snapshot.byTargetPlayerSkillStats[TARGET][ALPHA][11040000] = {
      counts: 0, totalDamage: 0, minDamage: 18446744073709551615, maxDamage: 0, specialCounts: {},
    };
    snapshot.totalDamage += 1;
    await invokeFrom(page, 'emit_event', { event: 'meter-snapshot', payload: snapshot });
    await page.waitForFunction(() => document.querySelectorAll('#tbl .tr:not(.th)').length === 3, null, WAIT);
    const { rows } = await tableOf(page);
    assert.deepEqual(rows[2].cells, ['0', '--', '--', '--', '--', '--', '--', '--', '--', '--', '0', '0', '0 (0.0%)']);
  });

  test('a ranking row chooses the player; its own click right after the press does not', async () => {
    await pauseClock(page);
    const bravoRow = `#rank .rk-row[data-actor-id="${BRAVO}"]`;
    await page.dispatchEvent(bravoRow, 'mousedown', { button: 0 });
    await shows('Bravo');
    assert.deepEqual((await tableOf(page)).rows.map((r) => [r.name, r.unnamed]), [['#29990001', true]]);
    // The meter window's focus moves the view back to Alpha while the press is held.
    await invokeAwaiting(page, 'meter_focus_actor', { actorId: ALPHA }, 'meter-focus-actor');
    await shows('Alpha');
    await page.clock.runFor(100);
    await page.dispatchEvent(bravoRow, 'click');
    assert.equal(await page.textContent('#who'), 'Alpha', 'the press\'s own click');
    await page.clock.runFor(500);
    await page.dispatchEvent(bravoRow, 'click');
    await shows('Bravo');
    await page.dispatchEvent(`#rank .rk-row[data-actor-id="${ALPHA}"]`, 'click');
    await shows('Alpha');
  });

  test('replays a handed-over record, ignores live snapshots meanwhile, and leaves on a focus', async () => {
    await handOver(RECORD);
    await page.waitForFunction(() => document.getElementById('modePill').textContent === '历史回看', null, WAIT);
    assert.equal(await page.textContent('#tgtName'), '训练木桩');
    assert.equal(await page.textContent('#who'), 'Alpha');
    assert.equal(await page.textContent('#totalVal'), '6.0k', 'the stored total');
    assert.equal(await page.textContent('#durText'), ' · 时长 02:05');
    assert.deepEqual(await texts(page, '#rank .rk-name'), ['Bravo', 'Alpha'], 'by dps');
    assert.deepEqual(await texts(page, '#sumRow .cell .v'), ['48', '66.7%', '02:05', '3', '0', '1.2k']);
    assert.deepEqual(await page.$$eval('#tbl .c-spec i', (dots) => dots.map((d) => d.className)), ['on', '', 'on', '', '']);
    assert.deepEqual(await texts(page, '#bfTeamBody .bf-avg'), ['均 80.0%']);
    // A miss makes no damage record: it counts beside the hits.
    const badge = await page.$eval('#badgeRow .badge', (el) => ({ text: el.textContent, title: el.title }));
    assert.deepEqual(badge, { text: '未命中 25.0%', title: '未命中 25.0%（1/4次）\n剑星技能03：1次（占该技能33.3%）' });

    // A live hit meanwhile changes nothing here.
    await invokeAwaiting(page, 'feed_fight', { target: { id: TARGET }, hits: [hit(ALPHA, 11020000, 100)] }, 'meter-snapshot');
    assert.equal(await page.textContent('#tgtName'), '训练木桩');

    assert.deepEqual(await invokeFrom(page, 'meter_focus_actor', { actorId: BRAVO }), { ok: null });
    await page.waitForFunction(() => document.getElementById('modePill').textContent === '实时', null, WAIT);
    await shows('Bravo');
    assert.equal(await page.textContent('#tgtName'), '#900');
    assert.equal(await page.evaluate((key) => localStorage.getItem(key), REPLAY_KEY), null, 'the record is removed');
  });

  test('a record that is not JSON or has no id is no hand-over', async () => {
    await other.evaluate((key) => localStorage.setItem(key, '{not json'), REPLAY_KEY);
    await other.evaluate((key) => localStorage.setItem(key, JSON.stringify({ targetId: 1 })), REPLAY_KEY);
    await storageSettled();
    assert.equal(await page.textContent('#modePill'), '实时');
    assert.equal(await page.textContent('#who'), 'Bravo');
    await handOver({ ...RECORD, id: 'pve-2', targetInfo: { ...RECORD.targetInfo, targetName: '第二场' } });
    await page.waitForFunction(() => document.getElementById('tgtName').textContent === '第二场', null, WAIT);
    assert.equal(await page.textContent('#modePill'), '历史回看');
  });

  test('a language switch keeps the replay and redraws it in the new language', async () => {
    await other.evaluate(() => localStorage.setItem('dps-lang', 'en'));
    await page.waitForFunction(() => document.getElementById('winTitle').textContent === 'Skill Breakdown', null, WAIT);
    assert.equal(await page.textContent('#modePill'), 'Replay');
    assert.equal(await page.textContent('#tgtName'), '第二场');
    assert.equal(await page.textContent('.total-label'), 'Total Damage');
    assert.equal((await tableOf(page)).headings.at(-1), 'Total');
    assert.equal(await page.textContent('#hitsText'), '2 hits', 'Bravo, still the chosen player');
    await other.evaluate(() => localStorage.setItem('dps-lang', 'zh-CN'));
    await page.waitForFunction(() => document.getElementById('modePill').textContent === '历史回看', null, WAIT);
  });

  test('a window opened while a record is stored starts in replay', async () => {
    const fresh = await openPage(context, host.pageUrl('meter-skill.html', 'meter-skill'), { ready: READY });
    assert.equal(await fresh.textContent('#modePill'), '历史回看');
    assert.equal(await fresh.textContent('#tgtName'), '第二场');
    await fresh.close();
  });

  test('disposing the page leaves no listener, timer or subscription behind', async () => {
    const fresh = await openPage(context, host.pageUrl('meter-skill.html', 'meter-skill'), { ready: READY });
    const left = await fresh.evaluate(async () => {
      const { pageScope } = await import('/js/meter_skill.js');
      const { liveCounts } = await import('/js/lib/scope.js');
      pageScope.dispose();
      return liveCounts();
    });
    assert.deepEqual(left, { listeners: 0, timers: 0, subscriptions: 0 });
    await fresh.close();
  });

  test('a PvP record shows the opponent\'s class on the target card; an old record has no buffs', async () => {
    const { useBuffsByTarget, ...old } = RECORD;
    await handOver({ ...old, id: 'pvp-1', pvp: true, pvpJob: 'assassin', targetInfo: { ...RECORD.targetInfo, targetName: null, targetMobCode: null } });
    await page.waitForFunction(() => document.getElementById('tgtLabel').textContent === '杀星', null, WAIT);
    assert.equal(await page.textContent('#tgtName'), '#5000');
    assert.equal(await page.textContent('#bfTeamBody'), '本场是旧版本记录，未保存 Buff 数据');
  });
});

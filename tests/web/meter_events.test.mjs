// The live meter's event reminder strip against the real back end: the timetable is the test
// host's fixture (the timetable itself is not built), the clock offset is what the meter store
// learned from a buff record's server expiry, the lines go to the back end's debug log, and the
// page's clock is fixed.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { invokeFrom, openPage, ownMeterHost } from './harness.mjs';

const READY = () => document.body.dataset.ready === 'true';
const WAIT = { timeout: 20_000 };
const AT_12_55_UTC = Date.UTC(2025, 5, 2, 12, 55, 0);
const PNG_1PX = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

const daily = (name, time, more = {}) => ({ name, icon: '⚔', server: 'all', enabled: true, schedule: { type: 'daily', times: [time] }, ...more });

// Server "s1" 8 hours east of UTC (the document's own zone and data set are overridden by it).
function timetable(events, worldBosses = []) {
  return {
    meta: {
      serverId: 's1',
      servers: [{ id: 's1', dataset: 'cn', offsetHours: 8, leadSec: 0 }],
      gameServer: 'tw',
      serverOffsetHours: 0,
      leadSec: 0,
    },
    remind: { minutesBefore: 10, showOnMeter: true },
    events,
    worldBosses,
  };
}

describe('the event reminder strip', () => {
  const own = ownMeterHost();
  let fixture;

  const openMeter = (revision, document) =>
    invokeFrom(fixture, 'set_timetable', { revision, document }).then(() =>
      openPage(own.browser, own.host.pageUrl('meter.html', 'meter'), {
        ready: READY,
        before: async (p) => {
          await p.clock.setFixedTime(AT_12_55_UTC);
          // What the content-security policy blocked, seen from the start.
          await p.addInitScript(() => {
            window.__blocked = [];
            document.addEventListener('securitypolicyviolation', (e) => window.__blocked.push(e.blockedURI));
          });
        },
      }));
  const logged = (text) => {
    const start = Date.now();
    return new Promise((resolve, reject) => {
      const look = () => {
        const line = own.host.debugLog().split('\n').find((l) => l.includes(text));
        if (line) resolve(line);
        else if (Date.now() - start > WAIT.timeout) reject(new Error(`not logged: ${text}`));
        else setTimeout(look, 100);
      };
      look();
    });
  };

  before(async () => {
    fixture = await openPage(own.browser, own.host.pageUrl('bridge.html'));
    // A buff record whose server expiry says the server clock runs 150 s ahead.
    await invokeFrom(fixture, 'feed_fight', { main: { id: 7, name: 'Alpha', job: 5 }, target: { id: 900 }, hits: [{ actor: 7, damage: 1 }] });
    await invokeFrom(fixture, 'feed_buff', { target: 7, actor: 7, skill: 11250001, durationMs: 30_000, serverAheadMs: 150_000 });
  });

  test('a daily 21:00 event on a server at +8 h shows 5 minutes ahead at 12:55 UTC; a dirty clock offset counts as 0', async () => {
    const page = await openMeter('r1', timetable([
      daily('要塞战', '21:00'),
      daily('静音活动', '20:58', { muted: true }),
      daily('停用活动', '20:59', { enabled: false }),
      daily('别服活动', '20:57', { server: 'tw' }),
      { ...daily('动态活动', '20:58'), schedule: { type: 'dynamic' } },
    ]));
    await page.waitForFunction(() => document.getElementById('evAlert').classList.contains('show'), null, WAIT);
    const dirty = await logged('[EVT-OFFSET] 脏数据');
    const offset = Number(/脏数据 (-?\d+)ms（\|off\|>120000），按 0 处理/.exec(dirty)?.[1]);
    assert.ok(offset > 149_000 && offset <= 150_000, dirty);
    assert.match(await logged('[EVT-OFFSET] off='), /\[EVT-OFFSET\] off=0 server=s1$/);
    await page.waitForTimeout(1_200); // a tick after the offset came
    const strip = await page.evaluate(() => ({
      text: document.getElementById('evTxt').textContent,
      name: document.querySelector('#evTxt b').textContent,
      countdown: document.getElementById('evCd').textContent,
      classes: [...document.getElementById('evAlert').classList].sort(),
      icon: document.getElementById('evIco').textContent,
    }));
    assert.deepEqual(strip, { text: '要塞战 5 分钟后开始', name: '要塞战', countdown: '00:05:00', classes: ['ev-alert', 'show'], icon: '⚔' });
    assert.match(await logged('[EVT] 提醒条 显示'), /提醒条 显示：要塞战 等 1 项，5 分钟后开始$/);
    assert.match(await logged('[EVT] 活动提醒条已启动'), /server=cn 提前=10分$/);
    await page.close();
  });

  test('icons load from the page tree and data: images only', async () => {
    const page = await openMeter('r2', timetable([
      daily('本地图标', '21:00', { icon: 'img/tray-icon.png', priority: 90 }),
      daily('内嵌图标', '21:01', { icon: PNG_1PX }),
      daily('外部图标', '21:02', { icon: 'http://127.0.0.1:9/boss.png' }),
    ], [daily('<img src=x>', '21:03', { icon: '' })]));
    await page.waitForFunction(() => document.querySelectorAll('#evPop .ai').length === 4, null, WAIT);
    await page.waitForFunction(() => [...document.querySelectorAll('#evPop img')].every((img) => img.complete), null, WAIT);
    const rows = await page.$$eval('#evPop .ai', (list) =>
      list.map((row) => {
        const img = row.querySelector('img');
        return [row.querySelector('.ai-name').textContent, img ? img.naturalWidth > 0 : row.querySelector('.ai-ico').textContent];
      }));
    assert.deepEqual(rows, [
      ['本地图标', true],
      ['内嵌图标', true],
      ['外部图标', false],
      ['<img src=x> · BOSS', '❓'],
    ]);
    assert.equal(await page.textContent('#evPop .ph'), '即将开始 · 共 4 项');
    assert.deepEqual(await page.evaluate(() => window.__blocked), ['http://127.0.0.1:9/boss.png']);
    const classes = await page.$eval('#evAlert', (el) => [...el.classList]);
    assert.ok(classes.includes('multi'), classes.join(' '));
    assert.equal(await page.textContent('#evMore'), '▾4');
    await page.hover('#evAlert');
    assert.ok(await page.$eval('#evAlert', (el) => el.classList.contains('expanded')));
    await page.close();
  });
});

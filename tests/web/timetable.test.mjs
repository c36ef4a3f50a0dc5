// The timetable's server-time arithmetic, which needs no page: next occurrences of each kind of
// schedule, the order of what is coming, the lead and the countdown text.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

// A page module outside any node package: loaded from its text.
const { comingItems, countdownText, currentServer, iconIsImage, leadSeconds, nextOccurrence } = await import(
  `data:text/javascript,${encodeURIComponent(readFileSync(new URL('../../web/js/lib/timetable.js', import.meta.url), 'utf8'))}`
);

const at = (hh, mm, ss = 0) => Date.UTC(2025, 5, 2, hh, mm, ss); // Monday 2 June 2025, UTC
const CLOCK = { dataset: 'cn', offsetMin: 480, clockOffset: 0 }; // a server 8 hours east of UTC
const item = (schedule, more = {}) => ({ name: 'e', server: 'all', enabled: true, schedule, ...more });

test('next occurrences of each kind of schedule, on the server clock', () => {
  const cases = [
    // [what, schedule, local now, next (UTC)]
    ['daily later today', { type: 'daily', times: ['21:00'] }, at(12, 55), at(13, 0)],
    ['daily passed: tomorrow', { type: 'daily', times: ['21:00'] }, at(13, 0, 1), at(13, 0) + 86_400_000],
    ['daily: the earliest time', { type: 'daily', times: ['23:00', '20:00', 'bad'] }, at(11, 0), at(12, 0)],
    ['hourly ahead this hour', { type: 'hourly', minute: 30 }, at(12, 10), at(12, 30)],
    ['hourly just passed: next hour', { type: 'hourly', minute: 30 }, at(12, 30), at(13, 30)],
    ['weekly: next Wednesday', { type: 'weekly', days: [3], times: ['20:00'] }, at(13, 0), Date.UTC(2025, 5, 4, 12, 0)],
    ['weekly: today (Monday) still ahead', { type: 'weekly', days: [1], times: ['21:00'] }, at(12, 0), at(13, 0)],
    ['interval stepping from the anchor', { type: 'interval', everyHours: 3, anchor: '01:00' }, at(12, 55), at(14, 0)],
    ['interval anchor later today is the anchor itself', { type: 'interval', everyHours: 2, anchor: '22:00' }, at(12, 55), at(14, 0)],
    ['interval defaults: every 3 h from 01:00', { type: 'interval', everyHours: 0 }, at(0, 0), at(2, 0)],
    ['another kind is never due', { type: 'dynamic' }, at(12, 0), null],
  ];
  for (const [what, schedule, now, next] of cases) assert.equal(nextOccurrence(item(schedule), now, CLOCK), next, what);
});

test('muted, disabled, enabled-less and other data sets have no occurrence', () => {
  const daily = { type: 'daily', times: ['21:00'] };
  for (const more of [{ muted: true }, { enabled: false }, { enabled: undefined }, { server: 'tw' }, { server: undefined }])
    assert.equal(nextOccurrence(item(daily, more), at(12, 55), CLOCK), null, JSON.stringify(more));
  assert.equal(nextOccurrence(item(daily, { server: 'cn', muted: false }), at(12, 55), CLOCK), at(13, 0));
});

test('the coming list: priority first, then the earliest; the lead moves due times but not table times', () => {
  const doc = {
    events: [item({ type: 'daily', times: ['21:00'] }, { name: 'low', priority: 10 })],
    worldBosses: [item({ type: 'daily', times: ['21:05'] }, { name: 'boss' })],
  };
  const coming = comingItems(doc, at(12, 55), { ...CLOCK, clockOffset: 2_000 }, 30_000);
  assert.deepEqual(coming.map((e) => [e.name, e.kind, e.table, e.due, e.remaining]), [
    ['boss', 'boss', at(13, 5), at(13, 5) - 32_000, at(13, 5) - 32_000 - at(12, 55)],
    ['low', 'event', at(13, 0), at(13, 0) - 32_000, at(13, 0) - 32_000 - at(12, 55)],
  ]);
});

test('the current server, the lead and the texts', () => {
  const { meta, server } = currentServer({ serverId: 'b', gameServer: 'x', servers: [{ id: 'a', dataset: 'x', offsetHours: 9 }, { id: 'b', dataset: 'y', offsetHours: 1, leadSec: 30 }] });
  assert.deepEqual([meta.gameServer, meta.serverOffsetHours, server.id], ['y', 1, 'b']);
  assert.equal(currentServer({ gameServer: 'x', servers: [{ id: 'a', dataset: 'x', offsetHours: 9 }] }).server.id, 'a');
  assert.equal(leadSeconds({ leadSec: 20 }, server), 30);
  assert.equal(leadSeconds({ leadSec: 20 }, { leadSec: 0 }), 20);
  for (const bad of [121, -5, 'x', NaN]) assert.equal(leadSeconds({ leadSec: bad }, null), 0, String(bad));
  assert.equal(countdownText(300_000), '00:05:00');
  assert.equal(countdownText(90_061_999), '25:01:01');
  assert.deepEqual(['a.PNG', 'x/y', 'icon.svg', '🐉', 'png'].map(iconIsImage), [true, true, true, false, false]);
});

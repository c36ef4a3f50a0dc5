// board.js - the rules of the PvP board without the page: the scoreboard's order, the kill
// feed and the names it shows.

export const FEED_KEPT = 20;
const UNKNOWN_KILLER = '?';

/** A counter of a scoreboard line; 0 when missing. */
export const counter = (line, key) => (Number.isFinite(line?.[key]) ? line[key] : 0);

/**
 * The scoreboard rows ([name, {kills, assists, deaths, damage}] each) in the order: "damage"
 * by damage then kills, "kill" by kills then damage, both highest first; missing counters
 * count as 0.
 */
export function sortedRows(rows, order) {
  const [first, second] = order === 'kill' ? ['kills', 'damage'] : ['damage', 'kills'];
  return [...rows].sort(([, a], [, b]) => counter(b, first) - counter(a, first) || counter(b, second) - counter(a, second));
}

export const totalKills = (rows) => rows.reduce((sum, [, line]) => sum + counter(line, 'kills'), 0);

/** The killer a death event names: "?" when it names none, or only "unknown". */
export function killerName(killer) {
  return typeof killer === 'string' && killer !== '' && killer !== 'unknown' ? killer : UNKNOWN_KILLER;
}

/** The feed with `entry` on top, at most FEED_KEPT entries. */
export function pushFeed(feed, entry) {
  return [entry, ...feed].slice(0, FEED_KEPT);
}

/** The page's local time of day as HH:MM:SS. */
export function clockText(ms) {
  const d = new Date(ms);
  const two = (v) => String(v).padStart(2, '0');
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

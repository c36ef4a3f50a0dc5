// entries.js - the buff monitor's rules without the page: which stored buff states are
// shown, their names and times, the compact window's size and the next tick.

export const STATIC_SHORT_CODES = new Set(['1816', '1819']); // always-on: lit, never counted
const KEEP_ENDED_MS = 30_000;

export const entryKey = (e) => `${e.targetId}:${e.actorId}:${e.skillCode}`;
export const shortCode = (code) => String(code).slice(0, 4);

/** "--" up to 0, "∞" for infinity, "1:05" from a minute, else "4.2s". */
export function fmtMs(ms) {
  if (!(ms > 0)) return '--';
  if (ms === Infinity) return '∞';
  if (ms >= 60_000) {
    const s = Math.floor(ms / 1000);
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
  }
  return `${(ms / 1000).toFixed(1)}s`;
}

/** The list's name of a code; null for the number-sign placeholder. */
export function listName(code, names) {
  const text = String(code);
  if (names[text]) return names[text];
  if (text.length >= 9) {
    const base = String(Math.floor(Number(code) / 10_000) * 10_000);
    if (names[base]) return names[base];
    if (text.length === 9 && names[text.slice(0, 8)]) return names[text.slice(0, 8)];
  }
  return null;
}

/** The strip title's name of a layout code, or null. */
export function slotName(code, names) {
  const text = String(code);
  const key = text.length === 4 ? `${text}0000` : text.slice(0, 8);
  return names[key] ?? names[text] ?? null;
}

/**
 * Drops what is over from `entries` (a Map of key -> BuffEvent): a permanent buff the back
 * end ended, a timed one 30 s after its end. Answers the shown items, own buffs and target
 * debuffs, each with the most time left first.
 */
export function shownItems(entries, now, mainId, targetId, activeOnly) {
  const own = [];
  const debuffs = [];
  for (const [key, e] of entries) {
    if (e.permanent ? !e.active : e.lastEndMs + KEEP_ENDED_MS < now) {
      entries.delete(key);
      continue;
    }
    const mine = mainId !== null && e.targetId === mainId;
    if (!mine && (targetId === null || e.targetId !== targetId)) continue;
    const remain = e.permanent ? Infinity : e.lastEndMs - now;
    const item = {
      key,
      code: e.skillCode,
      permanent: e.permanent,
      remain,
      total: e.permanent ? Infinity : e.lastEndMs - e.lastStartMs,
      stack: e.stack > 0 ? e.stack : 1,
      active: e.permanent || remain > 0,
      kind: mine ? 'self' : 'boss',
    };
    (mine ? own : debuffs).push(item);
  }
  const byRemain = (a, b) => b.remain - a.remain;
  own.sort(byRemain);
  debuffs.sort(byRemain);
  const keep = (items) => (activeOnly ? items.filter((i) => i.active) : items);
  return { own: keep(own), debuffs: keep(debuffs), activeOwn: own.filter((i) => i.active).length };
}

/** The compact window of `n` slots: as wide as one row up to 420, as high as its rows. */
export function compactSize(n, size, gap) {
  const pad = 12;
  const width = Math.min(420, Math.round(n * size + (n - 1) * gap + pad));
  const perRow = Math.max(1, Math.floor((width - pad) / (size + gap)));
  const rows = Math.max(1, Math.ceil(n / perRow));
  return { w: width, h: Math.round(rows * size + (rows - 1) * gap + pad) };
}

/** Milliseconds to the next end or whole-second boundary of a running timed buff, 80 to 1,000. */
export function nextTickDelay(entries, now) {
  let next = Infinity;
  for (const e of entries.values()) {
    if (e.permanent || e.lastEndMs <= now) continue;
    const remain = e.lastEndMs - now;
    next = Math.min(next, e.lastEndMs, e.lastEndMs - (Math.ceil(remain / 1000) - 1) * 1000);
  }
  if (next === Infinity) return 1000;
  return Math.min(1000, Math.max(80, next - now));
}

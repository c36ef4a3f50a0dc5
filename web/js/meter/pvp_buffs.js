// pvp_buffs.js - the rules of the PvP view without the page: the three code sets that
// classify an opponent's buffs (defaults from the PvP buff table, replaced by the user's
// stored sets), the one state an opponent shows, and the hit-point text.

const DEFAULT_THRESHOLD = 3;
const PERMANENT_ABOVE_MS = 1e15;
// A permanent buff's seconds wherever a largest or smallest time is taken.
const PERMANENT_SECONDS = 999;
const CODE_LENGTH = 8;

const codesOf = (items) => new Set(items.flatMap((item) => (Array.isArray(item.c) ? item.c.map(String) : [])));

/** The default sets of the PvP buff table ({v, groups: [{items}]}); empty sets without one. */
export function defaultBuffSets(table) {
  const items = (Array.isArray(table?.groups) ? table.groups : []).flatMap((g) => (Array.isArray(g.items) ? g.items : []));
  return {
    burst: codesOf(items.filter((item) => item.b && !item.p)),
    imm: codesOf(items.filter((item) => item.m)),
    inv: codesOf(items.filter((item) => item.v)),
    threshold: DEFAULT_THRESHOLD,
  };
}

/**
 * The sets after reading the stored text of pvp-meter-settings: none restores `defaults`;
 * text that is no JSON, or not of version 1, keeps `current`; otherwise each list given
 * replaces that default set, and a numeric threshold is rounded into 1..6.
 */
export function userBuffSets(text, current, defaults) {
  if (text === null || text === undefined) return defaults;
  let stored;
  try {
    stored = JSON.parse(text);
  } catch {
    return current;
  }
  if (stored === null || typeof stored !== 'object' || stored.v !== 1) return current;
  const list = (key) => (Array.isArray(stored[key]) ? new Set(stored[key].map(String)) : defaults[key]);
  const threshold = typeof stored.threshold === 'number' && Number.isFinite(stored.threshold)
    ? Math.min(6, Math.max(1, Math.round(stored.threshold)))
    : DEFAULT_THRESHOLD;
  return { burst: list('burst'), imm: list('imm'), inv: list('inv'), threshold };
}

// Whole seconds left; -1 for a permanent buff.
function secondsLeft(remainMs) {
  if (remainMs > PERMANENT_ABOVE_MS) return -1;
  return Math.max(0, Math.round((Number(remainMs) || 0) / 1000));
}

// The largest seconds of the buffs in `set`, a permanent one counting as 999; null when none.
function longest(timers, set) {
  const hits = timers.filter((t) => set.has(t.code));
  if (!hits.length) return null;
  return Math.max(...hits.map((t) => (t.seconds < 0 ? PERMANENT_SECONDS : t.seconds)));
}

/**
 * The one state an opponent's buffs ({code, remainMs} each) give under `sets`:
 * {state: 'inv' | 'imm' | 'burst', seconds}, or {state: null} when none applies.
 */
export function classifyBuffs(buffs, sets) {
  const timers = (Array.isArray(buffs) ? buffs : []).map((b) => ({
    code: String(b?.code ?? '').slice(0, CODE_LENGTH),
    seconds: secondsLeft(b?.remainMs),
  }));
  const inv = longest(timers, sets.inv);
  if (inv !== null) return { state: 'inv', seconds: inv };
  const imm = longest(timers, sets.imm);
  if (imm !== null) return { state: 'imm', seconds: imm };
  const burst = timers.filter((t) => sets.burst.has(t.code));
  if (burst.length && burst.length >= sets.threshold) {
    // The first buff's time, then the soonest to end; a permanent one only stands in while
    // nothing else is known.
    const seconds = burst.slice(1).reduce(
      (kept, t) => (kept < 0 ? t.seconds : Math.min(kept, t.seconds < 0 ? PERMANENT_SECONDS : t.seconds)),
      burst[0].seconds,
    );
    return { state: 'burst', seconds };
  }
  return { state: null, seconds: -1 };
}

/** The opponent's hit points: "亿" and "万" forms (the carry made on the rounded text). */
export function pvFmtHp(n) {
  const yi = () => (n / 1e8).toFixed(2) + '亿';
  if (n >= 1e8) return yi();
  if (n >= 1e4) return Number((n / 1e4).toFixed(1)) >= 10000 ? yi() : (n / 1e4).toFixed(1) + '万';
  return String(n);
}

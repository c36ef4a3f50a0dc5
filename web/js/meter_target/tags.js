// tags.js - the rules of the target window without the page: the three status tags that the
// followed player's buffs light under the code sets, and what a lit tag shows.

const PERMANENT_ABOVE_MS = 1e15;
const CODE_LENGTH = 8;
const MOST_SECONDS = 999;
export const TAG_ORDER = ['inv', 'imm', 'burst'];

/** The built-in sets of `codes` ({burst, imm, inv}: lists of code text), threshold 3. */
export function builtInSets(codes) {
  return { burst: new Set(codes.burst), imm: new Set(codes.imm), inv: new Set(codes.inv), threshold: 3 };
}

/**
 * The tags of `buffs` ({code, remainMs} each) at `now` (ms): {inv, imm, burst}, each null
 * (grey) or {end}, an end of Infinity for a permanent buff. inv and imm end with their
 * latest buff; burst lights from `threshold` buffs and ends with the earliest of them.
 */
export function tagStates(buffs, sets, now) {
  const timers = (Array.isArray(buffs) ? buffs : []).map((b) => ({
    code: String(b?.code ?? '').slice(0, CODE_LENGTH),
    end: Number(b?.remainMs) > PERMANENT_ABOVE_MS ? Infinity : now + (Number(b?.remainMs) || 0),
  }));
  const endsIn = (set) => timers.filter((t) => set.has(t.code)).map((t) => t.end);
  const inv = endsIn(sets.inv);
  const imm = endsIn(sets.imm);
  const burst = endsIn(sets.burst);
  return {
    inv: inv.length ? { end: Math.max(...inv) } : null,
    imm: imm.length ? { end: Math.max(...imm) } : null,
    burst: burst.length && burst.length >= sets.threshold ? { end: Math.min(...burst) } : null,
  };
}

/** The tags with those whose end has passed turned grey. */
export function unexpired(tags, now) {
  return Object.fromEntries(TAG_ORDER.map((k) => [k, tags[k] && tags[k].end > now ? tags[k] : null]));
}

/** The seconds a lit tag shows: rounded, from 1 to 999; null for none (or permanent). */
export function shownSeconds(tag, now) {
  if (!tag || tag.end === Infinity) return null;
  const seconds = Math.round((tag.end - now) / 1000);
  return seconds >= 1 && seconds <= MOST_SECONDS ? seconds : null;
}

/** What the row shows of one tag: "grey", "permanent" or the seconds; redrawn on a change. */
export function tagSignature(tag, now) {
  if (!tag) return 'grey';
  if (tag.end === Infinity) return 'permanent';
  return String(Math.ceil((tag.end - now) / 1000));
}

const flag = (v) => v === true;

/** The members of meter-overlay-settings this page reads, each over its default. */
export function readTargetSettings(raw) {
  const s = raw !== null && typeof raw === 'object' && !Array.isArray(raw) ? raw : {};
  const size = s.targetStatusSize;
  return {
    size: Number.isInteger(size) && size >= 10 && size <= 40 ? size : 18,
    locked: flag(s.targetStatusLocked),
    clickThrough: flag(s.targetStatusClickThrough),
    hideIdle: flag(s.targetStatusHideIdle),
  };
}

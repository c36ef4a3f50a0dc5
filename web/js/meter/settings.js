// settings.js - the live meter's overlay settings, read from page storage with every
// member checked, and the class key of the main actor's job byte.

const JOB_CLASSES = [
  [5, 8, 'gladiator'], [9, 12, 'templar'], [13, 16, 'ranger'], [17, 20, 'assassin'],
  [21, 24, 'elementalist'], [25, 28, 'sorcerer'], [29, 32, 'cleric'], [33, 36, 'chanter'],
  [45, 48, 'fighter'],
];

/** The class key of a job byte; null for any other value. */
export function classKeyForJob(job) {
  const hit = JOB_CLASSES.find(([low, high]) => job >= low && job <= high);
  return hit ? hit[2] : null;
}

const clamp = (v, low, high) => Math.min(high, Math.max(low, v));
const flag = (v, fallback) => (typeof v === 'boolean' ? v : fallback);
const number = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

/** The members of meter-overlay-settings this page applies; a missing or mistyped one takes
 * its default. */
export function readSettings(raw) {
  const s = raw !== null && typeof raw === 'object' && !Array.isArray(raw) ? raw : {};
  return {
    showPlayerName: flag(s.showPlayerName, true),
    showDamage: flag(s.showDamage, true),
    showDps: flag(s.showDps, true),
    showBoss: flag(s.showBoss, true),
    locked: flag(s.locked, false),
    clickThrough: flag(s.clickThrough, false),
    uiScale: clamp(number(s.uiScale, 100), 70, 150),
    bgOpacity: clamp(number(s.bgOpacity, 88), 30, 100),
    myColor: typeof s.myColor === 'string' ? s.myColor : null,
    myColorAlpha: number(s.myColorAlpha, 100),
    mateColor: typeof s.mateColor === 'string' ? s.mateColor : null,
    mateColorAlpha: number(s.mateColorAlpha, 100),
    fontFamily: typeof s.fontFamily === 'string' ? s.fontFamily : null,
    maskPlayerName: flag(s.maskPlayerName, false),
    maxPlayers: clamp(Math.round(number(s.maxPlayers, 10)), 5, 20),
    pctMode: s.pctMode === 'share' ? 'share' : 'contribution',
    alwaysOnTop: flag(s.alwaysOnTop, true),
    autoFit: flag(s.autoFit, true),
    autoHide: flag(s.autoHide, false),
    dmgFormat: s.dmgFormat === 'km' ? 'km' : 'default',
  };
}

/** "rgba(r,g,b,a)" of a six-digit hex colour (with or without "#"); null when it is none. */
export function rgbaOf(hex, alpha) {
  const m = /^#?([0-9a-fA-F]{6})$/.exec(hex ?? '');
  if (!m) return null;
  const v = parseInt(m[1], 16);
  return `rgba(${v >> 16},${(v >> 8) & 255},${v & 255},${alpha.toFixed(2)})`;
}

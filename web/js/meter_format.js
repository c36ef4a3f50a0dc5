// meter_format.js - the number, time and latency texts of the live meter, and its settings
// read from page storage with every member checked.

/** Whole number, or one of the short forms: "k"/"万"/"亿" by default, "K"/"M"/"B" with "km". */
export function fmtNum(n, style) {
  if (n === null || n === undefined || !Number.isFinite(n)) return '--';
  // Each carry test is made on the rounded text, so 999,950 becomes 100.0万, not 1000.0k.
  const form = (value, digits, unit) => (value).toFixed(digits) + unit;
  if (style === 'km') {
    const billions = () => form(n / 1e9, 2, 'B');
    const millions = () => (Number((n / 1e6).toFixed(2)) >= 1000 ? billions() : form(n / 1e6, 2, 'M'));
    if (n >= 1e9) return billions();
    if (n >= 1e6) return millions();
    if (n >= 1e3) return Number((n / 1e3).toFixed(1)) >= 1000 ? millions() : form(n / 1e3, 1, 'K');
    return String(Math.round(n));
  }
  const yi = () => form(n / 1e8, 2, '亿');
  const wan = () => (Number((n / 1e4).toFixed(1)) >= 10000 ? yi() : form(n / 1e4, 1, '万'));
  if (n >= 1e8) return yi();
  if (n >= 1e4) return wan();
  if (n >= 1e3) return Number((n / 1e3).toFixed(1)) >= 1000 ? wan() : form(n / 1e3, 1, 'k');
  return String(Math.round(n));
}

/** Damage per second: "--" when missing, 0 or negative. */
export function fmtDps(n, style) {
  if (!Number.isFinite(n) || n <= 0) return '--';
  return fmtNum(n, style) + '/s';
}

/** Combat power: "--" for 0 or missing, the number below 1000, else thousands and "k". */
export function fmtPower(cp) {
  if (!Number.isFinite(cp) || cp === 0) return '--';
  if (cp < 1000) return String(cp);
  return Math.round(cp / 1000) + 'k';
}

/** A fraction as a percentage with one decimal; 99.95 % and above is "100%". */
export function fmtPct(fraction) {
  if (!Number.isFinite(fraction)) return '--';
  const pct = fraction * 100;
  return pct >= 99.95 ? '100%' : pct.toFixed(1) + '%';
}

/** {text, cls}: the latency text and its colour class (none for "--"). */
export function fmtPing(ms) {
  if (!Number.isFinite(ms) || ms <= 0) return { text: '--', cls: null };
  const cls = ms <= 80 ? 'ping-ok' : ms <= 150 ? 'ping-mid' : 'ping-bad';
  return { text: Math.round(ms) + 'ms', cls };
}

/** Minutes and seconds, each with at least two digits; "--:--" for a missing or 0 duration. */
export function fmtTime(seconds) {
  if (!Number.isFinite(seconds) || seconds <= 0) return '--:--';
  const whole = Math.floor(seconds);
  const two = (v) => String(v).padStart(2, '0');
  return two(Math.floor(whole / 60)) + ':' + two(whole % 60);
}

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

// format.js - the number, time and latency texts the pages share.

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

/**
 * The skill window's short form: the unit by the value alone, without fmtNum's carry, so
 * 99,999,999 is "10000.0万" (the window's total column is sized for that text).
 */
export function fmtNumUncarried(n) {
  if (n === null || n === undefined || !Number.isFinite(n)) return '--';
  if (n >= 1e8) return (n / 1e8).toFixed(2) + '亿';
  if (n >= 1e4) return (n / 1e4).toFixed(1) + '万';
  if (n >= 1e3) return (n / 1e3).toFixed(1) + 'k';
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

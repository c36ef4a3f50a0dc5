// timetable.js - the timetable's server-time arithmetic, shared by the pages that show it:
// the current server, its warning lead, the next occurrence of an item and the list of those
// coming up. Table times are on the server's clock; the clock offset (server clock minus
// local clock) moves "now", never a table time.

const MINUTE_MS = 60_000;
const HOUR_MS = 3_600_000;
const LONGEST_LEAD_SEC = 120;
const DEFAULT_PRIORITY = 50;
const DEFAULT_EVERY_HOURS = 3;
const DEFAULT_ANCHOR = '01:00';
const WEEK_DATES = 8;

/** The document's meta with the current server applied: {meta, server (entry or null)}. */
export function currentServer(meta) {
  const m = meta !== null && typeof meta === 'object' ? { ...meta } : {};
  const servers = Array.isArray(m.servers) ? m.servers : [];
  const server = servers.find((s) => s?.id === m.serverId) ?? servers.find((s) => s?.dataset === m.gameServer) ?? null;
  if (server) {
    m.gameServer = server.dataset;
    m.serverOffsetHours = server.offsetHours;
  }
  return { meta: m, server };
}

/** The warning lead in seconds: the server's when positive, else the document's; 0 unless in (0, 120]. */
export function leadSeconds(meta, server) {
  const own = server?.leadSec;
  const lead = typeof own === 'number' && own > 0 ? own : meta?.leadSec;
  return typeof lead === 'number' && Number.isFinite(lead) && lead > 0 && lead <= LONGEST_LEAD_SEC ? lead : 0;
}

/** The server's time zone in minutes east of UTC (8 hours when not given). */
export function offsetMinutes(meta) {
  const hours = Number.isFinite(meta?.serverOffsetHours) ? meta.serverOffsetHours : 8;
  return hours * 60;
}

function hourMinute(text) {
  const m = /^(\d{1,2}):(\d{2})$/.exec(String(text ?? '').trim());
  if (!m) return null;
  const [h, min] = [Number(m[1]), Number(m[2])];
  return h < 24 && min < 60 ? { h, min } : null;
}

/**
 * The next occurrence (local ms) of `item` after local time `ref`, or null: for items of
 * another data set, not enabled, muted, or of a schedule this arithmetic does not know.
 * `clock` is {dataset, offsetMin, clockOffset}.
 */
export function nextOccurrence(item, ref, clock) {
  if (!item || (item.server !== 'all' && item.server !== clock.dataset)) return null;
  if (item.enabled !== true || item.muted === true) return null;
  const now = ref + clock.offsetMin * MINUTE_MS + clock.clockOffset;
  const server = new Date(now);
  const [y, mo, d] = [server.getUTCFullYear(), server.getUTCMonth(), server.getUTCDate()];
  const nowPrime = ref + clock.clockOffset;
  const at = (days, h, min) => Date.UTC(y, mo, d + days, h, min) - clock.offsetMin * MINUTE_MS;
  const times = () => (Array.isArray(item.schedule?.times) ? item.schedule.times : []).map(hourMinute).filter(Boolean);
  const earliest = (list) => (list.length ? Math.min(...list) : null);
  const schedule = item.schedule ?? {};
  switch (schedule.type) {
    case 'hourly': {
      const minute = Number.isInteger(schedule.minute) ? schedule.minute : 0;
      const t = at(0, server.getUTCHours(), minute);
      return t <= nowPrime ? t + HOUR_MS : t;
    }
    case 'daily':
      return earliest(times().map(({ h, min }) => {
        const t = at(0, h, min);
        return t < nowPrime ? at(1, h, min) : t;
      }));
    case 'weekly': {
      const days = Array.isArray(schedule.days) ? schedule.days : [];
      return earliest(times().flatMap(({ h, min }) => {
        for (let k = 0; k < WEEK_DATES; k++) {
          const t = at(k, h, min);
          if (days.includes(new Date(Date.UTC(y, mo, d + k)).getUTCDay()) && t >= nowPrime) return [t];
        }
        return [];
      }));
    }
    case 'interval': {
      const every = (schedule.everyHours > 0 ? schedule.everyHours : DEFAULT_EVERY_HOURS) * HOUR_MS;
      const anchor = hourMinute(schedule.anchor ?? DEFAULT_ANCHOR) ?? hourMinute(DEFAULT_ANCHOR);
      let t = at(0, anchor.h, anchor.min);
      if (t < nowPrime) t += Math.ceil((nowPrime - t) / every) * every;
      return t;
    }
    default:
      return null;
  }
}

/**
 * The coming occurrences of the document's events (kind "event") and world bosses (kind
 * "boss") at local time `now`: {name, icon, kind, priority, table, due, remaining}, highest
 * priority first, then the earliest due. due = table - clockOffset - lead.
 */
export function comingItems(doc, now, clock, leadMs) {
  const items = [
    ...(Array.isArray(doc?.events) ? doc.events : []).map((item) => [item, 'event']),
    ...(Array.isArray(doc?.worldBosses) ? doc.worldBosses : []).map((item) => [item, 'boss']),
  ];
  const coming = [];
  for (const [item, kind] of items) {
    const table = nextOccurrence(item, now, clock);
    if (table === null) continue;
    const due = table - clock.clockOffset - leadMs;
    const priority = Number.isFinite(item.priority) ? item.priority : DEFAULT_PRIORITY;
    coming.push({ name: String(item.name ?? ''), icon: String(item.icon ?? ''), kind, priority, table, due, remaining: due - now });
  }
  return coming.sort((a, b) => b.priority - a.priority || a.due - b.due);
}

/** Hours, minutes and seconds of the whole seconds of `ms`, two digits each. */
export function countdownText(ms) {
  const whole = Math.max(0, Math.floor(ms / 1000));
  const two = (v) => String(v).padStart(2, '0');
  return `${two(Math.floor(whole / 3600))}:${two(Math.floor((whole % 3600) / 60))}:${two(whole % 60)}`;
}

/** Whether an icon text names an image rather than being shown itself (an emoji, say). */
export function iconIsImage(icon) {
  return /\.(webp|png|jpe?g|svg)$/i.test(icon) || icon.includes('/');
}

// event_strip.js - the live meter's event reminder strip: while an event or world boss of the
// user's timetable is due within the reminder window, the most important one with its icon,
// how many are due and a live countdown; hovering unfolds the whole list. Worked out in the
// page every second with the timetable page's server-time arithmetic; a change of the
// timetable's revision reloads the page.
import { eventsDataJson, eventsRevision, evtDiag, meterDbgLog, serverClockOffsetMs } from '../api.js';
import { byId, make, setText } from '../lib/dom.js';
import { comingItems, countdownText, currentServer, iconIsImage, leadSeconds, offsetMinutes } from '../lib/timetable.js';

const TICK_MS = 1000;
const REVISION_MS = 5000;
const OFFSET_REFRESH_MS = 60_000;
const OFFSET_RETRY_MS = 10_000;
const LARGEST_OFFSET_MS = 120_000;
const LEAD_RELOG_CHANGE_MS = 3000;
const URGENT_MS = 180_000;
const POP_REBUILD_MS = 10_000;
const POP_ROWS = 40;
const ZERO_KEYS_KEPT = 500;
const HOVER_LAYOUT_MS = 30;
const DEFAULT_WINDOW_MIN = 10;

function log(msg) {
  const line = String(msg).startsWith('[EVT') ? String(msg) : `[EVT] ${msg}`;
  evtDiag(line).catch(() => meterDbgLog(line).catch(() => {}));
}

const iso = (ms) => new Date(ms).toISOString();

// An image for an image path, else the text itself ("❓" for none); never markup. Where an
// image may come from is the content-security policy's to say.
function iconOf(icon, cls) {
  if (icon && iconIsImage(icon)) {
    const img = make('img', cls);
    img.src = icon;
    img.alt = '';
    return img;
  }
  return make('span', cls, icon || '❓');
}

/** `page` gives the layout update. */
export function mountEventStrip(scope, page) {
  const strip = byId('evAlert');
  const state = {
    doc: null,
    meta: {},
    server: null,
    offset: 0,
    offsetAsking: false,
    offsetAskedAt: -Infinity,
    offsetFailed: false,
    loggedOffset: undefined,
    shown: false,
    previous: new Map(), // name|kind -> {table, due} of the last tick's due entries
    zeroLogged: new Set(),
    dueCount: 0,
    icon: null, // of the leading entry, as drawn
    popSignature: null,
    popBuiltAt: -Infinity,
    leadLogged: false,
    revision: undefined,
  };
  const serverId = () => state.meta.serverId ?? '?';
  const windowMinutes = () => state.doc?.remind?.minutesBefore || DEFAULT_WINDOW_MIN;
  const leadMs = () => leadSeconds(state.meta, state.server) * 1000;

  const fetchOffset = async () => {
    if (state.offsetAsking) return;
    state.offsetAsking = true;
    state.offsetAskedAt = Date.now();
    try {
      const reply = await serverClockOffsetMs();
      if (scope.disposed) return;
      let value = typeof reply === 'number' && Number.isFinite(reply) ? reply : 0;
      if (Math.abs(value) > LARGEST_OFFSET_MS) {
        log(`[EVT-OFFSET] 脏数据 ${value}ms（|off|>${LARGEST_OFFSET_MS}），按 0 处理`);
        value = 0;
      }
      value = Math.round(value);
      if (Math.abs(value - state.offset) > LEAD_RELOG_CHANGE_MS) state.leadLogged = false;
      state.offset = value;
      if (value !== state.loggedOffset) {
        state.loggedOffset = value;
        log(`[EVT-OFFSET] off=${value} server=${serverId()}`);
      }
    } catch (err) {
      if (!state.offsetFailed) log(`[EVT-OFFSET] 取不到时钟补偿，按 0 处理: ${err}`);
      state.offsetFailed = true;
    } finally {
      state.offsetAsking = false;
    }
  };

  const watchRevision = async () => {
    try {
      const revision = await eventsRevision();
      if (scope.disposed) return;
      if (state.revision === undefined) state.revision = revision;
      else if (revision !== state.revision) location.reload();
    } catch {
      // asked again in 5 s
    }
  };

  const drawPop = (due, now) => {
    const signature = `${due.length}|${due.map((e) => e.name).join('|')}`;
    if (signature === state.popSignature && now - state.popBuiltAt < POP_REBUILD_MS) return;
    state.popSignature = signature;
    state.popBuiltAt = now;
    byId('evPop').replaceChildren(
      make('div', 'ph', `即将开始 · 共 ${due.length} 项`),
      ...due.slice(0, POP_ROWS).map((e) => {
        const row = make('div', 'ai');
        row.append(
          iconOf(e.icon, 'ai-ico'),
          make('span', 'ai-name', e.kind === 'boss' ? `${e.name} · BOSS` : e.name),
          make('span', 'ai-cd', countdownText(e.remaining)),
        );
        return row;
      }),
    );
  };

  const logZeros = (dueKeys, now) => {
    for (const [key, seen] of state.previous) {
      if (dueKeys.has(key) || seen.due > now) continue;
      const once = `${key}@${seen.due}`;
      if (state.zeroLogged.has(once)) continue;
      if (state.zeroLogged.size > ZERO_KEYS_KEPT) state.zeroLogged.clear();
      state.zeroLogged.add(once);
      log(`[EVT-ZERO] name=${key.split('|')[0]} base=${seen.table} now=${now} lag=${now - seen.table}ms lead=${leadMs()}ms off=${state.offset}ms server=${serverId()}`);
    }
  };

  const tick = () => {
    const now = Date.now();
    if (!state.offsetAsking && now - state.offsetAskedAt >= OFFSET_RETRY_MS) fetchOffset();
    const clock = { dataset: state.meta.gameServer, offsetMin: offsetMinutes(state.meta), clockOffset: state.offset };
    const coming = comingItems(state.doc, now, clock, leadMs());
    if (coming.length && !state.leadLogged) {
      state.leadLogged = true;
      const [first] = coming;
      log(`[EVT-LEAD] server=${serverId()} leadSec=${leadMs() / 1000} leadMs=${leadMs()} sample=${first.table - first.due} base=${iso(first.table)} next=${iso(first.due)} first=${first.name}`);
    }
    const due = coming.filter((e) => e.remaining > 0 && e.remaining <= windowMinutes() * 60_000);
    const dueKeys = new Map(due.map((e) => [`${e.name}|${e.kind}`, { table: e.table, due: e.due }]));
    logZeros(dueKeys, now);
    state.previous = dueKeys;
    state.dueCount = due.length;
    if (state.doc.remind?.showOnMeter === false || !due.length) {
      if (state.shown) {
        state.shown = false;
        strip.classList.remove('show', 'expanded');
        log('提醒条 隐藏');
        page.layout();
      }
      return;
    }
    const [lead] = due;
    const minutes = Math.max(1, Math.floor(lead.remaining / 60_000));
    if (!state.shown) {
      state.shown = true;
      strip.classList.add('show');
      log(`提醒条 显示：${lead.name} 等 ${due.length} 项，${minutes} 分钟后开始`);
    }
    strip.classList.toggle('urgent', lead.remaining <= URGENT_MS);
    strip.classList.toggle('multi', due.length > 1);
    if (lead.icon !== state.icon) {
      state.icon = lead.icon; // an image is not loaded again every second
      byId('evIco').replaceChildren(iconOf(lead.icon, 'ev-ico-in'));
    }
    const rest = due.length > 1 ? ` 等 ${due.length} 项 ${minutes} 分钟后开始` : ` ${minutes} 分钟后开始`;
    byId('evTxt').replaceChildren(make('b', '', lead.name), rest);
    setText(byId('evCd'), countdownText(lead.remaining));
    setText(byId('evMore'), `▾${due.length}`);
    drawPop(due, now);
    page.layout();
  };

  const start = async () => {
    let doc;
    try {
      doc = await eventsDataJson();
    } catch (err) {
      log(`取活动数据失败，提醒条停用: ${err}`);
      return;
    }
    if (scope.disposed) return;
    if (typeof doc === 'string') {
      try {
        doc = JSON.parse(doc);
      } catch {
        doc = null;
      }
    }
    if (doc === null || typeof doc !== 'object' || !Array.isArray(doc.events)) {
      log('活动数据无效，提醒条停用');
      return;
    }
    const { meta, server } = currentServer(doc.meta);
    Object.assign(state, { doc, meta, server });
    scope.every(REVISION_MS, watchRevision);
    watchRevision();
    fetchOffset();
    scope.every(OFFSET_REFRESH_MS, fetchOffset);
    tick();
    scope.every(TICK_MS, tick);
    log(`活动提醒条已启动 server=${meta.gameServer} 提前=${windowMinutes()}分`);
  };

  const layoutSoon = () => scope.after(HOVER_LAYOUT_MS, page.layout);
  scope.on(strip, 'mouseenter', () => {
    if (state.dueCount <= 1) return;
    strip.classList.add('expanded');
    log(`展开活动列表 count=${state.dueCount}`);
    layoutSoon();
  });
  scope.on(strip, 'mouseleave', () => {
    strip.classList.remove('expanded');
    layoutSoon();
  });

  return { start };
}

// meter_buff.js - the buff monitor window: the main actor's buffs and the debuffs on his
// current target, as an icon strip laid out per class (compact, by default) or a full
// window with a list. Fed by "meter-buff" events and reconciled every 5 s with the back
// end's buff rows; the class, icons and names come from the buff commands, the settings and
// layouts from page storage, written by the main page.
import {
  meterBuffCandidates, meterBuffContext, meterBuffSnapshot, meterDbgLog, meterSkillNames,
  meterSubwindowHide, onDpsMainActorDetected, onMeterBuff, onMeterSettingsChanged, onMeterSnapshot,
  setWindowClickThrough,
} from './api.js';
import { currentWindow } from './bridge.js';
import { byId, setText } from './lib/dom.js';
import { createDictionary } from './lib/i18n.js';
import { objectPayload } from './lib/payload.js';
import { createScope } from './lib/scope.js';
import { readStored } from './lib/storage.js';
import { applyTheme } from './lib/theme.js';
import { BUFF_TEXTS } from './meter_buff/dictionary.js';
import { entryKey, nextTickDelay, shownItems } from './meter_buff/entries.js';
import { mountGrid } from './meter_buff/grid.js';
import { mountList } from './meter_buff/list.js';

const SETTINGS_KEY = 'meter-overlay-settings';
const LAYOUTS_KEY = 'meter-buff-layouts';
const CLASS_KEY = 'meter-buff-class';
const PULL_EVERY_MS = 5000;
const REDRAW_AFTER_MS = 200;
const ITEM_LOG_EVERY_MS = 10_000;
const MAX_SLOTS = 64;

const flag = (v, fallback) => (typeof v === 'boolean' ? v : fallback);
const pixels = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : fallback);

/** The members of meter-overlay-settings this page uses, each over its default. */
export function readBuffSettings(raw) {
  const s = raw !== null && typeof raw === 'object' && !Array.isArray(raw) ? raw : {};
  return {
    buffActiveOnly: flag(s.buffActiveOnly, false),
    buffIconShape: s.buffIconShape === 'round' ? 'round' : 'square',
    buffIconSize: pixels(s.buffIconSize, 40),
    buffIconGap: typeof s.buffIconGap === 'number' && s.buffIconGap >= 0 ? s.buffIconGap : 6,
    buffCompact: flag(s.buffCompact, true),
    buffLocked: flag(s.buffLocked, false),
    buffClickThrough: flag(s.buffClickThrough, false),
  };
}

function dbg(msg) {
  meterDbgLog(String(msg)).catch(() => {});
}

/** Mounts the buff monitor into `scope`. */
export async function mountMeterBuff(scope) {
  const dictionary = createDictionary(BUFF_TEXTS);
  const state = {
    entries: new Map(),
    mainId: null,
    mainName: '--',
    targetId: null,
    icons: {},
    names: {},
    backendClass: null,
    settings: readBuffSettings(readStored(SETTINGS_KEY, {})),
    layouts: readStored(LAYOUTS_KEY, {}),
    rememberedClass: localStorage.getItem(CLASS_KEY), // plain text, not JSON
    clickThrough: null,
    lastItemLog: -Infinity,
  };
  const page = {
    t: dictionary.t,
    dbg,
    now: () => Date.now(),
    settings: () => state.settings,
    icons: () => state.icons,
    names: () => state.names,
  };
  const grid = mountGrid(scope, page);
  const list = mountList(scope, page);
  let cancelRedraw = null;
  let cancelTick = null;

  const currentClass = () => state.backendClass ?? (state.rememberedClass || 'gladiator');
  const layout = () => {
    const slots = state.layouts?.[currentClass()];
    return Array.isArray(slots) ? slots.slice(0, MAX_SLOTS) : [];
  };

  const render = () => {
    cancelRedraw?.();
    cancelRedraw = null;
    const now = page.now();
    const items = shownItems(state.entries, now, state.mainId, state.targetId, state.settings.buffActiveOnly);
    setText(byId('buffCount'), String(items.activeOwn));
    setText(byId('mainName'), state.mainName);
    setText(byId('mainSub'), state.targetId !== null ? `${dictionary.t('tgt')} #${state.targetId}` : '');
    const first = items.own[0] ?? items.debuffs[0];
    if (first && now - state.lastItemLog >= ITEM_LOG_EVERY_MS) {
      state.lastItemLog = now;
      const e = state.entries.get(first.key);
      dbg(`[METER-BUFF-WEB] item ${first.key} remain=${first.remain} total=${first.total} startMs=${e.lastStartMs} endMs=${e.lastEndMs}`);
    }
    grid.draw(layout(), items);
    list.draw(items);
    document.body.classList.toggle('bf-locked', state.settings.buffLocked);
    if (state.settings.buffClickThrough !== state.clickThrough) {
      state.clickThrough = state.settings.buffClickThrough;
      setWindowClickThrough('buff', state.clickThrough).catch(() => {});
    }
    cancelTick?.();
    cancelTick = scope.after(nextTickDelay(state.entries, page.now()), render);
  };
  const redraw = () => {
    if (cancelRedraw === null) cancelRedraw = scope.after(REDRAW_AFTER_MS, render);
  };

  const store = (e) => {
    if (e && typeof e === 'object') state.entries.set(entryKey(e), e);
  };
  const applyClass = (reply) => {
    const cls = typeof reply?.actorClass === 'string' ? reply.actorClass : null;
    if (cls === null || cls === state.backendClass) return;
    state.backendClass = cls;
    state.entries.clear();
    redraw();
  };
  const pull = async () => {
    try {
      const [main, target, rows] = await meterBuffSnapshot();
      if (scope.disposed) return;
      if (main !== null && main !== undefined) {
        state.mainId = main;
        if (state.mainName === '--') state.mainName = '主角';
      }
      if (target) state.targetId = target;
      for (const e of rows ?? []) store(e);
      redraw();
    } catch {
      // the page keeps what it has
    }
  };
  const onSnapshot = (payload) => {
    const infos = objectPayload(payload)?.combatInfos;
    if (!infos) return;
    state.mainId = infos.mainActorId ?? null;
    state.targetId = infos.lastTargetByMainActor ?? infos.lastTarget ?? null;
    if (infos.mainActorName) state.mainName = infos.mainActorName;
    redraw();
  };
  const applySettings = (raw) => {
    state.settings = readBuffSettings(raw);
    redraw();
  };

  applyTheme();
  dictionary.apply();
  scope.hold(onMeterBuff((e) => {
    store(e);
    redraw();
  }));
  scope.hold(onMeterSnapshot(onSnapshot));
  scope.hold(onMeterSettingsChanged(applySettings));
  scope.hold(onDpsMainActorDetected(() => meterBuffContext().then((r) => scope.disposed || applyClass(r), () => {})));
  scope.on(window, 'meter-settings-changed', (e) => applySettings(e.detail));
  scope.on(window, 'storage', (e) => {
    if (e.key === SETTINGS_KEY) applySettings(readStored(SETTINGS_KEY, {}));
    else if (e.key === LAYOUTS_KEY) state.layouts = readStored(LAYOUTS_KEY, {});
    else if (e.key === CLASS_KEY) state.rememberedClass = localStorage.getItem(CLASS_KEY);
    else return;
    redraw();
  });
  scope.on(byId('btnClose'), 'click', () => meterSubwindowHide('buff').catch(() => {}));
  scope.on(byId('dragBar'), 'mousedown', (e) => {
    if (e.button !== 0 || e.target.closest('button') || state.settings.buffLocked) return;
    currentWindow.startDragging().catch(() => {});
  });
  scope.every(PULL_EVERY_MS, pull);

  const [names, candidates] = await Promise.all([
    meterSkillNames().catch(() => ({})),
    meterBuffCandidates().catch(() => null),
  ]);
  if (scope.disposed) return;
  state.names = names && typeof names === 'object' ? names : {};
  state.icons = candidates?.icons && typeof candidates.icons === 'object' ? candidates.icons : {};
  applyClass(candidates);
  await pull();
  render();
}

/** The scope of the page's own mount; a test may dispose it and mount afresh. */
export const pageScope = createScope();
mountMeterBuff(pageScope).then(() => {
  document.body.dataset.ready = 'true';
});

// meter_target.js - the target state window: the tags 无敌, 免控 and 爆发 of the player the
// user is attacking, lit with the seconds left while a matching buff lasts. Fed by
// "pvp-snapshot", with meter_target_status polled while the events stop; hiding while idle
// shows the window again through the passive show, which leaves the game its keyboard focus.
import {
  meterOverlayShowPassive, meterTargetStatus, onMeterSettingsChanged, onMeterSubwindowShown,
  onMeterTargetPlace, onPvpSnapshot, pvDiag, setWindowClickThrough,
} from './api.js';
import { currentWindow } from './bridge.js';
import { make } from './lib/dom.js';
import { pauseAnimationsWhileHidden } from './lib/hidden_page.js';
import { objectPayload } from './lib/payload.js';
import { createScope } from './lib/scope.js';
import { readStored } from './lib/storage.js';
import { userBuffSets } from './meter/pvp_buffs.js';
import { BUILT_IN_CODES } from './meter_target/code_lists.js';
import {
  builtInSets, readTargetSettings, shownSeconds, TAG_ORDER, tagSignature, tagStates, unexpired,
} from './meter_target/tags.js';

const SETS_KEY = 'pvp-meter-settings';
const SETTINGS_KEY = 'meter-overlay-settings';
const POLL_MS = 500;
const EVENTS_FRESH_MS = 2500;
const PAINT_MS = 200;
const SETTINGS_POLL_MS = 2000;
const BOOT_LINE_AFTER_MS = 800;
const PLACE_MS = 8000;
const RESHOWN_PLACE_MS = 4000;
const TAGS = { inv: '无敌', imm: '免控', burst: '爆发' };

const diag = (msg) => pvDiag(`[目标状态窗] ${msg}`).catch(() => {});

/** Mounts the target window into `scope`. */
export function mountMeterTarget(scope) {
  const defaults = builtInSets(BUILT_IN_CODES);
  const state = {
    sets: defaults,
    setsText: undefined, // the stored text last read
    settingsText: undefined,
    settings: readTargetSettings({}),
    clickThrough: null,
    tags: { inv: null, imm: null, burst: null },
    lastSnapshotAt: -Infinity,
    followed: undefined, // the followed player's id, null for none
    hadData: false,
    placingUntil: 0,
    visible: true,
    signature: null,
  };
  const setsLine = () => `wl(b/i/v)=${state.sets.burst.size}/${state.sets.imm.size}/${state.sets.inv.size} th=${state.sets.threshold}`;

  const drawRow = (now) => {
    document.getElementById('tags').replaceChildren(...TAG_ORDER.map((key) => {
      const tag = state.tags[key];
      const el = make('span', `tag t-${key}${tag ? ' lit' : ''}`, TAGS[key]);
      const seconds = shownSeconds(tag, now);
      if (seconds !== null) el.append(make('span', 'sec', `${seconds}s`));
      return el;
    }));
  };

  const paint = () => {
    const now = Date.now();
    state.tags = unexpired(state.tags, now);
    const placing = now < state.placingUntil;
    document.body.classList.toggle('placing', placing);
    const wantShow = placing || !state.settings.hideIdle || TAG_ORDER.some((k) => state.tags[k]);
    if (wantShow) {
      const signature = TAG_ORDER.map((k) => tagSignature(state.tags[k], now)).join('|');
      if (signature !== state.signature) {
        state.signature = signature;
        drawRow(now);
      }
      if (!state.visible) {
        state.visible = true;
        meterOverlayShowPassive('target').catch(() => {});
        diag('passive show（不抢焦点）');
      }
    } else if (state.visible) {
      state.visible = false;
      state.signature = null;
      document.getElementById('tags').replaceChildren();
      currentWindow.hide().catch(() => {});
      diag('hide（没有激活状态）');
    }
  };

  const follow = (entry, source) => {
    const found = entry !== null && typeof entry === 'object';
    if (!state.hadData) {
      state.hadData = true;
      diag(`首条数据 src=${source} ${setsLine()} found=${found}${found ? ` buffs=${entry.buffs?.length ?? 0} name=${entry.name}` : ''}`);
    }
    const id = found ? entry.actorId ?? null : null;
    if (id !== state.followed) {
      state.followed = id;
      diag(`跟随 ${found ? `id=${id} name=${entry.name} buffs=${entry.buffs?.length ?? 0}` : '无目标'} src=${source}`);
    }
    state.tags = found ? tagStates(entry.buffs, state.sets, Date.now()) : { inv: null, imm: null, burst: null };
    paint();
  };

  const poll = async () => {
    if (Date.now() - state.lastSnapshotAt < EVENTS_FRESH_MS) return;
    try {
      const reply = await meterTargetStatus();
      if (scope.disposed || Date.now() - state.lastSnapshotAt < EVENTS_FRESH_MS) return;
      follow(reply?.found === true ? reply : null, 'poll');
    } catch {
      // the next poll asks again
    }
  };

  const readSets = () => {
    const text = localStorage.getItem(SETS_KEY);
    if (text === state.setsText) return;
    state.setsText = text;
    state.sets = userBuffSets(text, state.sets, defaults);
  };
  const applySettings = (raw) => {
    state.settings = readTargetSettings(raw);
    document.documentElement.style.setProperty('--ts', `${state.settings.size}px`);
    document.body.classList.toggle('ts-locked', state.settings.locked);
    if (state.settings.clickThrough !== state.clickThrough) {
      state.clickThrough = state.settings.clickThrough;
      setWindowClickThrough('target', state.clickThrough).catch(() => {});
    }
    paint();
  };
  const readSettings = () => {
    const text = localStorage.getItem(SETTINGS_KEY);
    if (text === state.settingsText) return;
    state.settingsText = text;
    applySettings(readStored(SETTINGS_KEY, {}));
  };
  const placeFor = (ms) => {
    state.placingUntil = Date.now() + ms;
    paint();
  };

  scope.hold(onPvpSnapshot((payload) => {
    const players = objectPayload(payload)?.players;
    state.lastSnapshotAt = Date.now();
    follow((Array.isArray(players) ? players : []).find((p) => p?.currentTarget === true) ?? null, 'pvp-snap');
  }));
  scope.hold(onMeterSettingsChanged((payload) => {
    if (payload !== null && typeof payload === 'object' && !Array.isArray(payload)) applySettings(payload);
    else {
      state.settingsText = undefined;
      readSettings();
    }
  }));
  scope.hold(onMeterTargetPlace(() => placeFor(PLACE_MS)));
  scope.hold(onMeterSubwindowShown((payload) => {
    if (objectPayload(payload)?.kind === 'target') placeFor(RESHOWN_PLACE_MS);
  }));
  scope.on(window, 'storage', (e) => {
    if (e.key === SETS_KEY || e.key === `${SETS_KEY}__ping`) readSets();
  });
  scope.on(document, 'mousedown', (e) => {
    if (e.button !== 0 || state.settings.locked) return;
    currentWindow.startDragging().catch(() => {});
  });
  scope.every(POLL_MS, poll);
  scope.every(PAINT_MS, paint);
  scope.every(SETTINGS_POLL_MS, () => {
    readSets();
    readSettings();
  });
  scope.after(BOOT_LINE_AFTER_MS, () => diag(`boot ${setsLine()} hideIdle=${state.settings.hideIdle}`));

  readSets();
  readSettings();
  paint();
  return poll();
}

/** The scope of the page's own mount; a test may dispose it and mount afresh. */
pauseAnimationsWhileHidden();
export const pageScope = createScope();
mountMeterTarget(pageScope).then(() => {
  document.body.dataset.ready = 'true';
});

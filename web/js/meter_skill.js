// meter_skill.js - the skill breakdown window: one player's skills on one target, live from
// every "meter-snapshot" (the main actor's, or the player chosen in the ranking or by the
// meter window's focus), or replayed from a stored fight that a battle-record window hands
// over through page storage. A focus from the meter window ends the replay.
import {
  announceMeterSkillClosed, meterBuffIcons, meterCurrentFocusActor, meterDbgLog, meterSkillNames,
  meterSnapshot, meterSubwindowHide, meterUiIcons, onMeterFocusActor, onMeterSnapshot, onMeterSubwindowShown,
} from './api.js';
import { currentWindow } from './bridge.js';
import { byId, setText } from './lib/dom.js';
import { createDictionary, LANG_KEY } from './lib/i18n.js';
import { objectPayload } from './lib/payload.js';
import { createScope } from './lib/scope.js';
import { readStored } from './lib/storage.js';
import { applyTheme, THEME_KEY } from './lib/theme.js';
import { mountBuffPanels } from './meter_skill/buffs.js';
import { SKILL_TEXTS } from './meter_skill/dictionary.js';
import { liveView, replayView } from './meter_skill/figures.js';
import { mountRail } from './meter_skill/rail.js';
import { mountSummary } from './meter_skill/summary.js';
import { mountTable } from './meter_skill/table.js';

const REPLAY_KEY = 'meter-skill-replay';

function dbg(msg) {
  meterDbgLog(`[SKILL-WEB] ${msg}`).catch(() => {});
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/** The stored hand-over record; null when there is none, it is no JSON or it has no id. */
function storedRecord() {
  const record = readStored(REPLAY_KEY, null);
  return isObject(record) && record.id !== undefined && record.id !== null && record.id !== '' ? record : null;
}

const liveTarget = (snapshot) => {
  const infos = snapshot?.combatInfos ?? {};
  return infos.lastTargetByMainActor ?? infos.lastTarget ?? null;
};

/** Mounts the skill breakdown into `scope`. */
export async function mountMeterSkill(scope) {
  const dictionary = createDictionary(SKILL_TEXTS);
  const state = {
    replayed: false,
    record: null,
    snapshot: null, // the last live snapshot received
    viewActorId: null,
    roster: [],
    names: {},
    icons: { skills: {}, classes: {}, boss: null },
    buffIcons: {},
    liveSignature: null,
    logged: { renderLive: null, target: undefined },
  };
  const page = {
    t: dictionary.t,
    dbg,
    now: () => Date.now(),
    names: () => state.names,
    icons: () => state.icons,
    buffIcons: () => state.buffIcons,
    select: (id) => {
      state.viewActorId = id;
      redraw();
    },
  };
  const rail = mountRail(scope, page);
  const summary = mountSummary(scope, page);
  const table = mountTable(scope, page);
  const buffs = mountBuffPanels(scope, page);

  const showMode = () => {
    const pill = byId('modePill');
    setText(pill, dictionary.t(state.replayed ? 'replay' : 'live'));
    pill.classList.toggle('replay', state.replayed);
  };

  const drawView = (view) => {
    state.roster = view.roster;
    rail.draw(view);
    summary.draw(view);
    table.draw(view);
    buffs.draw(view);
  };

  const renderLive = (snapshot) => {
    const view = liveView(snapshot, state.viewActorId);
    if (!view) {
      table.empty();
      summary.hide();
      rail.clear();
      buffs.empty('bfEmpty');
      state.roster = [];
      state.liveSignature = null;
      return;
    }
    state.viewActorId = view.viewActorId;
    const combo =
      `renderLive viewActorId=${state.viewActorId} rosterN=${view.roster.length} ` +
      `shownId=${view.shownId} mainId=${view.mainId}`;
    if (combo !== state.logged.renderLive) {
      state.logged.renderLive = combo;
      dbg(combo);
    }
    if (view.signature === state.liveSignature) {
      buffs.draw(view);
      return;
    }
    state.liveSignature = view.signature;
    drawView(view);
  };

  const renderReplay = (record) => {
    state.replayed = true;
    state.record = record;
    state.liveSignature = null;
    showMode();
    const view = replayView(record, state.viewActorId);
    state.viewActorId = view.viewActorId;
    drawView(view);
  };

  // The current record or snapshot again (the empty state without either), as the choice of
  // player now stands.
  const redraw = () => {
    if (state.replayed) renderReplay(state.record);
    else renderLive(state.snapshot);
  };
  // Again from scratch: what was drawn depends on the language, the names or the icons.
  const redrawAll = () => {
    state.liveSignature = null;
    buffs.forget();
    redraw();
  };

  const receive = (payload) => {
    const snapshot = objectPayload(payload);
    if (!snapshot) return;
    state.snapshot = snapshot;
    if (state.replayed) return;
    const tid = liveTarget(snapshot);
    if (tid !== state.logged.target) {
      state.logged.target = tid;
      dbg(`snap recv tid=${tid} viewActorId=${state.viewActorId} replayed=${state.replayed}`);
    }
    renderLive(snapshot);
  };

  const fetchSnapshot = async () => {
    const snapshot = objectPayload(await meterSnapshot().catch(() => null));
    if (snapshot && !scope.disposed) state.snapshot = snapshot;
    return snapshot;
  };

  const leaveReplay = () => {
    state.replayed = false;
    state.record = null;
    state.viewActorId = null;
    state.roster = [];
    showMode();
    localStorage.removeItem(REPLAY_KEY);
  };

  const focus = async (id) => {
    if (id === null || id === undefined) return;
    dbg(`focusLive in id=${id}`);
    if (state.replayed) leaveReplay();
    if (id === state.viewActorId) return;
    state.viewActorId = id;
    if (state.snapshot) {
      renderLive(state.snapshot);
      return;
    }
    const snapshot = await fetchSnapshot();
    if (!scope.disposed && !state.replayed) renderLive(snapshot);
  };

  const shown = async (payload) => {
    const kind = objectPayload(payload)?.kind;
    if (kind !== undefined && kind !== null && kind !== 'skill') return;
    dbg('subwindow-shown recv');
    if (state.replayed) {
      dbg('subwindow-shown: skip (replayed)');
      return;
    }
    const snapshot = await fetchSnapshot();
    if (scope.disposed || state.replayed) return;
    if (!snapshot) {
      dbg('subwindow-shown: no snapshot yet');
      return;
    }
    renderLive(snapshot);
    dbg(`subwindow-shown: resynced tid=${liveTarget(snapshot)}`);
  };

  const changeLanguage = (lang) => {
    dictionary.setLang(lang);
    dictionary.apply();
    showMode();
    redrawAll();
  };

  applyTheme();
  dictionary.apply();
  showMode();
  scope.hold(onMeterSnapshot(receive));
  scope.hold(onMeterFocusActor((payload) => focus(objectPayload(payload)?.actorId)));
  scope.hold(onMeterSubwindowShown(shown));
  scope.on(window, 'storage', (e) => {
    if (e.key === THEME_KEY) {
      location.reload();
    } else if (e.key === LANG_KEY) {
      changeLanguage(e.newValue);
    } else if (e.key === REPLAY_KEY) {
      const record = storedRecord();
      if (record) renderReplay(record);
    }
  });
  scope.on(byId('btnClose'), 'click', () => {
    meterSubwindowHide('skill').catch(() => {});
    announceMeterSkillClosed({}).catch(() => {});
  });
  scope.on(byId('dragBar'), 'mousedown', (e) => {
    if (e.button !== 0 || e.target.closest('button')) return;
    currentWindow.startDragging().catch(() => {});
  });

  const record = storedRecord();
  if (record) renderReplay(record);
  else renderLive(null);

  const tables = [
    meterSkillNames().then((names) => {
      state.names = isObject(names) ? names : {};
    }),
    meterUiIcons().then((icons) => {
      state.icons = {
        skills: isObject(icons?.skills) ? icons.skills : {},
        classes: isObject(icons?.classes) ? icons.classes : {},
        boss: typeof icons?.boss === 'string' ? icons.boss : null,
      };
    }),
    meterBuffIcons().then((icons) => {
      state.buffIcons = isObject(icons) ? icons : {};
    }),
  ];
  // Each table, as it arrives, redraws what it names or pictures.
  await Promise.all(tables.map((arrived) => arrived.then(() => scope.disposed || redrawAll(), () => {})));
  if (scope.disposed) return;
  const focused = await meterCurrentFocusActor().catch(() => null);
  if (scope.disposed) return;
  dbg(`current_focus_actor => ${focused}`);
  await focus(focused);
}

/** The scope of the page's own mount; a test may dispose it and mount afresh. */
export const pageScope = createScope();
mountMeterSkill(pageScope).then(() => {
  document.body.dataset.ready = 'true';
});

// pvp_view.js - the live meter's PvP view: the BOSS/PVP pill and the "meter-pvp-mode" hotkey
// event switch it, and it lists the enemy players of every "pvp-snapshot" with their hit
// points and the one state that matters most on them. Only this window's display changes:
// the back end produces PvP data all the time.
import { onMeterPvpMode, onPvpSnapshot, pvDiag } from '../api.js';
import { byId, make, setText, setTitle } from '../lib/dom.js';
import { objectPayload } from '../lib/payload.js';
import { classifyBuffs, defaultBuffSets, pvFmtHp, userBuffSets } from './pvp_buffs.js';

const VIEW_KEY = 'dps-pvp-mode';
const SETS_KEY = 'pvp-meter-settings';
const SETS_PING_KEY = `${SETS_KEY}__ping`;
const SETS_POLL_MS = 2000;
const LOW_PCT = 30;
// A diagnostic line that fails this soon after load is sent once more then; a few at most.
const EARLY_MS = 2000;
const EARLY_RETRIES = 12;

const BADGES = {
  inv: { cls: 't-inv', text: '无敌', edge: '#FFC400' },
  imm: { cls: 't-imm', text: '免控', edge: '#22D3EE' },
  burst: { cls: 't-burst', text: '爆发', edge: '#FF3D00' },
};
const LOW_EDGE = '#FF3355';

function badge(state, seconds) {
  const tag = make('span', `pv-tag ${BADGES[state].cls}`, BADGES[state].text);
  if (seconds > 0 && seconds < 999) tag.append(' ', make('b', '', `${seconds}s`));
  return tag;
}

/** `page` gives the dictionary, the class icons and the layout update. */
export function mountPvpView(scope, page) {
  const loadedAt = Date.now();
  const early = { queue: [], retried: 0, flushed: false };
  const diag = (msg) => {
    const sentEarly = Date.now() - loadedAt < EARLY_MS;
    pvDiag(msg).catch(() => {
      if (!sentEarly || early.retried >= EARLY_RETRIES) return;
      early.retried += 1;
      if (early.flushed) pvDiag(msg).catch(() => {});
      else early.queue.push(msg);
    });
  };
  scope.after(EARLY_MS, () => {
    early.flushed = true;
    for (const msg of early.queue.splice(0)) pvDiag(msg).catch(() => {});
  });

  const defaults = defaultBuffSets(globalThis.PV_BUFF_DATA);
  const state = {
    on: false,
    players: [],
    drawnLength: null,
    sets: defaults,
    setsText: undefined, // the stored text last read
    snapshots: 0,
    modeFalseNoted: false,
    geometrySent: false,
  };
  const flag = () => (state.on ? '1' : '0');

  const readSets = () => {
    const text = localStorage.getItem(SETS_KEY);
    if (text === state.setsText) return;
    state.setsText = text;
    state.sets = userBuffSets(text, state.sets, defaults);
  };

  const item = (player) => {
    const { state: shown, seconds } = classifyBuffs(player.buffs, state.sets);
    const hpKnown = player.hpMax > 0;
    const pct = hpKnown ? Math.min(100, Math.round((player.hp * 100) / player.hpMax)) : 0;
    const low = hpKnown && pct <= LOW_PCT;
    const el = make('div', 'pv-item');
    const barWrap = make('div', 'pv-bar-wrap');
    const bar = make('span', low ? 'pv-bar low' : 'pv-bar');
    bar.style.width = `${pct}%`;
    barWrap.append(bar);
    const edge = make('span', 'pv-edge');
    edge.style.backgroundColor = shown ? BADGES[shown].edge : low ? LOW_EDGE : 'transparent';
    const row = make('div', 'pv-row');
    const icon = player.job ? page.icons().classes[player.job] : null;
    let job;
    if (icon) {
      job = make('img', 'pv-job');
      job.alt = '';
      job.src = icon;
    } else {
      job = make('span', 'pv-job-ph', '👤');
      setTitle(job, page.t('pvJobUnknown'));
    }
    const name = make('span', 'pv-name', String(player.name ?? ''));
    setTitle(name, String(player.name ?? ''));
    const hp = make('span', 'pv-hp');
    hp.append(
      make('span', low ? 'pv-hp-pct low' : 'pv-hp-pct', hpKnown ? `${pct}%` : '--%'),
      make('span', 'pv-hp-num', hpKnown ? pvFmtHp(player.hp) : ''),
    );
    row.append(job, name, ...(shown ? [badge(shown, seconds)] : []), hp);
    el.append(barWrap, edge, row);
    return el;
  };

  const sendGeometry = () => {
    if (state.geometrySent) return;
    state.geometrySent = true;
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return `${Math.round(r.width)}x${Math.round(r.height)}`;
    };
    diag(`geom win=${window.innerWidth}x${window.innerHeight} list=${box(byId('pvpList'))} body=${box(document.body)}`);
  };

  const draw = (players) => {
    state.players = players;
    const list = byId('pvpList');
    if (players.length !== state.drawnLength) {
      state.drawnLength = players.length;
      diag(`render rows=${players.length} mode=${flag()} htmlLen=${list.innerHTML.length}`);
    }
    if (!state.on) return;
    list.replaceChildren(...players.map(item));
    page.layout();
    if (players.length) sendGeometry();
  };

  const applyView = (on, fromServer) => {
    const changed = on !== state.on;
    state.on = on;
    document.body.classList.toggle('mode-pvp', on);
    setText(byId('modeTxt'), on ? 'PVP' : 'BOSS');
    if (changed) diag(`mode->${flag()} fromServer=${fromServer}`);
    if (on) draw(state.players);
    else byId('pvpList').replaceChildren();
    page.viewChanged();
    localStorage.setItem(VIEW_KEY, flag());
    if (changed) page.layout();
  };

  const receive = (payload) => {
    const snapshot = objectPayload(payload);
    const players = snapshot?.players;
    state.snapshots += 1;
    if (state.snapshots === 1) {
      const count = Array.isArray(players) ? players.length : players === undefined ? 'MISSING' : 'BADTYPE';
      diag(`pvp-snapshot#1 players=${count} mode=${snapshot?.mode} keys=${Object.keys(snapshot ?? {}).join('|')}`);
    }
    if (snapshot?.mode === false && !state.modeFalseNoted) {
      state.modeFalseNoted = true;
      console.info('[pvp] pvp-snapshot mode=false: the store produces no PvP data');
    }
    // The boss view never suffers from a bad opponent list.
    try {
      draw(Array.isArray(players) ? players : []);
    } catch (err) {
      diag(`render failed: ${err}`);
    }
  };

  const modeBtn = byId('modeBtn');
  // A press on the pill must not start dragging the window by its title bar.
  scope.on(modeBtn, 'mousedown', (e) => e.stopPropagation());
  scope.on(modeBtn, 'click', () => applyView(!state.on, false));
  scope.hold(onMeterPvpMode((payload) => applyView(payload === 'toggle' ? !state.on : payload === '1', true)));
  scope.hold(onPvpSnapshot(receive));
  scope.on(window, 'storage', (e) => {
    if (e.key === SETS_KEY || e.key === SETS_PING_KEY) readSets();
  });
  // A change from another window comes through the storage event even while this one is hidden.
  scope.everyWhileShown(SETS_POLL_MS, readSets);
  readSets();

  return {
    /** The view stored at the last change, applied at load. */
    restore() {
      const stored = localStorage.getItem(VIEW_KEY);
      applyView(stored === '1', false);
      diag(`boot mode=${flag()} btn=${!!modeBtn} list=${!!byId('pvpList')} ls=${stored}`);
    },
    /** Whether the PvP view is shown. */
    active: () => state.on,
    /** Whether the last opponent list holds anyone. */
    hasOpponents: () => state.players.length > 0,
  };
}

// macro_params.js - the parameter column of the repeat keys: the selected key's interval,
// humanize and trigger mode (edited in the snapshot's copy and sent once the edits pause),
// the hit-direction monitor with the character and the capture's health, the ball's size and
// switches, and the selected key's description.
import {
  evtDiag,
  repairWindivertDriver,
  setBallLock,
  setBallSize,
  setDirectionMonitor,
  setWindowClickThrough,
  uiDbgLog,
  updateKey,
} from '../api.js';
import { byId, make, setShown, setText } from '../lib/dom.js';
import { oneShotTimers } from '../lib/scope.js';
import { currentBackend, profileKeys, shownMode, tapAvailable } from './macro_state.js';

export const PARAM_SEND_MS = 200;
export const BALL_SIZE_SEND_MS = 150;
const INTERVAL_MIN = 20;
const INTERVAL_MAX = 500;
const INTERVAL_STEP = 10;
const BALL_SIZE_DEFAULT = 72;

// Capture health -> [message key, button key or null]; blocked by its Windows code.
const BLOCKED = {
  1275: ['capture.blockedAv', 'capture.repairBtn'],
  5: ['capture.needAdmin', null],
  654: ['capture.conflict', 'capture.retryBtn'],
  1753: ['capture.blockedBfe', 'capture.retryBtn'],
  1450: ['capture.blockedRes', 'capture.retryBtn'],
};
function healthLine(health) {
  const status = health?.status;
  if (status === 'file_missing') return ['capture.missing', 'capture.retryBtn'];
  if (status === 'fixable') return ['capture.fixable', 'capture.repairBtn'];
  if (status === 'blocked') return BLOCKED[health.errorCode] ?? ['capture.blockedGeneric', 'capture.retryBtn'];
  return null;
}

const ballSizeOf = (snapshot) => {
  const size = Number(snapshot?.ballSize);
  return Number.isFinite(size) && size > 0 ? Math.round(size) : BALL_SIZE_DEFAULT;
};

/** Binds the column; gives renderParams(), renderDesc() and character(snapshot). */
export function mountMacroParams(scope, page, hooks) {
  const state = page.macro;
  const timers = oneShotTimers(scope);
  let repairing = false;
  let repairButtonText = '';
  let shownCharacter = null;

  const selectedEntry = () => profileKeys(page.state.snapshot).find((k) => k.key === state.selected) ?? null;
  const setSwitch = (el, on) => el.classList.toggle('on', on);
  const ballSwitch = (key) => document.querySelector(`.ball-switch[data-key="${key}"]`);

  const renderCapture = (health) => {
    if (repairing) return;
    const line = healthLine(health);
    setShown(byId('captureHealthBar'), line !== null);
    if (!line) return;
    const [message, button] = line;
    const msg = byId('captureHealthMsg');
    const code = health.errorCode ?? '?';
    setText(msg, page.t(message, { code }));
    msg.className = 'capture-msg warn';
    const repair = byId('captureRepairBtn');
    repairButtonText = button ? page.t(button) : '';
    setShown(repair, button !== null);
    setText(repair, repairButtonText);
  };

  const renderCharacter = (snapshot) => {
    const status = byId('characterStatus');
    const name = typeof snapshot?.characterName === 'string' && snapshot.characterName ? snapshot.characterName : null;
    shownCharacter = name;
    if (name) status.replaceChildren(make('span', 'char-dot', '●'), ' ', make('span', 'char-name', name));
    else status.replaceChildren(page.t('param.direction.charPending'));
  };

  const renderParams = () => {
    const snapshot = page.state.snapshot;
    const entry = selectedEntry();
    const ids = ['intervalSlider', 'intervalInput', 'ivMinus', 'ivPlus', 'humanSwitch', 'modeHold', 'modeTap'];
    for (const id of ids) byId(id).disabled = !entry;
    setSwitch(byId('humanSwitch'), entry?.humanize === true);
    byId('jitterSlider').disabled = !entry || entry.humanize !== true;
    const tap = byId('modeTap');
    const locked = !tapAvailable(snapshot, state);
    tap.classList.toggle('locked', locked);
    tap.title = locked ? page.t('param.tap.needLghub') : '';
    const mode = entry ? shownMode(entry, snapshot, state) : null;
    setSwitch(byId('modeHold'), mode === 'hold');
    setSwitch(tap, mode === 'tap');
    setSwitch(byId('directionSwitch'), snapshot?.directionMonitor === true);
    const size = ballSizeOf(snapshot);
    byId('ballSizeRange').value = String(size);
    setText(byId('ballSizeVal'), `${size} px`);
    setSwitch(ballSwitch('locked'), snapshot?.ballLocked === true);
    setSwitch(ballSwitch('ct'), snapshot?.ballClickThrough === true);
    renderCharacter(snapshot);
    renderCapture(snapshot?.captureHealth);
    if (!entry) {
      setText(byId('jitterVal'), '—');
      return;
    }
    byId('intervalSlider').value = String(entry.interval_ms);
    byId('intervalInput').value = String(entry.interval_ms);
    byId('jitterSlider').value = String(entry.jitter_ms);
    setText(byId('jitterVal'), `±${entry.jitter_ms} ms`);
  };

  const renderDesc = () => {
    const entry = selectedEntry();
    if (!entry) {
      setText(byId('descKey'), '—');
      setText(byId('descMeta'), page.t('desc.noSelect'));
      setText(byId('descNote'), page.t('desc.selectHint'));
      return;
    }
    const snapshot = page.state.snapshot;
    const tap = shownMode(entry, snapshot, state) === 'tap';
    let meta = entry.humanize
      ? page.t('desc.meta', { ms: entry.interval_ms, jit: entry.jitter_ms })
      : `${page.t('desc.interval', { ms: entry.interval_ms })} · ${page.t('desc.meta.humanOff')}`;
    if (tap) meta += ` · ${page.t('desc.meta.tap')}`;
    setText(byId('descKey'), entry.key);
    setText(byId('descMeta'), meta);
    const hotkey = snapshot?.hotkeys?.toggle ?? 'F10';
    byId('descNote').innerHTML = tap ? page.tHtml('desc.note.tap') : page.tHtml('desc.note.hold', { hotkey });
  };

  // Every edit is drawn at once; the entry goes to the back end once the edits pause.
  const edit = (change) => {
    const entry = selectedEntry();
    if (!entry) return;
    change(entry);
    hooks.edited();
    renderParams();
    renderDesc();
    timers.start('param', PARAM_SEND_MS, () => {
      const mode = typeof entry.mode === 'string' && entry.mode ? entry.mode : 'hold';
      updateKey(entry.key, entry.interval_ms, entry.humanize, entry.jitter_ms, mode, entry.tap_count ?? 1).catch((err) =>
        page.toast(err),
      );
    });
  };
  const clampInterval = (ms) => Math.min(INTERVAL_MAX, Math.max(INTERVAL_MIN, ms));

  scope.on(byId('intervalSlider'), 'input', (e) => edit((c) => (c.interval_ms = Number(e.target.value))));
  scope.on(byId('ivMinus'), 'click', () => edit((c) => (c.interval_ms = clampInterval(c.interval_ms - INTERVAL_STEP))));
  scope.on(byId('ivPlus'), 'click', () => edit((c) => (c.interval_ms = clampInterval(c.interval_ms + INTERVAL_STEP))));
  scope.on(byId('jitterSlider'), 'input', (e) => edit((c) => (c.jitter_ms = Number(e.target.value))));
  scope.on(byId('humanSwitch'), 'click', () => edit((c) => (c.humanize = !c.humanize)));
  scope.on(byId('modeHold'), 'click', () => edit((c) => (c.mode = 'hold')));
  scope.on(byId('modeTap'), 'click', () => {
    const snapshot = page.state.snapshot;
    if (!tapAvailable(snapshot, state)) {
      page.toast(page.t('param.tap.needLghub'));
      const why = `MODE-TAP blocked (need lghub) backend=${currentBackend(snapshot)} avail=${state.lghubAvailable}`;
      uiDbgLog(why).catch(() => {});
      return;
    }
    edit((c) => (c.mode = 'tap'));
  });

  scope.on(byId('directionSwitch'), 'click', (e) => {
    const on = !e.currentTarget.classList.contains('on');
    const el = e.currentTarget;
    setDirectionMonitor(on).then(
      () => setSwitch(el, on),
      (err) => page.toast(err),
    );
  });
  scope.on(byId('ballSizeRange'), 'input', (e) => {
    const size = Number(e.target.value);
    setText(byId('ballSizeVal'), `${size} px`);
    timers.start('ballSize', BALL_SIZE_SEND_MS, () => setBallSize(size).catch((err) => page.toast(err)));
  });
  scope.on(ballSwitch('locked'), 'click', (e) => {
    const el = e.currentTarget;
    const on = !el.classList.contains('on');
    setBallLock(on).then(
      () => {
        setSwitch(el, on);
        page.toast(page.t(on ? 'ball.set.lock.on' : 'ball.set.lock.off'));
      },
      (err) => page.toast(err),
    );
  });
  scope.on(ballSwitch('ct'), 'click', (e) => {
    const el = e.currentTarget;
    const on = !el.classList.contains('on');
    if (on && !window.confirm(page.t('ball.set.ct.warn'))) return;
    setWindowClickThrough('ball', on).then(
      () => {
        setSwitch(el, on);
        page.toast(page.t(on ? 'ball.set.ct.on' : 'ball.set.ct.off'));
      },
      (err) => page.toast(err),
    );
  });

  scope.on(byId('captureRepairBtn'), 'click', async () => {
    const repair = byId('captureRepairBtn');
    const msg = byId('captureHealthMsg');
    repairing = true;
    repair.disabled = true;
    setText(repair, page.t('capture.repairing'));
    setText(msg, page.t('capture.repairing'));
    try {
      await repairWindivertDriver();
      setShown(byId('captureHealthBar'), false);
      page.toast(page.t('capture.repaired'));
    } catch (err) {
      const line = `[EVT-CAP-REPAIR] repair_windivert_driver failed: ${err}`;
      evtDiag(line).catch(() => uiDbgLog(line).catch(() => {}));
      setText(msg, page.t('capture.repairFailedHint'));
      msg.className = 'capture-msg danger';
      page.toast(page.t('capture.repairFailed'));
    } finally {
      repairing = false;
      repair.disabled = false;
      setText(repair, repairButtonText);
    }
  });

  // The tick's and the poll's snapshots: a character seen or lost redraws the column.
  const character = (snapshot) => {
    const name = typeof snapshot?.characterName === 'string' && snapshot.characterName ? snapshot.characterName : null;
    if (name === shownCharacter) return;
    if (page.state.snapshot) page.state.snapshot.characterName = name;
    renderParams();
  };

  return { renderParams, renderDesc, character };
}

// macro_engine.js - the key engine in the header: the status chip, the start button, the
// engine's events and the one-second tick that keeps the statistics moving while it runs.
import { getSnapshot, onCurrentKey, onPhaseChanged, tickClock, toggle } from '../api.js';
import { byId, make, setText } from '../lib/dom.js';
import { oneShotTimers } from '../lib/scope.js';
import { profileKeys } from './macro_state.js';

export const TICK_MS = 1000;
// After the engine's one-second return from "stopping" to idle.
export const STOPPING_REFETCH_MS = 1050;

const PHASES = ['idle', 'running', 'stopping', 'error'];
const BUTTONS = {
  idle: ['▶', 'btn.start'],
  running: ['■', 'btn.stop'],
  stopping: ['◼', 'btn.stopping'],
  error: ['⟳', 'btn.retry'],
};

/**
 * Binds the header's engine controls and events; gives renderStatus(announce), which draws
 * the chip and the button from page.macro (toasting an error's reason when `announce`).
 * `hooks.stats(snapshot)` and `hooks.character(snapshot)` are the tick's redraws.
 */
export function mountMacroEngine(scope, page, hooks) {
  const state = page.macro;
  const timers = oneShotTimers(scope);
  let stopTick = null;

  const statusKey = () => {
    if (state.mode === 'running') return ' · ' + (state.currentKey || page.t('st.standby'));
    if (state.mode === 'error') return ' · ' + errorReason();
    return '';
  };
  const errorReason = () => {
    const error = page.state.snapshot?.error;
    return typeof error === 'string' && error ? error : page.t('st.backendFail');
  };

  const renderStatus = (announce) => {
    const mode = PHASES.includes(state.mode) ? state.mode : 'idle';
    if (mode !== 'running') state.currentKey = null;
    byId('stLight').className = `st-light ${mode}`;
    setText(byId('stText'), page.t(`st.${mode}`));
    setText(byId('stKey'), statusKey());
    if (mode === 'error' && announce) page.toast(errorReason());
    const [icon, label] = BUTTONS[mode];
    const button = byId('mainBtn');
    button.replaceChildren(make('span', 'ico', icon), make('span', '', page.t(label)));
    button.disabled = mode === 'stopping';
  };

  const tick = async () => {
    await tickClock().catch(() => {});
    let snapshot;
    try {
      snapshot = await getSnapshot();
    } catch {
      return;
    }
    if (scope.disposed || snapshot === null || typeof snapshot !== 'object') return;
    if (snapshot.phase === 'running') hooks.stats(snapshot);
    hooks.character(snapshot);
  };
  const startTick = () => {
    if (!stopTick) stopTick = scope.every(TICK_MS, tick);
  };
  const endTick = () => {
    stopTick?.();
    stopTick = null;
  };

  scope.hold(
    onPhaseChanged(async (phase) => {
      state.mode = String(phase);
      if (state.mode === 'error') {
        // The reason is the snapshot's.
        try {
          const snapshot = await getSnapshot();
          if (snapshot && typeof snapshot === 'object') page.state.snapshot = snapshot;
        } catch {
          // The error state is drawn all the same.
        }
        if (scope.disposed) return;
      }
      renderStatus(true);
      if (state.mode === 'running') startTick();
      else endTick();
      if (state.mode === 'stopping')
        timers.start('stopping', STOPPING_REFETCH_MS, () => {
          getSnapshot().then(
            (snapshot) => scope.disposed || page.applySnap(snapshot),
            () => {},
          );
        });
    }),
  );
  scope.hold(
    onCurrentKey((key) => {
      state.currentKey = typeof key === 'string' && key ? key : null;
      if (state.mode === 'running') setText(byId('stKey'), statusKey());
    }),
  );

  scope.on(byId('mainBtn'), 'click', () => {
    const starting = state.mode === 'idle' || state.mode === 'error';
    if (starting && profileKeys(page.state.snapshot).length === 0) {
      page.showConfirm(page.t('modal.notice'), page.t('err.spam.noKey'), page.t('modal.ok'), null, true);
      return;
    }
    toggle().catch((err) => page.toast(err));
  });

  return { renderStatus };
}

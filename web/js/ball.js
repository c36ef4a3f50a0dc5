// ball.js - the ball window: the key engine's state at a glance (state ring, the key being
// repeated, the end of a skill sequence, the side the last hit landed from), its tooltip, and
// the quickest way into the program (click, right click, drag). Its parts: the centre and
// ring (ball/centre.js), the arcs and breathing (ball/motion.js), the mouse
// (ball/pointer.js).
//
// Start-up: the theme's colours, the sizes, the motion, the listeners, the texts, then the
// engine's snapshot, again after every "config-changed".
import {
  getSnapshot,
  onAttackDirection,
  onConfigChanged,
  onCurrentKey,
  onPhaseChanged,
  onSeqFinished,
  onUpdateAvailable,
} from './api.js';
import { MODES, mountCentre } from './ball/centre.js';
import { mountMotion } from './ball/motion.js';
import { mountPointer } from './ball/pointer.js';
import { applyI18n, t } from './i18n.js';
import { byId, setText } from './lib/dom.js';
import { objectPayload } from './lib/payload.js';
import { createScope } from './lib/scope.js';
import { applyBallTheme } from './lib/theme.js';

/** Mounts the ball into `scope`; resolves once the first snapshot was asked for. */
export async function mountBall(scope) {
  const state = {
    mode: 'idle',
    currentKey: null,
    hkToggle: 'F10',
    hkSummon: 'Ctrl+Alt+Z',
    updateInfo: null, // the last "update-available": {build, url, note}
    ballLocked: false,
  };

  const statusLine = () => {
    switch (state.mode) {
      case 'running':
        return state.currentKey ? t('ball.running.key', { key: state.currentKey }) : t('ball.running.standby');
      case 'stopping':
        return t('ball.stopping');
      case 'error':
        return t('ball.error');
      default:
        return `${t('st.idle')} · ${t('st.standby')}`;
    }
  };
  const refreshTooltip = () => {
    setText(byId('ttStatus'), statusLine());
    setText(byId('hkTooltip'), t('hk.fmt', { toggle: state.hkToggle, summon: state.hkSummon }));
    // The notice is the same in every language.
    const note = state.updateInfo ? `发现新版本 ${state.updateInfo.build ?? ''}，打开主界面即可下载` : t('ball.quit');
    setText(byId('ttNote'), note);
  };

  const page = { t, state, refreshTooltip };
  applyBallTheme();
  const centre = mountCentre(scope, page);
  centre.fit();
  mountMotion(scope, page);
  mountPointer(scope, page);

  const loadSnapshot = async () => {
    let snapshot;
    try {
      snapshot = objectPayload(await getSnapshot());
    } catch (err) {
      console.error('[ball] init failed', err);
      return;
    }
    if (scope.disposed || !snapshot) return;
    state.currentKey = typeof snapshot.currentKey === 'string' && snapshot.currentKey !== '' ? snapshot.currentKey : null;
    state.ballLocked = snapshot.ballLocked === true;
    const { toggle, summon } = snapshot.hotkeys ?? {};
    if (typeof toggle === 'string' && toggle) state.hkToggle = toggle;
    if (typeof summon === 'string' && summon) state.hkSummon = summon;
    centre.setMode(MODES.includes(snapshot.phase) ? snapshot.phase : state.mode);
    if (state.mode === 'running') centre.pulse();
  };

  scope.hold(
    onPhaseChanged((phase) => {
      centre.setMode(phase);
      centre.pulse();
    }),
  );
  scope.hold(onCurrentKey((key) => centre.currentKey(key)));
  scope.hold(onSeqFinished((outcome) => centre.sequenceFinished(outcome)));
  scope.hold(onAttackDirection((hit) => centre.direction(hit)));
  scope.hold(
    onUpdateAvailable((payload) => {
      state.updateInfo = objectPayload(payload);
      refreshTooltip();
    }),
  );
  scope.hold(onConfigChanged(() => loadSnapshot()));

  globalThis.renderI18n = refreshTooltip;
  scope.hold(() => {
    if (globalThis.renderI18n === refreshTooltip) delete globalThis.renderI18n;
  });
  applyI18n();
  await loadSnapshot();
}

/** The scope of the page's own mount; a test may dispose it and mount afresh. */
export const pageScope = createScope();
mountBall(pageScope).then(() => {
  document.body.dataset.ready = 'true';
});

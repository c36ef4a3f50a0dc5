// centre.js - the ball's centre and state ring. The centre shows, in this order of
// precedence: the side the last hit landed from (3 s after the last one), the end of a skill
// sequence (1.5 s), then the mode's own form (the key while running, blank while running
// without one, the emblem otherwise). Its text, the emblem and the corner mark are sized as
// shares of the ball's diameter, also when the window is resized.
import { byId, setShown } from '../lib/dom.js';
import { objectPayload } from '../lib/payload.js';
import { oneShotTimers } from '../lib/scope.js';

export const MODES = ['idle', 'running', 'stopping', 'error'];
const DIR_TIMEOUT_MS = 3000;
const SEQ_FLASH_MS = 1500;
const PULSE_MS = 100;
const FALLBACK_DIAMETER = 72;
const BADGE_SHARE = 0.26;
const CORNER_SHARE = 0.18;
const DIRECTIONS = { BACK: ['背', 'is-back'], FRONT: ['正', 'is-front'] };
const DIRECTION_CLASSES = ['is-back', 'is-front'];

// The text's size as a share of the diameter: one character, two, or more.
function textShare(text) {
  const length = [...text].length;
  if (length <= 1) return 0.42;
  return length === 2 ? 0.3 : 0.2;
}

/** `page` gives the shared state (mode, currentKey) and refreshTooltip(). */
export function mountCentre(scope, page) {
  const { state } = page;
  const ball = byId('ball');
  const letter = byId('ballLetter');
  const badge = byId('ballBadge');
  const corner = ball.querySelector('.ball-corner');
  const timers = oneShotTimers(scope);

  // Layout width: the pulse's scaling does not count.
  const diameter = () => ball.offsetWidth || FALLBACK_DIAMETER;
  const fit = () => {
    const d = diameter();
    letter.style.fontSize = `${Math.round(d * textShare(letter.textContent))}px`;
    for (const [el, share] of [[badge, BADGE_SHARE], [corner, CORNER_SHARE]]) {
      el.style.width = `${Math.round(d * share)}px`;
      el.style.height = `${Math.round(d * share)}px`;
    }
  };
  const observer = new ResizeObserver(fit);
  observer.observe(ball);
  scope.hold(() => observer.disconnect());

  const showText = (text, directionClass = null) => {
    letter.classList.remove(...DIRECTION_CLASSES);
    if (directionClass) letter.classList.add(directionClass);
    letter.textContent = text;
    setShown(letter, true);
    setShown(badge, false);
    fit();
  };
  const paint = () => {
    if (state.mode === 'running') {
      showText(state.currentKey ?? '');
      return;
    }
    letter.classList.remove(...DIRECTION_CLASSES);
    setShown(letter, false);
    setShown(badge, true);
    fit();
  };
  const showingDirection = () => timers.pending('direction');

  const pulse = () => {
    ball.classList.add('pulse');
    timers.start('pulse', PULSE_MS, () => ball.classList.remove('pulse'));
  };

  const setMode = (mode) => {
    if (!MODES.includes(mode)) return;
    state.mode = mode;
    if (mode !== 'running') state.currentKey = null;
    ball.classList.remove(...MODES.map((m) => `st-${m}`));
    ball.classList.add(`st-${mode}`);
    document.body.classList.remove(...MODES);
    document.body.classList.add(mode);
    timers.stop('direction'); // a new mode wins over the direction
    if (!timers.pending('seq')) paint(); // the feedback repaints when it ends
    page.refreshTooltip();
  };

  return {
    fit,
    pulse,
    setMode,
    /** "current-key": the key being repeated, or none (the engine waiting for one). */
    currentKey(payload) {
      state.currentKey = typeof payload === 'string' && payload !== '' ? payload : null;
      if (showingDirection() || state.mode !== 'running') return;
      setMode('running');
      if (state.currentKey !== null) pulse();
    },
    /** "seq-finished": {reason, cause} or a bare reason. */
    sequenceFinished(payload) {
      const outcome = objectPayload(payload);
      const reason = outcome ? outcome.reason : payload;
      const cause = outcome?.cause;
      let text = null;
      if (reason === 'completed') text = page.t('ball.seqDone');
      else if (reason === 'interrupted' || (reason === 'cancelled' && cause === 'trigger-toggle'))
        text = page.t('ball.seqStopped');
      if (text === null || showingDirection()) return;
      showText(text);
      timers.start('seq', SEQ_FLASH_MS, () => {
        if (!showingDirection()) paint();
      });
    },
    /** "attack-direction": "BACK" or "FRONT" in `direction`; other values are ignored. */
    direction(payload) {
      const shown = DIRECTIONS[objectPayload(payload)?.direction];
      if (!shown) return;
      timers.stop('seq');
      showText(...shown);
      timers.start('direction', DIR_TIMEOUT_MS, paint);
    },
  };
}

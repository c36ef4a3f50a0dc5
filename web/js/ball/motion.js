// motion.js - the ball's two arcs and its emblem's breathing, moved at every animation frame
// instead of by style-sheet animations, which some compositors do not present in a
// transparent window. A frame's step counts at most 100 ms, so a ball that was not drawn
// for a while goes on from where it stopped instead of jumping.
import { byId } from '../lib/dom.js';

const MAX_STEP_MS = 100;
// Degrees per millisecond: one turn in 1.6 s (0.7 s running) outside, 2.4 s (1.1 s) inside.
const OUTER_SPEED = { idle: 0.225, running: 0.514 };
const INNER_SPEED = { idle: 0.15, running: 0.327 };
const BREATH_MS = 2400;
const BREATH_DEPTH = 0.03;

const turn = (deg) => ((deg % 360) + 360) % 360;

/** `page` gives the shared state, whose mode sets the speed. */
export function mountMotion(scope, page) {
  const outer = document.querySelector('.orbit');
  const inner = document.querySelector('.orbit2');
  const badge = byId('ballBadge');
  let outerDeg = 0;
  let innerDeg = 0;
  let elapsed = 0;
  let last = null;
  let frame = 0;

  const step = (now) => {
    const dt = last === null ? 0 : Math.min(MAX_STEP_MS, Math.max(0, now - last));
    last = now;
    const speed = page.state.mode === 'running' ? 'running' : 'idle';
    outerDeg = turn(outerDeg + dt * OUTER_SPEED[speed]);
    innerDeg = turn(innerDeg - dt * INNER_SPEED[speed]);
    elapsed = (elapsed + dt) % BREATH_MS;
    outer.style.transform = `rotate(${outerDeg}deg)`;
    inner.style.transform = `rotate(${innerDeg}deg)`;
    const scale = 1 + BREATH_DEPTH * (1 - Math.cos((2 * Math.PI * elapsed) / BREATH_MS));
    badge.style.transform = `scale(${scale})`;
    frame = requestAnimationFrame(step);
  };
  frame = requestAnimationFrame(step);
  scope.hold(() => cancelAnimationFrame(frame));
}

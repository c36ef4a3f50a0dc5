// frames.js - the page's drawing, batched into one flush per animation frame: work asked
// for several times between two frames is done once, in the order first asked. Page tests
// take the frames in hand with manualFrames() and step them.

let request = (fn) => requestAnimationFrame(fn);
const pending = new Map(); // key -> the latest work asked under it
let scheduled = false;

function flush() {
  scheduled = false;
  const work = [...pending.values()];
  pending.clear();
  for (const fn of work) fn();
}

/** Does `fn` at the next frame, replacing whatever was asked under `key` before it. */
export function inNextFrame(key, fn) {
  pending.set(key, fn);
  if (scheduled) return;
  scheduled = true;
  request(flush);
}

/** Drops the work asked under `key`, if it has not run yet. */
export function dropFrameWork(key) {
  pending.delete(key);
}

/**
 * From now on frames come only when the caller steps them; gives step(), which runs one
 * frame and tells whether there was work.
 */
export function manualFrames() {
  let due = null;
  request = (fn) => {
    due = fn;
  };
  if (scheduled) due = flush;
  return {
    step() {
      const fn = due;
      due = null;
      fn?.();
      return fn !== null;
    },
  };
}

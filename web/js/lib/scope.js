// scope.js - what a mounted part of a page has set up and must undo when it goes: DOM and
// window listeners, timers, bridge subscriptions. A tab or a part mounts into a scope and
// is gone, without a trace, after dispose().

// Everything set up through any scope and not yet undone, by kind; page tests read it to
// find what a dispose() left behind.
const live = { listeners: 0, timers: 0, subscriptions: 0 };

/** A copy of the counts of what all scopes hold now. */
export function liveCounts() {
  return { ...live };
}

export function createScope() {
  const undo = new Set();
  let disposed = false;

  // Registers `stop` under `kind`; gives the function that stops this one early.
  const track = (kind, stop) => {
    live[kind] += 1;
    const entry = () => {
      live[kind] -= 1;
      stop();
    };
    undo.add(entry);
    return () => {
      if (undo.delete(entry)) entry();
    };
  };
  const guard = () => {
    if (disposed) throw new Error('this scope was disposed');
  };

  return {
    /** target.addEventListener, undone on dispose. */
    on(target, type, handler, options) {
      guard();
      target.addEventListener(type, handler, options);
      return track('listeners', () => target.removeEventListener(type, handler, options));
    },
    /** setInterval, cleared on dispose. */
    every(ms, fn) {
      guard();
      const id = setInterval(fn, ms);
      return track('timers', () => clearInterval(id));
    },
    /**
     * setInterval that runs only while `doc` is shown, for work that only keeps a shown page
     * up to date: stopped while the document is hidden, done at once when it shows again and
     * every `ms` from then on. Cleared on dispose.
     */
    everyWhileShown(ms, fn, doc = document) {
      guard();
      let id = null;
      const start = () => (id = setInterval(fn, ms));
      const stop = () => {
        clearInterval(id);
        id = null;
      };
      const follow = () => {
        if (doc.visibilityState === 'hidden') stop();
        else if (id === null) {
          fn();
          start();
        }
      };
      doc.addEventListener('visibilitychange', follow);
      if (doc.visibilityState !== 'hidden') start();
      return track('timers', () => {
        stop();
        doc.removeEventListener('visibilitychange', follow);
      });
    },
    /** setTimeout, cleared on dispose; counted until it has run. */
    after(ms, fn) {
      guard();
      let done = null;
      const id = setTimeout(() => {
        done();
        fn();
      }, ms);
      done = track('timers', () => clearTimeout(id));
      return done;
    },
    /** Takes the stop function of a subscription (such as the bridge's listen()). */
    hold(stop) {
      guard();
      return track('subscriptions', stop);
    },
    /** True once disposed: a reply that arrives later must leave the page alone. */
    get disposed() {
      return disposed;
    },
    /** Undoes everything, newest first; a second call does nothing. */
    dispose() {
      disposed = true;
      for (const entry of [...undo].reverse()) {
        undo.delete(entry);
        entry();
      }
    },
  };
}

/**
 * Named one-shot timers of `scope`: start(name, ms, fn) (re)starts one, stop(name) cancels
 * it, pending(name) tells whether it has yet to run.
 */
export function oneShotTimers(scope) {
  const stops = new Map();
  const stop = (name) => {
    stops.get(name)?.();
    stops.delete(name);
  };
  return {
    start(name, ms, fn) {
      stop(name);
      stops.set(name, scope.after(ms, () => {
        stops.delete(name);
        fn();
      }));
    },
    stop,
    pending: (name) => stops.has(name),
  };
}

// macro_state.js - what the key tool's parts of the main page share: the engine's state as
// the page last saw it, the selected key cap, and the reads of the snapshot they all make.

// The key outputs, in the footer's order.
export const BACKENDS = ['vendor', 'lghub', 'hw'];

/** The page state of the key tool; the snapshot itself is page.state.snapshot. */
export function createMacroState() {
  return {
    mode: 'idle', // "idle", "running", "stopping" or "error"
    currentKey: null, // the key being repeated
    selected: null, // the name of the selected key cap
    recording: false, // the whitelist waits for a key to add
    lghubAvailable: null, // null until the first snapshot
  };
}

/**
 * The index of the profile the engine uses: the stored one, or the last profile when the
 * stored index lies past the list (older or hand-edited settings); null without profiles.
 */
export function activeIndex(snapshot) {
  const count = Array.isArray(snapshot?.profiles) ? snapshot.profiles.length : 0;
  if (count === 0) return null;
  const stored = Number.isInteger(snapshot.activeProfile) && snapshot.activeProfile >= 0 ? snapshot.activeProfile : 0;
  return Math.min(stored, count - 1);
}

export function activeProfile(snapshot) {
  const index = activeIndex(snapshot);
  return index === null ? null : snapshot.profiles[index];
}

/** The active profile's whitelist entries (the snapshot's own objects); empty without one. */
export function profileKeys(snapshot) {
  const keys = activeProfile(snapshot)?.keys;
  return Array.isArray(keys) ? keys : [];
}

/** The active profile's key output; a missing or unknown one (older "inject") counts as "vendor". */
export function currentBackend(snapshot) {
  const backend = activeProfile(snapshot)?.backend;
  return BACKENDS.includes(backend) ? backend : 'vendor';
}

/** "tap" needs the G HUB output with its device found. */
export const tapAvailable = (snapshot, state) => currentBackend(snapshot) === 'lghub' && state.lghubAvailable === true;

/** The mode a key entry shows: its stored one ("hold" when absent), "hold" while tap is unavailable. */
export function shownMode(entry, snapshot, state) {
  if (!tapAvailable(snapshot, state)) return 'hold';
  return typeof entry.mode === 'string' && entry.mode ? entry.mode : 'hold';
}

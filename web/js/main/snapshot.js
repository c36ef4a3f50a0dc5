// snapshot.js - the key engine's snapshot on the main page: fetched and applied by refresh,
// and polled every second from the start, hidden or not, which keeps the front-end
// watchdog's heartbeat moving and shows the character once the capture knows it.
import { getSnapshot } from '../api.js';

export const POLL_MS = 1000;

/** Gives refresh and applySnap, and starts the poll. */
export function mountSnapshot(scope, page) {
  const applySnap = (snapshot) => {
    if (snapshot === null || typeof snapshot !== 'object') return;
    page.state.snapshot = snapshot;
    page.header.showBuild(snapshot.build);
    page.keyTool.apply(snapshot);
    page.tabs.reassert(snapshot);
    page.sequences.sync(snapshot);
  };
  const refresh = async () => {
    const snapshot = await getSnapshot();
    if (!scope.disposed) applySnap(snapshot);
  };
  scope.every(POLL_MS, () =>
    getSnapshot().then(
      (snapshot) => scope.disposed || page.keyTool.polled(snapshot),
      () => {},
    ),
  );
  return { applySnap, refresh };
}

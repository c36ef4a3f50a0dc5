// diagnostics.js - the live meter's capture diagnosis bar: what the capture health says is
// wrong, in the user's words, and the retry button that repairs the capture driver.
import { meterStatus, onMeterDiag, repairWindivertDriver } from '../api.js';
import { byId, setText } from '../lib/dom.js';
import { objectPayload } from '../lib/payload.js';

const POLL_MS = 5000;

// The first rule that matches the health's code and status names the text; a text of its own
// says what to do, so only the others get the code appended.
const RULES = [
  { when: (code) => code === 1450, key: 'captureBlockedRes', ownCode: true },
  { when: (code, status) => status === 'file_missing' || code === 2, key: 'captureMissing', ownCode: true },
  { when: (code) => code === 1275, key: 'captureBlockedAv' },
  { when: (code) => code === 5, key: 'captureNeedAdmin', noRetry: true },
  { when: (code) => code === 654, key: 'captureConflict' },
  { when: (code) => code === 1753, key: 'captureBlockedBfe' },
];
const FALLBACK = { key: 'diagDegraded' };

/** The bar's text and whether it offers the retry, for a degraded health. */
function diagnosis(t, code, status) {
  const rule = RULES.find((r) => r.when(code, status)) ?? FALLBACK;
  let text = t(rule.key, { code: code ?? '?' });
  if (!rule.ownCode && code !== null && !text.includes(String(code)))
    text += ` · ${t('captureCodeSuffix', { code })}`;
  return { text, retry: !rule.noRetry };
}

/** `page` gives the dictionary, the debug line and the layout update. */
export function mountDiagnostics(scope, page) {
  const bar = byId('diagMsg');
  const button = byId('diagBtn');
  const state = { health: null, repairing: false };

  const draw = () => {
    const health = state.health;
    const degraded = health?.degraded === true;
    bar.classList.toggle('show', degraded);
    if (!degraded) {
      button.classList.remove('show');
      return;
    }
    const code = Number.isInteger(health.captureHealth?.errorCode) ? health.captureHealth.errorCode : null;
    const { text, retry } = diagnosis(page.t, code, health.captureHealth?.status);
    setText(byId('diagText'), `⚠ ${state.repairing ? page.t('captureRepairing') : text}`);
    setText(button, page.t(state.repairing ? 'captureRepairing' : 'captureRetryBtn'));
    button.classList.toggle('show', retry);
  };

  const refresh = () =>
    meterStatus().then(
      (status) => {
        if (scope.disposed) return;
        state.health = status;
        draw();
        page.layout();
      },
      (err) => page.dbg(`refreshDiag failed: ${err}`),
    );

  const repair = async () => {
    if (state.repairing) return;
    state.repairing = true;
    button.disabled = true;
    draw();
    page.dbg('diag repair: invoking repair_windivert_driver');
    try {
      await repairWindivertDriver();
      page.dbg('diag repair: ok');
    } catch (err) {
      page.dbg(`diag repair failed: ${err}`);
    }
    if (scope.disposed) return;
    state.repairing = false;
    button.disabled = false;
    draw();
    refresh();
  };

  scope.on(button, 'click', repair);
  // What the bar shows; "meter-diag" still redraws it at once while the window is hidden.
  scope.everyWhileShown(POLL_MS, refresh);
  scope.hold(onMeterDiag((payload) => {
    page.dbg(`meter-diag recv: code=${objectPayload(payload)?.code}`);
    refresh();
  }));

  return { refresh };
}

// toast.js - the one line of feedback above the footer: a new message replaces the shown one
// and has its full time again.
import { byId } from '../lib/dom.js';
import { oneShotTimers } from '../lib/scope.js';

export const TOAST_MS = 2000;

/** Gives toast(message). */
export function mountToast(scope) {
  const line = byId('toast');
  const timers = oneShotTimers(scope);
  return (message) => {
    line.textContent = String(message ?? '');
    line.classList.add('show');
    timers.start('toast', TOAST_MS, () => line.classList.remove('show'));
  };
}

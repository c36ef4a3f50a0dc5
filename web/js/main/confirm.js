// confirm.js - the confirm dialog: a title, a plain-text message (its line breaks shown), OK
// and, unless it is a pure notice, Cancel. It sits above the other dialogs.
import { byId, setShown } from '../lib/dom.js';

/** Gives showConfirm and showConfirmWide. */
export function mountConfirm(scope, page) {
  const modal = byId('confirmModal');
  const card = modal.querySelector('.sm-card');
  let onOk = null;
  let onCancel = null;

  // Hides the dialog and forgets both callbacks before the chosen one runs: it may open the
  // dialog again.
  const close = (outcome) => {
    const callback = outcome === 'ok' ? onOk : onCancel;
    modal.classList.add('hidden');
    card.classList.remove('wide');
    onOk = null;
    onCancel = null;
    callback?.();
  };

  scope.on(byId('cfOk'), 'click', () => close('ok'));
  scope.on(byId('cfCancel'), 'click', () => close('cancel'));
  scope.on(byId('cfClose'), 'click', () => close('cancel'));
  scope.on(modal, 'mousedown', (e) => {
    if (e.target === modal) close('cancel');
  });

  const showConfirm = (title, message, okText, ok, hideCancel, cancel) => {
    byId('cfTitle').textContent = String(title ?? '');
    byId('cfMsg').textContent = String(message ?? '');
    byId('cfOk').textContent = okText ? String(okText) : page.t('modal.ok');
    onOk = typeof ok === 'function' ? ok : null;
    onCancel = typeof cancel === 'function' ? cancel : null;
    setShown(byId('cfCancel'), !hideCancel);
    card.classList.remove('wide');
    modal.classList.remove('hidden');
  };

  const showConfirmWide = (title, message, okText, ok) => {
    showConfirm(title, message, okText, ok);
    card.classList.add('wide');
  };

  return { showConfirm, showConfirmWide };
}

// share.js - "发给队友": the fight's report text put on the clipboard (the back end also
// saves its report image), with a moment of feedback on the button.
import { meterCopyReport } from '../api.js';
import { byId, setText } from '../lib/dom.js';
import { oneShotTimers } from '../lib/scope.js';

const FEEDBACK_MS = 1400;

/** `page` gives the dictionary and the debug line. */
export function mountShare(scope, page) {
  const button = byId('stCopy');
  const label = byId('stCopyLabel');
  const timers = oneShotTimers(scope);

  const feedback = (ok) => {
    setText(label, page.t(ok ? 'copyOk' : 'copyFail'));
    button.classList.toggle('ok', ok);
    button.classList.toggle('fail', !ok);
    timers.start('feedback', FEEDBACK_MS, () => {
      setText(label, page.t('copyLabel'));
      button.classList.remove('ok', 'fail');
    });
  };

  /** Copies the report; resolves whether it went onto the clipboard. */
  const send = async () => {
    let ok = true;
    try {
      await meterCopyReport();
      page.dbg('share report OK (feedback shown)');
    } catch (err) {
      ok = false;
      page.dbg(`share report FAILED: ${err}`);
    }
    if (!scope.disposed) feedback(ok);
    return ok;
  };

  scope.on(button, 'click', send);
  return { send };
}

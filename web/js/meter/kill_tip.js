// kill_tip.js - the boss-kill tip: a boss seen alive whose hit points stay at 0 for 3 s was
// killed, and the tip offers to send the fight to the party. It watches every snapshot,
// since drawing skips those whose total did not change.
import { byId, setText } from '../lib/dom.js';
import { oneShotTimers } from '../lib/scope.js';

const CONFIRM_MS = 3000;
const SHOWN_MS = 15_000;
const AFTER_COPY_MS = 1600;

const freshWatch = (targetId = null) => ({ targetId, seenPositive: false, zeroAt: 0, stillZero: false, fired: false });

/** `page` gives the dictionary, the debug line, the layout update and `share`. */
export function mountKillTip(scope, page) {
  const tip = byId('killTip');
  const text = byId('killTipTxt');
  const button = byId('killTipBtn');
  let watch = freshWatch();
  const timers = oneShotTimers(scope); // "confirm" and "tip"

  const hide = () => {
    timers.stop('tip');
    if (!tip.classList.contains('show')) return;
    tip.classList.remove('show');
    setText(text, page.t('killTipTxt'));
    button.disabled = false;
    page.layout();
  };

  const show = () => {
    setText(text, page.t('killTipTxt'));
    button.disabled = false;
    tip.classList.add('show');
    page.layout();
    timers.start('tip', SHOWN_MS, hide);
    // Restarts the copy button's pulses.
    const copy = byId('stCopy');
    copy.classList.remove('hot');
    void copy.offsetWidth;
    copy.classList.add('hot');
    page.dbg(`boss-kill tip shown: target=${watch.targetId}`);
  };

  const reset = () => {
    timers.stop('confirm');
    watch = freshWatch();
    hide();
  };

  const confirm = () => {
    if (watch.stillZero && !watch.fired) {
      watch.fired = true;
      show();
    } else {
      page.dbg('boss-kill confirm cancelled (hp recovered or already fired)');
    }
  };

  /** Every snapshot, before it is drawn. */
  const see = (snapshot) => {
    const target = snapshot?.lastTargetInfo;
    const identified = snapshot?.combatInfos?.mainActorId !== null && snapshot?.combatInfos?.mainActorId !== undefined;
    if (!snapshot || !identified || !snapshot.totalDamage || !target) {
      reset();
      return;
    }
    if (target.isBoss !== true || target.currentHp === null || target.currentHp === undefined || !target.maxHp) return;
    if (target.id !== watch.targetId) {
      timers.stop('confirm');
      watch = freshWatch(target.id);
      hide();
    }
    if (target.currentHp > 0) {
      Object.assign(watch, { seenPositive: true, zeroAt: 0, stillZero: false, fired: false });
      hide();
      return;
    }
    watch.stillZero = true;
    if (watch.seenPositive && !watch.fired && watch.zeroAt === 0) {
      watch.zeroAt = Date.now();
      page.dbg(`boss-kill zero hp seen: target=${target.id} max=${target.maxHp} → 3s 确认`);
      timers.start('confirm', CONFIRM_MS, confirm);
    }
  };

  scope.on(button, 'click', async () => {
    if (button.disabled) return;
    button.disabled = true;
    const ok = await page.share();
    if (scope.disposed) return;
    if (!ok) {
      setText(text, page.t('killTipFail'));
      button.disabled = false;
      return;
    }
    setText(text, page.t('killTipOk'));
    timers.start('tip', AFTER_COPY_MS, hide);
  });
  // The watch stays fired: the same kill does not bring the tip back.
  scope.on(byId('killTipClose'), 'click', () => {
    page.dbg('boss-kill tip dismissed by user');
    hide();
  });

  return { see, reset };
}

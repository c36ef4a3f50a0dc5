// skill_preview.js - the skill breakdown window previewed from a player row: a row hovered
// for a moment opens it on that player, leaving both windows closes it again, and a click
// pins it open. The skill window is a window of its own, so whether the pointer is still
// over either window is asked of the back end, never guessed from this page's events.
import {
  meterCursorOverArea, meterFocusActor, meterSubwindowHide, meterSubwindowShow,
  onMeterSkillClosed, onMeterSubwindowHidden, onMeterSubwindowShown,
} from '../api.js';
import { byId } from '../lib/dom.js';
import { objectPayload } from '../lib/payload.js';
import { oneShotTimers } from '../lib/scope.js';

const HOVER_MS = 180;
const CLOSE_GRACE_MS = 400;
const CLOSE_RECHECK_MS = 250;

const isSkillKind = (payload) => {
  const kind = objectPayload(payload)?.kind;
  return kind === undefined || kind === null || kind === 'skill';
};

/** `page` gives the debug line. */
export function mountSkillPreview(scope, page) {
  const list = byId('playerList');
  const state = { pinned: null, hovered: null, overList: false, visible: false };
  const timers = oneShotTimers(scope); // "hover" and "close"

  /** The class `pinned` on exactly the row of the pinned actor. */
  const restyle = () => {
    for (const row of list.querySelectorAll('.p-row'))
      row.classList.toggle('pinned', state.pinned !== null && row.dataset.actorId === String(state.pinned));
  };

  const open = (id) => {
    state.visible = true;
    meterSubwindowShow('skill').catch((err) => page.dbg(`meter_subwindow_show skill failed: ${err}`));
    meterFocusActor(id).catch((err) => page.dbg(`meter_focus_actor failed: ${err}`));
  };

  const closeIfLeft = async () => {
    if (state.pinned !== null || state.overList) return;
    let over;
    try {
      over = await meterCursorOverArea();
    } catch (err) {
      page.dbg(`meter_cursor_over_area failed: ${err}`);
      return;
    }
    if (scope.disposed || state.pinned !== null || state.overList) return;
    if (over?.overFloat || over?.overSkill) {
      timers.start('close', CLOSE_RECHECK_MS, closeIfLeft);
      return;
    }
    meterSubwindowHide('skill').catch((err) => page.dbg(`meter_subwindow_hide failed: ${err}`));
    state.hovered = null;
    state.visible = false;
    page.dbg('skill window auto-closed (cursor left both)');
  };

  const actorOf = (e) => {
    const row = e.target.closest?.('.p-row');
    return row && list.contains(row) ? Number(row.dataset.actorId) : null;
  };

  scope.on(list, 'mouseover', (e) => {
    state.overList = true;
    timers.stop('close');
    const id = actorOf(e);
    if (id === null) return;
    if (state.pinned !== null && state.pinned !== id) {
      state.pinned = null;
      restyle();
      page.dbg('hover other row -> stale pin cleared');
    }
    if (id === state.hovered && (state.visible || timers.pending('hover'))) return;
    state.hovered = id;
    timers.start('hover', HOVER_MS, () => open(id));
  });
  scope.on(list, 'mouseleave', () => {
    state.overList = false;
    timers.stop('hover');
    timers.start('close', CLOSE_GRACE_MS, closeIfLeft);
  });
  scope.on(list, 'click', (e) => {
    const id = actorOf(e);
    if (id === null) return;
    if (state.pinned === id) {
      state.pinned = null;
      page.dbg(`unpin actor ${id}`);
    } else {
      state.pinned = id;
      state.hovered = id;
      page.dbg(`pin actor ${id}`);
    }
    timers.stop('close');
    restyle();
  });

  const forget = (source) => {
    state.pinned = null;
    state.hovered = null;
    state.visible = false;
    timers.stop('hover');
    timers.stop('close');
    restyle();
    page.dbg(`skill state cleared (${source})`);
  };
  scope.hold(onMeterSkillClosed(() => forget('meter-skill-closed')));
  scope.hold(onMeterSubwindowHidden((payload) => {
    if (isSkillKind(payload)) forget('meter-subwindow-hidden');
  }));
  scope.hold(onMeterSubwindowShown((payload) => {
    if (isSkillKind(payload)) state.visible = true;
  }));

  return { restyle };
}

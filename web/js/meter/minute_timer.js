// minute_timer.js - the one-minute test button and its progress line. The back end owns the
// test (armed, then 60 s from the first hit, then done); the page shows its state, counts the
// seconds down itself and keeps in step by asking every 2 s.
import { meterMinuteArm, meterMinuteCancel, meterMinuteState, onMeterMinuteState } from '../api.js';
import { byId, setText, setTitle } from '../lib/dom.js';
import { objectPayload } from '../lib/payload.js';
import { oneShotTimers } from '../lib/scope.js';

const DEFAULT_WINDOW_MS = 60_000;
const TICK_MS = 250;
const SYNC_MS = 2000;
const DONE_SYNCS = 150; // five minutes of asking once the test is done
// A reply or an empty snapshot caused by the user's own click can arrive after the click has
// already changed the display: an idle reply this soon after a change, and the empty snapshot
// of the reset that arming makes, are ignored.
const EARLY_IDLE_MS = 3000;
const EMPTY_GUARD_MS = 2500;
const FLASHES = { green: ['min-flash-g', 1000], red: ['min-flash-r', 1750] };
const TITLES = { idle: 'minIdle', armed: 'minArmed', run: 'minRunning', done: 'minDone' };
const STATES = Object.keys(TITLES);

/** `page` gives the dictionary, the debug line, `clearChangeMarker` and `resetKillWatch`. */
export function mountMinuteTimer(scope, page) {
  const button = byId('btnMinute');
  const line = byId('minBar');
  const m = {
    state: 'idle',
    windowMs: DEFAULT_WINDOW_MS,
    endAt: 0,
    enteredAt: Date.now(),
    ignoreEmptyUntil: 0,
    syncs: 0,
  };
  const timers = { tick: null, sync: null }; // the stop functions of the two intervals
  const flashes = oneShotTimers(scope);
  const stop = (name) => {
    timers[name]?.();
    timers[name] = null;
  };

  const remaining = () => Math.max(0, m.endAt - Date.now());
  const paint = () => {
    for (const s of ['armed', 'run', 'done']) {
      button.classList.toggle(s, m.state === s);
      line.classList.toggle(s, m.state === s);
    }
    setText(button, m.state === 'run' ? String(Math.ceil(remaining() / 1000)) : '⏱');
    const fill = m.state === 'run' ? Math.min(1, remaining() / m.windowMs) : m.state === 'idle' ? 0 : 1;
    line.style.transform = `scaleX(${fill})`;
    setTitle(button, page.t(TITLES[m.state]));
  };
  const flash = (colour) => {
    const [cls, ms] = FLASHES[colour];
    const win = byId('win');
    win.classList.remove(FLASHES.green[0], FLASHES.red[0]);
    void win.offsetWidth; // a flash that follows another starts over
    win.classList.add(cls);
    flashes.start('flash', ms, () => win.classList.remove(cls));
  };
  const enter = (state) => {
    if (state !== m.state) m.enteredAt = Date.now();
    m.state = state;
  };

  const tick = () => {
    if (m.state !== 'run') return;
    if (remaining() > 0) {
      paint();
      return;
    }
    enter('done');
    stop('tick');
    m.syncs = 0;
    paint();
    flash('red');
    page.dbg('minute: 60s 到点，已停止记录（后端按截止时刻丢弃后续伤害）');
  };
  const startTick = () => {
    timers.tick ??= scope.every(TICK_MS, tick);
  };
  const startSync = () => {
    timers.sync ??= scope.every(SYNC_MS, sync);
  };

  const toIdle = () => {
    stop('tick');
    stop('sync');
    enter('idle');
    paint();
  };

  /** A state of the back end; `flashes` when it came as the event. */
  const apply = (reply, flashes) => {
    if (reply?.windowMs > 0) m.windowMs = reply.windowMs;
    const next = reply?.state;
    if (!STATES.includes(next)) return;
    const previous = m.state;
    if (next === 'run') {
      m.endAt = Date.now() + Math.max(0, Number(reply.remainMs) || 0);
      enter('run');
      startSync();
      startTick();
      paint();
      if (previous !== 'run') page.dbg('minute: 第一下伤害已到达 → 开始 60 秒倒计时');
    } else if (next === 'armed') {
      enter('armed');
      stop('tick');
      startSync();
      paint();
      if (previous !== 'armed') page.dbg('minute: 已就绪，等第一下伤害');
    } else if (next === 'done') {
      if (previous === 'done') return;
      enter('done');
      stop('tick');
      m.syncs = 0;
      startSync();
      paint();
      if (flashes) flash('red');
      page.dbg('minute: 后端报告已停止（run -> done）');
    } else {
      toIdle();
      if (previous !== 'idle') page.dbg(`minute: 回到 idle（${previous} -> idle）`);
    }
  };

  const sync = async () => {
    m.syncs += 1;
    if (m.state === 'done' && m.syncs > DONE_SYNCS) {
      stop('sync');
      return;
    }
    let reply;
    try {
      reply = await meterMinuteState();
    } catch {
      return;
    }
    if (scope.disposed || m.state === 'idle') return;
    if (reply?.state === 'idle' && Date.now() - m.enteredAt < EARLY_IDLE_MS) return;
    apply(reply, false);
  };

  /** Ends the display of a test the back end has cleared. */
  const cancel = (reason) => {
    if (m.state === 'idle') return;
    toIdle();
    page.dbg(`minute: cancelled by ${reason}`);
  };

  scope.on(button, 'click', () => {
    if (m.state !== 'idle') {
      const previous = m.state;
      toIdle();
      page.dbg(`minute: 手动停止并重置（${previous} -> idle）`);
      meterMinuteCancel().catch((err) => page.dbg(`minute: cancel FAILED: ${err}`));
      return;
    }
    enter('armed');
    m.ignoreEmptyUntil = Date.now() + EMPTY_GUARD_MS;
    page.clearChangeMarker();
    page.resetKillWatch();
    paint();
    startSync();
    flash('green');
    meterMinuteArm().then(
      (reply) => scope.disposed || apply(reply, false),
      (err) => {
        page.dbg(`minute: arm FAILED: ${err}`);
        if (!scope.disposed) toIdle();
      },
    );
  });
  scope.hold(onMeterMinuteState((payload) => apply(objectPayload(payload), true)));

  return {
    paint,
    cancel,
    /** Every snapshot: the empty one every reset of the back end sends ends the display. */
    see(snapshot) {
      if (snapshot?.totalDamage === 0 && Date.now() >= m.ignoreEmptyUntil) cancel('empty snapshot');
    },
    /** The test as the back end has it when the page loads, shown without a flash. */
    async restore() {
      try {
        const reply = await meterMinuteState();
        if (scope.disposed) return;
        apply(reply, false);
        if (m.state !== 'idle') page.dbg(`minute: boot restore ${m.state} remain=${reply?.remainMs}ms`);
      } catch {
        if (!scope.disposed) paint();
      }
    },
  };
}

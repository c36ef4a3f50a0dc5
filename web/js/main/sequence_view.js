// sequence_view.js - draws the skill-sequence sub-tab from the editor's state: the pills, the
// selected sequence's settings and its step chain. With an empty list a placeholder
// sequence (switched off, never stored) fills the controls.
import { byId, make, setShown, setText } from '../lib/dom.js';
import { keyAbbr } from './macro_keys.js';
import { activeIndex, activeProfile } from './macro_state.js';
import {
  isComplete, isToggle, loopNumber, MAX_DELAY_MS, MAX_SEQUENCES, MAX_STEPS, MIN_DELAY_MS, newSequence, roundSeconds,
  SEQ_LOOP_MAX, stepAction,
} from './sequence_model.js';

const TRIGGER = -1;
const ACTION_KEYS = { tap: 'seq.action.tap', down: 'seq.action.down', up: 'seq.action.up' };

/** Its name, else its trigger's cap text, else a question mark. */
export const displayName = (seq) => seq.name || (seq.triggerKey ? keyAbbr(seq.triggerKey) : '?');

const button = (className, text, title = '') => {
  const el = make('button', className, text);
  el.type = 'button';
  if (title) el.title = title;
  return el;
};

function drawPills(t, ed) {
  const pills = ed.list.map((seq, index) => {
    const pill = button(`seq-pill${index === ed.current ? ' on' : ''}${seq.enabled ? '' : ' off'}`);
    pill.dataset.seq = String(index);
    const del = make('span', 'seq-pill-del', '×');
    del.title = t('seq.pill.del');
    del.dataset.del = String(index);
    pill.append(
      make('span', 'seq-pill-name', displayName(seq)),
      make('span', 'seq-pill-sub', isComplete(seq) ? t('seq.pill.nsteps', { n: seq.steps.length }) : t('seq.pill.empty')),
      del,
    );
    return pill;
  });
  const full = ed.list.length >= MAX_SEQUENCES;
  const add = button(full ? 'seq-pill add locked' : 'seq-pill add', full ? t('seq.pill.full', { n: MAX_SEQUENCES }) : t('seq.pill.new'));
  add.dataset.add = 'true';
  byId('seqPills').replaceChildren(...pills, add);
}

function drawSettings(t, ed, seq, empty) {
  byId('seqHumanSwitch').classList.toggle('on', seq.humanize === true);
  byId('seqEnableSwitch').classList.toggle('on', seq.enabled === true);
  byId('seqHumanSwitch').disabled = empty;
  byId('seqEnableSwitch').disabled = empty;

  const toggle = isToggle(seq);
  const loops = loopNumber(seq.loopCount);
  byId('seqModeHold').classList.toggle('on', !toggle);
  byId('seqModeToggle').classList.toggle('on', toggle);
  let hint = t(toggle ? 'seq.triggerMode.toggle.desc' : 'seq.triggerMode.hold.desc');
  if (!toggle && loops !== null) hint += ` · ${t('seq.loops.hintHoldKeep', { n: loops })}`;
  setText(byId('seqTriggerModeHint'), hint);

  setShown(byId('seqLoopRow'), toggle);
  byId('seqLoopHold').classList.toggle('on', loops === null);
  const input = byId('seqLoopInput');
  if (document.activeElement !== input) input.value = loops === null ? '' : String(loops);
  byId('seqLoopMinus').disabled = loops === null;
  byId('seqLoopPlus').disabled = loops === SEQ_LOOP_MAX;
  setShown(byId('seqLoopUnit'), t('seq.loops.unit') !== '');

  const cap = byId('seqTriggerKey');
  setText(cap, seq.triggerKey ? keyAbbr(seq.triggerKey) : '?');
  cap.classList.toggle('recording', ed.recordTarget === TRIGGER);
  let triggerHint;
  if (ed.recordTarget === TRIGGER) triggerHint = t('whitelist.recording');
  else if (empty) triggerHint = t('seq.pill.emptyHint');
  else if (isComplete(seq)) triggerHint = t('seq.hint.ready', { key: seq.triggerKey });
  else triggerHint = t('seq.needSetup');
  setText(byId('seqTriggerHint'), triggerHint);
  setText(byId('seqNameText'), seq.name || t('seq.name.unnamed'));
}

function stepRow(t, ed, step, index) {
  const row = make('div', 'seq-step');
  row.dataset.step = String(index);
  const cap = button(ed.recordTarget === index ? 'seq-step-cap recording' : 'seq-step-cap', step.key ? keyAbbr(step.key) : '?');
  const action = stepAction(step);
  const badge = button(`seq-action ${action}`, t(ACTION_KEYS[action]), t('seq.action.title'));
  const range = make('input', 'seq-range');
  range.type = 'range';
  range.min = String(MIN_DELAY_MS);
  range.max = String(MAX_DELAY_MS);
  range.step = '10';
  range.value = String(step.delayMs);
  const delay = make('input', 'seq-delay');
  delay.type = 'text';
  delay.inputMode = 'numeric';
  delay.title = `${MIN_DELAY_MS}-${MAX_DELAY_MS} ms`;
  delay.value = String(step.delayMs);
  row.append(make('span', 'seq-step-no', String(index + 1)), cap, badge, range, delay, make('span', 'seq-unit', 'ms'),
    button('seq-step-del', '×', t('seq.del')));
  return row;
}

function drawChain(t, ed, seq, empty) {
  byId('seqChain').replaceChildren(...(empty ? [] : seq.steps.map((step, i) => stepRow(t, ed, step, i))));
  const add = byId('seqAddStep');
  const full = seq.steps.length >= MAX_STEPS;
  add.disabled = empty || full;
  setText(add, full ? t('seq.max', { n: MAX_STEPS }) : t('seq.add'));
}

/** Draws everything but, with `chain` false, the step rows (a range being dragged stays). */
export function drawSequences(page, ed, { chain = true } = {}) {
  const { t } = page;
  const snapshot = page.state.snapshot;
  const profile = activeProfile(snapshot);
  setText(byId('seqProfileTag'), profile?.name ? `· ${profile.name}` : t('scheme.count', { n: (activeIndex(snapshot) ?? 0) + 1 }));
  if (!ed.list) return;
  const empty = ed.list.length === 0;
  const seq = empty ? { ...newSequence(), enabled: false } : ed.list[ed.current];
  drawPills(t, ed);
  drawSettings(t, ed, seq, empty);
  if (chain) drawChain(t, ed, seq, empty);
  const total = byId('seqTotalHint');
  setShown(total, seq.steps.length > 0);
  setText(total, t('seq.total', { s: roundSeconds(seq) }));
  setShown(byId('seqNewBadge'), empty);
}

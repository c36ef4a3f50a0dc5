// sequence_model.js - the skill sequences as the editor holds them: the back end's own
// shape ({enabled, triggerKey, steps: [{key, delayMs, action}], humanize, loopCount, name,
// triggerMode}), the limits it keeps, what a save sends, which stored sequences a save must
// delete and what it reads back from the snapshot after it.

export const MAX_SEQUENCES = 20;
export const MAX_STEPS = 100;
export const MIN_DELAY_MS = 1;
export const MAX_DELAY_MS = 60000;
export const SEQ_LOOP_MAX = 999;
export const NEW_STEP_DELAY_MS = 150;
// A tap holds its key this long, which a round takes on top of the delays.
export const TAP_DOWN_MS = 25;
const SIDE_BUTTONS = ['XButton1', 'XButton2'];
const ACTIONS = ['tap', 'down', 'up'];

export const newSequence = () => ({ enabled: true, triggerKey: '', steps: [], humanize: true, loopCount: null, name: '', triggerMode: 'hold' });
export const newStep = () => ({ key: '', delayMs: NEW_STEP_DELAY_MS });

export const isSideButton = (key) => SIDE_BUTTONS.includes(key);
export const isComplete = (seq) => Boolean(seq.triggerKey) && seq.steps.length > 0;
export const isToggle = (seq) => seq.triggerMode === 'toggle';
export const stepAction = (step) => (ACTIONS.includes(step.action) ? step.action : 'tap');
/** tap → down → up → tap. */
export const nextAction = (action) => ACTIONS[(ACTIONS.indexOf(action) + 1) % ACTIONS.length];

export const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

/** A loop count rounded into 1..999; null (continuous play) for anything but a finite number. */
export function loopNumber(value) {
  return typeof value === 'number' && Number.isFinite(value) ? clamp(Math.round(value), 1, SEQ_LOOP_MAX) : null;
}

/**
 * The loop field's text as a loop count: its digits alone (null when there are none), kept
 * within 1..999.
 */
export function loopFromText(text) {
  const digits = String(text).replace(/\D/g, '');
  return digits === '' ? null : clamp(Number(digits), 1, SEQ_LOOP_MAX);
}

/** A typed delay within 1..60000 ms; null for a text that is not a number. */
export function delayFromText(text) {
  const value = Number(String(text).trim());
  if (String(text).trim() === '' || !Number.isFinite(value)) return null;
  return clamp(Math.round(value), MIN_DELAY_MS, MAX_DELAY_MS);
}

/** Seconds a round takes: each step's delay and a tap's press. */
export const roundSeconds = (seq) => seq.steps.reduce((sum, step) => sum + step.delayMs + TAP_DOWN_MS, 0) / 1000;

const deepCopy = (value) => JSON.parse(JSON.stringify(value));

/**
 * A working copy of the snapshot's sequences, their loop counts normalised; an older
 * snapshot's single sequence (when `legacy` accepts it) stands for the list.
 */
export function sequencesOf(snapshot, legacy = () => true) {
  const single = snapshot?.skillSequence;
  let list = [];
  if (Array.isArray(snapshot?.skillSequences)) list = deepCopy(snapshot.skillSequences);
  else if (single && typeof single === 'object' && legacy(single)) list = [deepCopy(single)];
  for (const seq of list) seq.loopCount = loopNumber(seq.loopCount);
  return list;
}

/** What set_skill_sequence is sent for `seq`. */
export function storedForm(seq) {
  return {
    enabled: seq.enabled,
    triggerKey: seq.triggerKey,
    steps: seq.steps.map((step) => ({ key: step.key, delayMs: step.delayMs, action: stepAction(step) })),
    humanize: seq.humanize,
    loopCount: loopNumber(seq.loopCount),
    name: seq.name || '',
    triggerMode: seq.triggerMode || 'hold',
  };
}

// A named sequence is the one of its name; an unnamed one the unnamed one of its trigger.
const sameSequence = (a, b) => (a.name ? a.name === b.name : !b.name && a.triggerKey === b.triggerKey);

/** The stored sequences that `list` no longer holds. */
export const droppedFrom = (stored, list) => stored.filter((s) => !list.some((seq) => sameSequence(s, seq)));

/** Takes over from `stored` what the back end decides for each sequence of `list`. */
export function readBack(list, stored) {
  for (const seq of list) {
    const kept = stored.find((s) => sameSequence(seq, s));
    if (!kept) continue;
    seq.enabled = kept.enabled;
    seq.humanize = kept.humanize;
    seq.triggerMode = kept.triggerMode === 'toggle' ? 'toggle' : 'hold';
    seq.loopCount = loopNumber(kept.loopCount);
    if (Array.isArray(kept.steps) && kept.steps.length === seq.steps.length)
      seq.steps.forEach((step, i) => {
        step.delayMs = kept.steps[i].delayMs;
      });
  }
}

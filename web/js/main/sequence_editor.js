// sequence_editor.js - the skill-sequence sub-tab of the macro tab. It edits a working copy
// of the active profile's sequences and saves it 350 ms after the last change: each complete
// sequence goes to set_skill_sequence, the stored ones the copy no longer holds are deleted,
// and what the back end decided (switches, mode, loops, delays) is read back from a fresh
// snapshot. A refused save rolls the copy back to the back end's state, so the editor never
// shows what the back end did not take. A snapshot replaces the copy only while it holds no
// unsaved edits (its JSON text is its baseline's); a profile change drops it.
import { deleteSkillSequence, getSnapshot, setSkillSequence } from '../api.js';
import { byId } from '../lib/dom.js';
import { oneShotTimers } from '../lib/scope.js';
import { keyNameOf } from './macro_keys.js';
import { currentBackend, profileKeys } from './macro_state.js';
import {
  clamp, delayFromText, droppedFrom, isComplete, isSideButton, isToggle, loopFromText, loopNumber, MAX_SEQUENCES,
  MAX_STEPS, MIN_DELAY_MS, newSequence, newStep, nextAction, readBack, SEQ_LOOP_MAX, sequencesOf,
  stepAction, storedForm,
} from './sequence_model.js';
import { drawSequences } from './sequence_view.js';
import { sequencesAvailable } from './tabs.js';

export const SAVE_DELAY_MS = 350;
const SHAKE_MS = 400;
const TRIGGER = -1; // the record target of the trigger key
const MOUSE_BUTTONS = { 0: 'LButton', 1: 'MButton', 2: 'RButton', 3: 'XButton1', 4: 'XButton2' };
const NAME_MAX_LENGTH = 24;

/**
 * Binds the sub-tab; `page` gives t, toast, showConfirm, refresh, state and the key tool's
 * name dialog and G HUB guide (keyTool). Gives open(), sync(snapshot) for every applied
 * snapshot, dropWorkingCopy() for a profile switch, a new profile or a deleted one, and
 * renderSeqI18n().
 */
export function mountSequenceEditor(scope, page) {
  const { t } = page;
  const timers = oneShotTimers(scope);
  const ed = {
    list: null, // the working copy (seqEditing)
    baseline: null, // its JSON text as last taken or saved
    current: 0, // the selected sequence (seqCurrent)
    recordTarget: null, // null, TRIGGER or a step index (seqRecordTarget)
    lastProfile: null, // the active profile at the last synchronisation
  };
  // The name each renamed sequence had at its last save, sent as oldName by the next save
  // that sends it.
  const previousNames = new WeakMap();

  const snapshot = () => page.state.snapshot;
  const whitelist = () => profileKeys(snapshot()).map((k) => k.key);
  const selected = () => ed.list?.[ed.current] ?? null;
  const hasEdits = () => ed.list !== null && JSON.stringify(ed.list) !== ed.baseline;

  const take = (list) => {
    ed.list = list;
    ed.baseline = JSON.stringify(list);
  };
  const render = () => {
    if (ed.list && (ed.current >= ed.list.length || ed.current < 0)) ed.current = 0;
    drawSequences(page, ed);
  };
  const scheduleSave = () => timers.start('save', SAVE_DELAY_MS, commitSeq);
  const changed = () => {
    render();
    scheduleSave();
  };

  const seqInitFromSnap = () => {
    if (ed.list !== null) return;
    take(sequencesOf(snapshot()));
    render();
  };
  const resetSeqDraft = () => {
    timers.stop('save');
    ed.list = null;
    ed.baseline = null;
    ed.recordTarget = null;
  };
  const syncSeqFromSnap = (snap) => {
    const profile = snap?.activeProfile;
    if (ed.lastProfile !== null && profile !== ed.lastProfile) resetSeqDraft();
    ed.lastProfile = profile ?? null;
    if (hasEdits()) return;
    take(sequencesOf(snap, (single) => Array.isArray(single.steps) && single.steps.length > 0));
    render();
  };

  // Saving. Sequences without a trigger or steps stay in the copy only.
  let saving = Promise.resolve();
  const save = async () => {
    const list = ed.list;
    if (!list) return;
    const sent = list.filter(isComplete).map((seq) => [seq, previousNames.get(seq) ?? null]);
    const sentText = JSON.stringify(list);
    let fresh;
    try {
      for (const [seq, oldName] of sent) await setSkillSequence(storedForm(seq), oldName);
      fresh = await getSnapshot();
    } catch (err) {
      page.toast(`⚠ ${err}`);
      resetSeqDraft();
      await page.refresh().catch(() => {});
      seqInitFromSnap();
      return;
    }
    if (list !== ed.list) return; // dropped meanwhile (a profile change)
    const stored = Array.isArray(fresh?.skillSequences) ? fresh.skillSequences : [];
    for (const gone of droppedFrom(stored, list)) {
      try {
        await deleteSkillSequence(gone.triggerKey, gone.name);
      } catch (err) {
        page.toast(`⚠ ${err}`);
      }
    }
    // A rename made while this save ran is the next save's to send.
    for (const [seq, oldName] of sent) if (previousNames.get(seq) === oldName) previousNames.delete(seq);
    // An edit made meanwhile is not overwritten: its own save, already due, reads back.
    if (JSON.stringify(list) !== sentText) return;
    take(list);
    readBack(list, stored);
    take(list);
    render();
  };
  // One save at a time: a change during a save is saved after it.
  function commitSeq() {
    saving = saving.then(save, save);
  }

  // Recording a key for the trigger or a step.
  const startRecording = (target) => {
    if (target === TRIGGER && !selected()) {
      page.toast(t('seq.pill.emptyHint'));
      return;
    }
    ed.recordTarget = target;
    render();
  };
  const endRecording = () => {
    if (ed.recordTarget === null) return;
    ed.recordTarget = null;
    render();
  };
  const shakeTrigger = () => {
    const cap = byId('seqTriggerKey');
    cap.classList.add('shake');
    timers.start('shake', SHAKE_MS, () => cap.classList.remove('shake'));
  };
  const setTrigger = (seq, key) => {
    if (whitelist().includes(key)) {
      page.toast(t('seq.err.conflict', { key }));
      shakeTrigger();
      return false;
    }
    const others = snapshot()?.skillSequences ?? [];
    if (others.some((s, i) => i !== ed.current && s.enabled && s.triggerKey === key)) {
      page.toast(t('seq.err.dup', { key }));
      shakeTrigger();
      return false;
    }
    seq.triggerKey = key;
    if (isSideButton(key) && !isToggle(seq)) {
      page.showConfirm(t('seq.sideKey.holdWarn.title'), t('seq.sideKey.holdWarn.msg'), t('seq.sideKey.holdWarn.ok'),
        () => page.toast(t('seq.sideKey.holdOk', { key })), false, () => {
          seq.triggerMode = 'toggle';
          changed();
        });
    }
    return true;
  };
  const recordKey = (key) => {
    const seq = selected();
    const target = ed.recordTarget;
    if (!seq) return endRecording();
    if (target === TRIGGER) {
      if (!setTrigger(seq, key)) return; // recording goes on
    } else if (seq.steps[target]) {
      seq.steps[target].key = key;
    }
    ed.recordTarget = null;
    changed();
  };
  // On the window in the capture phase: ahead of every other handler of the page.
  scope.on(window, 'keydown', (e) => {
    if (ed.recordTarget === null) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (e.key === 'Escape') return endRecording();
    const key = keyNameOf(e);
    if (key) recordKey(key);
  }, true);
  scope.on(window, 'mousedown', (e) => {
    if (ed.recordTarget === null) return;
    // The pills and the loop row end a recording rather than giving it the left button.
    if (e.target.closest?.('#seqPills, #seqLoopRow')) return endRecording();
    const key = MOUSE_BUTTONS[e.button];
    if (!key) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    recordKey(key);
  }, true);

  // Pills.
  const deleteSequence = (index) => {
    const seq = ed.list[index];
    page.showConfirm(t('seq.pill.del'), t('seq.pill.delConfirm', { key: seq.triggerKey || '?' }), t('modal.delete'), () => {
      const at = ed.list.indexOf(seq);
      if (at < 0) return;
      ed.list.splice(at, 1);
      ed.current = clamp(ed.current, 0, Math.max(0, ed.list.length - 1));
      changed();
      if (seq.name || seq.triggerKey) deleteSkillSequence(seq.triggerKey, seq.name).catch((err) => page.toast(err));
    });
  };
  scope.on(byId('seqPills'), 'click', (e) => {
    if (!ed.list) return;
    const del = e.target.closest('[data-del]');
    if (del) return deleteSequence(Number(del.dataset.del));
    const pill = e.target.closest('[data-seq]');
    if (pill) {
      ed.recordTarget = null;
      ed.current = Number(pill.dataset.seq);
      return render();
    }
    if (!e.target.closest('[data-add]')) return;
    if (ed.list.length >= MAX_SEQUENCES) return page.toast(t('seq.pill.full', { n: MAX_SEQUENCES }));
    ed.list.push(newSequence());
    ed.current = ed.list.length - 1;
    ed.recordTarget = TRIGGER;
    changed();
  });

  // The selected sequence's settings.
  const withSeq = (edit) => () => {
    const seq = selected();
    if (seq) edit(seq);
  };
  scope.on(byId('seqTriggerKey'), 'click', () => startRecording(TRIGGER));
  scope.on(byId('seqHumanSwitch'), 'click', withSeq((seq) => {
    seq.humanize = !seq.humanize;
    changed();
  }));
  scope.on(byId('seqEnableSwitch'), 'click', withSeq((seq) => {
    seq.enabled = !seq.enabled;
    changed();
  }));
  scope.on(byId('seqModeToggle'), 'click', withSeq((seq) => {
    if (currentBackend(snapshot()) !== 'lghub') return page.toast(t('seq.triggerMode.needLghub'));
    seq.triggerMode = 'toggle';
    changed();
  }));
  scope.on(byId('seqModeHold'), 'click', withSeq((seq) => {
    if (!isToggle(seq)) return;
    if (!isSideButton(seq.triggerKey)) {
      seq.triggerMode = 'hold';
      return changed();
    }
    const key = seq.triggerKey;
    page.showConfirm(t('seq.sideKey.holdWarn.title'), t('seq.sideKey.holdWarn.msg'), t('seq.sideKey.holdWarn.ok'), () => {
      seq.triggerMode = 'hold';
      changed();
      page.toast(t('seq.sideKey.holdOk', { key }));
    });
  }));

  // Loops: null is continuous play.
  const loopInput = byId('seqLoopInput');
  const setLoops = (seq, loops) => {
    seq.loopCount = loops;
    changed();
  };
  const stepLoops = (seq, by) => {
    const loops = loopNumber(seq.loopCount);
    if (by > 0) return loops === null ? 1 : Math.min(SEQ_LOOP_MAX, loops + 1);
    return loops === null || loops === 1 ? null : loops - 1;
  };
  scope.on(byId('seqLoopRow'), 'mousedown', endRecording);
  scope.on(byId('seqLoopMinus'), 'click', withSeq((seq) => setLoops(seq, stepLoops(seq, -1))));
  scope.on(byId('seqLoopPlus'), 'click', withSeq((seq) => setLoops(seq, stepLoops(seq, 1))));
  const loopHold = byId('seqLoopHold');
  scope.on(loopHold, 'click', withSeq((seq) => setLoops(seq, null)));
  scope.on(loopHold, 'keydown', (e) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    withSeq((seq) => setLoops(seq, null))();
  });
  scope.on(loopInput, 'focus', endRecording);
  scope.on(loopInput, 'input', withSeq((seq) => {
    const digits = loopInput.value.replace(/\D/g, '');
    if (digits !== loopInput.value) loopInput.value = digits;
    seq.loopCount = loopFromText(digits);
  }));
  for (const type of ['change', 'blur'])
    scope.on(loopInput, type, withSeq((seq) => setLoops(seq, loopFromText(loopInput.value))));
  scope.on(loopInput, 'keydown', (e) => {
    if (e.key === 'Enter') return loopInput.blur();
    if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
    e.preventDefault();
    withSeq((seq) => {
      setLoops(seq, stepLoops(seq, e.key === 'ArrowUp' ? 1 : -1));
      loopInput.value = seq.loopCount === null ? '' : String(seq.loopCount);
    })();
  });

  scope.on(byId('seqNameEdit'), 'click', () => {
    const seq = selected();
    if (!seq) return page.toast(t('seq.pill.emptyHint'));
    const before = seq.name || '';
    page.keyTool.openNameDialog({
      title: t('seq.name.edit'),
      value: before,
      maxLength: NAME_MAX_LENGTH,
      placeholder: t('seq.name'),
      okText: t('modal.ok'),
      ok: (text) => {
        if (text && ed.list.some((s) => s !== seq && s.name === text)) return page.toast(t('seq.name.dup'));
        page.keyTool.closeNameDialog();
        if (text === before) return;
        seq.name = text;
        if (!previousNames.has(seq)) previousNames.set(seq, before);
        changed();
      },
    });
  });

  // The step chain.
  const chain = byId('seqChain');
  const stepOf = (el) => {
    const row = el.closest('[data-step]');
    const seq = selected();
    return row && seq ? { seq, index: Number(row.dataset.step), step: seq.steps[Number(row.dataset.step)] } : null;
  };
  scope.on(chain, 'click', (e) => {
    const at = stepOf(e.target);
    if (!at?.step) return;
    if (e.target.closest('.seq-step-cap')) return startRecording(at.index);
    if (e.target.closest('.seq-action')) {
      at.step.action = nextAction(stepAction(at.step));
      return changed();
    }
    if (e.target.closest('.seq-step-del')) {
      at.seq.steps.splice(at.index, 1);
      changed();
    }
  });
  scope.on(chain, 'input', (e) => {
    const at = stepOf(e.target);
    if (!at?.step || !e.target.matches('.seq-range')) return;
    at.step.delayMs = Math.max(MIN_DELAY_MS, Number(e.target.value));
    e.target.closest('[data-step]').querySelector('.seq-delay').value = String(at.step.delayMs);
    drawSequences(page, ed, { chain: false });
    scheduleSave();
  });
  scope.on(chain, 'change', (e) => {
    const at = stepOf(e.target);
    if (!at?.step || !e.target.matches('.seq-delay')) return;
    const delay = delayFromText(e.target.value);
    if (delay !== null) at.step.delayMs = delay;
    changed();
  });
  scope.on(chain, 'keydown', (e) => {
    if (e.key === 'Enter' && e.target.matches('.seq-delay')) e.target.blur();
  });
  scope.on(byId('seqAddStep'), 'click', () => {
    const seq = selected();
    if (!seq) return page.toast(t('seq.pill.emptyHint'));
    if (seq.steps.length >= MAX_STEPS) return page.toast(t('seq.max', { n: MAX_STEPS }));
    seq.steps.push(newStep());
    ed.recordTarget = seq.steps.length - 1;
    changed();
  });

  const open = () => {
    if (!sequencesAvailable(snapshot())) {
      page.keyTool.openGuide();
      return false;
    }
    seqInitFromSnap();
    return true;
  };

  return {
    open,
    sync: syncSeqFromSnap,
    dropWorkingCopy: resetSeqDraft,
    renderSeqI18n: () => {
      if (ed.list) render();
    },
  };
}

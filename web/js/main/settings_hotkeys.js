// settings_hotkeys.js - the settings dialog's hotkey rows and their recording. A click on a
// row records its slot: the next key press (with the modifiers held) or side-button press is
// taken before any other handler of the page sees it and becomes the slot's new binding,
// Escape ends without one. The page only turns away a key another row shows; the back end
// checks the rest (repeat keys, sequence triggers, what it can bind).
import { resetHotkeys, setHotkey } from '../api.js';
import { byId, make, setText } from '../lib/dom.js';
import { keyNameOf } from './macro_keys.js';

// Row order on the page; `slot` is set_hotkey's, `field` the snapshot's (in `hotkeys`, but
// the chat hotkey's at the top level), `fallback` what shows while the snapshot has none.
export const HOTKEY_ROWS = [
  { slot: 0, field: 'toggle', fallback: 'F10', label: 'set.hk.toggle' },
  { slot: 1, field: 'summon', fallback: 'Ctrl+Alt+Z', label: 'set.hk.summon' },
  { slot: 2, field: 'meterOverlay', fallback: 'Alt+H', label: 'set.hk.meterOverlay' },
  { slot: 3, field: 'meterReset', fallback: 'Alt+R', label: 'set.hk.meterReset' },
  { slot: 4, field: 'meterLock', fallback: 'Alt+L', label: 'set.hk.meterLock' },
  { slot: 7, field: 'pvpMode', fallback: 'Ctrl+Alt+P', label: 'set.hk.pvpMode' },
  { slot: 6, field: 'chatHotkey', fallback: 'Alt+S', label: 'set.hk.chat' },
];
const EMERGENCY_STOP = 'Ctrl+Alt+F12'; // fixed in the back end, shown for reference
const MODIFIER_KEYS = ['Control', 'Alt', 'Shift', 'Meta'];
const SIDE_BUTTONS = { 3: 'XButton1', 4: 'XButton2' };

/** The binding a row shows for `snapshot`. */
export function shownBinding(row, snapshot) {
  const value = row.slot === 6 ? snapshot?.chatHotkey : snapshot?.hotkeys?.[row.field];
  return typeof value === 'string' && value ? value : row.fallback;
}

/** "Ctrl", "Alt", "Shift" as held, then the key's name, joined by "+"; null for a key without one. */
export function hotkeyText(e) {
  const key = keyNameOf(e);
  if (!key) return null;
  const held = [['Ctrl', e.ctrlKey], ['Alt', e.altKey], ['Shift', e.shiftKey]].filter(([, on]) => on).map(([name]) => name);
  return [...held, key].join('+');
}

/** Builds the rows into setHkRows; gives draw(), stopRecording() and restoreDefaults(). */
export function mountHotkeyRows(scope, page) {
  const { t } = page;
  let recording = null; // the slot being recorded
  const boxes = new Map(); // slot -> key box

  const rowEl = (label, key, slot) => {
    const row = make('div', slot === null ? 'set-hk-row fixed' : 'set-hk-row');
    const name = make('span', 'set-hk-label');
    name.dataset.i18n = label;
    name.textContent = t(label);
    const box = make('span', 'set-hk-key', key);
    if (slot !== null) {
      row.dataset.slot = String(slot);
      box.id = `setHkKey${slot}`;
      boxes.set(slot, box);
    }
    row.append(name, box);
    return row;
  };
  byId('setHkRows').replaceChildren(
    ...HOTKEY_ROWS.map((row) => rowEl(row.label, row.fallback, row.slot)),
    rowEl('set.hk.emergency', EMERGENCY_STOP, null),
  );

  const draw = () => {
    const snapshot = page.state.snapshot;
    for (const row of HOTKEY_ROWS) {
      const box = boxes.get(row.slot);
      setText(box, recording === row.slot ? t('set.hk.recording') : shownBinding(row, snapshot));
      box.classList.toggle('recording', recording === row.slot);
    }
  };
  const stopRecording = () => {
    recording = null;
    draw();
  };
  const reload = () => page.refresh().catch(() => {});

  const commit = async (slot, name) => {
    const taken = HOTKEY_ROWS.some((row) => row.slot !== slot && shownBinding(row, page.state.snapshot) === name);
    stopRecording();
    if (taken) {
      page.toast(t('set.hk.dupInline', { name }));
      return;
    }
    try {
      await setHotkey(slot, name);
      await reload();
      page.toast(t('set.hk.saved', { name }));
    } catch (err) {
      page.toast(err);
      await reload();
    }
    draw();
  };

  scope.on(byId('setHkRows'), 'click', (e) => {
    const slot = e.target.closest('[data-slot]')?.dataset.slot;
    if (slot === undefined) return;
    recording = Number(slot);
    draw();
  });
  // On the window in the capture phase: ahead of every other key and mouse handler.
  scope.on(window, 'keydown', (e) => {
    if (recording === null) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (e.key === 'Escape') return stopRecording();
    if (MODIFIER_KEYS.includes(e.key)) return;
    const name = hotkeyText(e);
    if (name) commit(recording, name);
  }, true);
  scope.on(window, 'mousedown', (e) => {
    if (recording === null || !SIDE_BUTTONS[e.button]) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    commit(recording, SIDE_BUTTONS[e.button]);
  }, true);

  const restoreDefaults = async () => {
    stopRecording();
    try {
      await resetHotkeys();
    } catch (err) {
      page.toast(err);
      return;
    }
    await reload();
    draw();
    page.toast(t('set.hk.resetDone'));
  };

  return { draw, stopRecording, restoreDefaults };
}

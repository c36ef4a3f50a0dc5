// settings_panel.js - the settings dialog: the global hotkeys, the quick-chat presets and
// send timing, and the reset of the overlay windows' places, each on a tab of its own; the
// tab chosen last is kept in page storage. The dialog never closes on Escape, which a
// hotkey being recorded may well be.
import { chatConfig, chatSetPresets, chatSetTiming, resetOverlayPositions } from '../api.js';
import { byId, make } from '../lib/dom.js';
import { mountHotkeyRows } from './settings_hotkeys.js';

export const TAB_KEY = 'qnvx-set-tab';
const FIRST_TAB = 'hk';
export const MAX_PRESETS = 16;
const PRESET_MAX_LENGTH = 60;

// The send-timing inputs, in the order chat_set_timing takes them, with the value each gets
// when the snapshot has none and when it is left empty or 0.
const TIMING = [
  { id: 'tmActivate', field: 'chatActivateMs', fallback: 200 },
  { id: 'tmImeWait', field: 'chatImeWaitMs', fallback: 200 },
  { id: 'tmStep', field: 'chatStepMs', fallback: 200 },
  { id: 'tmEnterHold', field: 'chatEnterHoldMs', fallback: 100 },
];


/** Binds the dialog; `page` gives t, toast, showConfirm, refresh and state. Gives open() and renderHotkeys(). */
export function mountSettings(scope, page) {
  const { t } = page;
  const modal = byId('settingsModal');
  const hotkeys = mountHotkeyRows(scope, page);

  const selectTab = (name) => {
    for (const tab of modal.querySelectorAll('[data-set-tab]')) tab.classList.toggle('on', tab.dataset.setTab === name);
    for (const pane of modal.querySelectorAll('[data-set-pane]')) pane.classList.toggle('on', pane.dataset.setPane === name);
  };
  const hasTab = (name) => [...modal.querySelectorAll('[data-set-tab]')].some((tab) => tab.dataset.setTab === name);
  scope.on(modal.querySelector('.set-tabs'), 'click', (e) => {
    const name = e.target.closest('[data-set-tab]')?.dataset.setTab;
    if (!name) return;
    selectTab(name);
    try {
      localStorage.setItem(TAB_KEY, name);
    } catch {
      // Without storage the tab is kept as long as the page.
    }
  });
  let stored = null;
  try {
    stored = localStorage.getItem(TAB_KEY);
  } catch {
    // No storage: the first tab.
  }
  selectTab(stored !== null && hasTab(stored) ? stored : FIRST_TAB);

  // Presets: a working list that typing changes; leaving a changed entry, deleting one and
  // saving replace it with what the back end stored (trimmed, cut, without empty entries
  // and duplicates).
  const presetList = byId('chatPresetList');
  let presets = [];
  const drawPresets = () => {
    if (presets.length === 0) {
      presetList.replaceChildren(make('div', 'set-preset-empty', t('set.chatPreset.empty')));
      return;
    }
    presetList.replaceChildren(...presets.map((text, index) => {
      const row = make('div', 'set-preset-row');
      const input = make('input', 'set-preset-input');
      input.type = 'text';
      input.maxLength = PRESET_MAX_LENGTH;
      input.placeholder = t('set.chatPreset.ph');
      input.value = text;
      input.dataset.index = String(index);
      const remove = make('button', 'set-preset-del', '×');
      remove.type = 'button';
      remove.title = t('set.chatPreset.del');
      remove.dataset.index = String(index);
      row.append(input, remove);
      return row;
    }));
  };
  const loadPresets = async () => {
    let config = null;
    try {
      config = await chatConfig();
    } catch {
      // An empty list.
    }
    presets = Array.isArray(config?.presets) ? config.presets.map(String) : [];
    drawPresets();
  };
  const savePresets = async () => {
    try {
      await chatSetPresets([...presets]);
    } catch (err) {
      page.toast(err);
      return;
    }
    await loadPresets();
  };
  scope.on(presetList, 'input', (e) => {
    const index = Number(e.target.dataset.index);
    if (e.target.matches('.set-preset-input') && index < presets.length) presets[index] = e.target.value;
  });
  scope.on(presetList, 'change', (e) => {
    if (e.target.matches('.set-preset-input')) savePresets();
  });
  scope.on(presetList, 'click', (e) => {
    const remove = e.target.closest('.set-preset-del');
    if (!remove) return;
    presets.splice(Number(remove.dataset.index), 1);
    drawPresets();
    savePresets();
  });
  scope.on(byId('chatPresetAdd'), 'click', () => {
    if (presets.length >= MAX_PRESETS) {
      page.toast(t('set.chatPreset.full'));
      return;
    }
    presets.push('');
    drawPresets();
    presetList.querySelector('.set-preset-row:last-child .set-preset-input').focus();
  });

  // Timing: filled only at opening, so that a snapshot cannot overwrite a value being typed;
  // the back end clamps what it stores, which shows at the next opening.
  const fillTiming = () => {
    const snapshot = page.state.snapshot;
    for (const { id, field, fallback } of TIMING) {
      const value = snapshot?.[field];
      byId(id).value = String(typeof value === 'number' ? value : fallback);
    }
  };
  const timingValue = ({ id, fallback }) => {
    const text = byId(id).value;
    const value = Number(text);
    return text === '' || !Number.isFinite(value) || value === 0 ? fallback : value;
  };
  const saveTiming = async () => {
    try {
      await chatSetTiming(...TIMING.map(timingValue));
      return true;
    } catch (err) {
      page.toast(err);
      return false;
    }
  };
  for (const { id } of TIMING) scope.on(byId(id), 'change', saveTiming);
  scope.on(byId('tmReset'), 'click', async () => {
    for (const { id, fallback } of TIMING) byId(id).value = String(fallback);
    if (await saveTiming()) page.toast(t('set.timing.saved'));
  });

  const overlayButton = byId('setResetOverlays');
  const resetOverlays = async () => {
    overlayButton.disabled = true;
    try {
      const reply = await resetOverlayPositions();
      page.toast(typeof reply === 'string' && reply ? reply : t('overlay.reset.done'));
    } catch (err) {
      page.toast(t('overlay.reset.fail'));
      console.error(`[OVERLAY-RESET] failed: ${err}`);
    } finally {
      overlayButton.disabled = false;
    }
  };
  scope.on(overlayButton, 'click', () =>
    page.showConfirm(t('overlay.reset.title'), t('overlay.reset.msg'), t('overlay.reset.ok'), resetOverlays));

  const open = () => {
    hotkeys.stopRecording();
    fillTiming();
    loadPresets();
    modal.classList.remove('hidden');
  };
  const close = () => {
    modal.classList.add('hidden');
    hotkeys.stopRecording();
  };
  scope.on(byId('settingsBtn'), 'click', open);
  scope.on(byId('hkEditBtn'), 'click', open);
  scope.on(byId('setClose'), 'click', close);
  scope.on(byId('setDone'), 'click', close);
  scope.on(modal, 'mousedown', (e) => {
    if (e.target === modal) close();
  });
  scope.on(byId('setReset'), 'click', hotkeys.restoreDefaults);

  return { open, renderHotkeys: hotkeys.draw };
}

// macro_grid.js - the whitelist's key caps: selecting a key, removing one, and recording a
// new one from the next key or mouse press on the page.
import { addKey, removeKey } from '../api.js';
import { byId, make, setShown, setText } from '../lib/dom.js';
import { keyAbbr, keyNameOf, mouseButtonName } from './macro_keys.js';
import { profileKeys } from './macro_state.js';

/**
 * Binds the grid; gives renderGrid(). `hooks.selected()` redraws what shows the selected key
 * (the parameters and the description).
 */
export function mountMacroGrid(scope, page, hooks) {
  const state = page.macro;
  const grid = byId('keycapGrid');

  const select = (key) => {
    state.selected = key;
    renderGrid();
    hooks.selected();
  };

  const remove = async (key) => {
    try {
      await removeKey(key);
    } catch (err) {
      page.toast(err);
      return;
    }
    await page.refresh().catch(() => {});
    if (state.selected === key) state.selected = profileKeys(page.state.snapshot)[0]?.key ?? null;
    renderGrid();
    hooks.selected();
  };

  const setRecording = (on) => {
    state.recording = on;
    renderGrid();
  };

  // One call at a time: the presses that follow while it runs are not recorded.
  const record = async (name) => {
    state.recording = false;
    try {
      await addKey(name);
    } catch (err) {
      page.toast(err);
      renderGrid();
      return;
    }
    state.selected = name;
    renderGrid();
    await page.refresh().catch(() => {});
  };

  const cap = (entry) => {
    const el = make('div', 'keycap');
    el.classList.toggle('sel', entry.key === state.selected);
    el.dataset.key = entry.key;
    const remover = make('span', 'cap-del', '×');
    remover.title = `${page.t('scheme.del.title')} ${entry.key}`;
    remover.addEventListener('click', (e) => {
      e.stopPropagation();
      remove(entry.key);
    });
    el.append(make('span', 'cap-name', keyAbbr(entry.key)), make('span', 'cap-ms', String(entry.interval_ms)), remover);
    el.addEventListener('click', () => select(entry.key));
    return el;
  };

  const renderGrid = () => {
    const keys = profileKeys(page.state.snapshot);
    setText(byId('wlCount'), page.t('wl.count', { n: keys.length, max: '∞' }));
    setShown(byId('recordHint'), state.recording);
    const adder = make('div', 'keycap add', state.recording ? '?' : '+');
    adder.id = 'keycapAdd';
    adder.classList.toggle('recording', state.recording);
    adder.title = page.t(state.recording ? 'whitelist.recording' : 'whitelist.add');
    adder.addEventListener('click', () => setRecording(!state.recording));
    grid.replaceChildren(...keys.map(cap), adder);
  };

  scope.on(
    document,
    'keydown',
    (e) => {
      if (!state.recording) return;
      e.preventDefault();
      if (e.key === 'Escape') return setRecording(false);
      const name = keyNameOf(e);
      if (name) record(name);
    },
    true,
  );
  // A press on the add cap itself is its click, which ends the recording.
  scope.on(
    document,
    'mousedown',
    (e) => {
      if (!state.recording || e.target.closest?.('#keycapAdd')) return;
      const name = mouseButtonName(e.button);
      if (!name) return;
      e.preventDefault();
      record(name);
    },
    true,
  );

  return { renderGrid };
}

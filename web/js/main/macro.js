// macro.js - the key tool on the main page: the macro tab's profile bar, key caps and
// parameter column, and its parts of the header and the footer, all drawn from the engine
// snapshot; every change goes through a back-end command and a fresh snapshot.
//
// The sequence editor, where it is mounted, is page.sequences ({dropWorkingCopy(), sync(snapshot)})
// and the settings panel page.settings ({renderHotkeys()}).
import { mountMacroEngine } from './macro_engine.js';
import { mountMacroFooter } from './macro_footer.js';
import { mountMacroGrid } from './macro_grid.js';
import { mountMacroParams } from './macro_params.js';
import { mountMacroProfiles } from './macro_profiles.js';
import { createMacroState } from './macro_state.js';

/**
 * Mounts the key tool; page.macro is its state. Gives apply(snapshot), the key tool's part of
 * applySnap, renderAll() (every part drawn again, for a language switch), polled(snapshot)
 * for the snapshot poll's answers, openNameDialog and closeNameDialog (the sequence editor
 * shares the dialog) and openGuide (the G HUB guide).
 */
export function mountMacro(scope, page) {
  page.macro = createMacroState();
  const state = page.macro;
  const selected = () => {
    grid.renderGrid();
    params.renderParams();
    params.renderDesc();
  };
  const footer = mountMacroFooter(scope, page);
  const params = mountMacroParams(scope, page, { edited: () => grid.renderGrid() });
  const grid = mountMacroGrid(scope, page, { selected: () => (params.renderParams(), params.renderDesc()) });
  const profiles = mountMacroProfiles(scope, page, { selected });
  const engine = mountMacroEngine(scope, page, { stats: footer.renderStats, character: params.character });

  const render = (announce) => {
    const snapshot = page.state.snapshot;
    engine.renderStatus(announce);
    profiles.renderSchemePills();
    grid.renderGrid();
    params.renderParams();
    params.renderDesc();
    footer.renderBackend();
    footer.renderStats(snapshot);
    footer.updateHotkeyUI(snapshot);
  };

  const apply = (snapshot) => {
    state.mode = typeof snapshot.phase === 'string' ? snapshot.phase : 'idle';
    state.currentKey = typeof snapshot.currentKey === 'string' && snapshot.currentKey ? snapshot.currentKey : null;
    state.lghubAvailable = snapshot.lghubAvailable === true;
    footer.mirror(snapshot);
    render(true);
  };

  return {
    apply,
    renderAll: () => render(false),
    polled: params.character,
    openNameDialog: profiles.openNameDialog,
    closeNameDialog: profiles.closeNameDialog,
    openGuide: footer.openGuide,
  };
}

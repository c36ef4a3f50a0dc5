// main.js - the main window's page: its frame (header, view tabs, footer, dialogs, toast) and
// the helpers every panel of it uses, which are also page globals: t, tHtml and applyI18n
// (from i18n.js), esc, toast, showConfirm, showConfirmWide, switchTabIdx, refresh (also
// refreshSnap), applySnap, and the colour theme's currentTheme and applyTheme; its
// renderI18n redraws what the panels write themselves (the skin centre's, the key tool's, the
// sequence editor's and the combat data tab's).
//
// Boot: the dictionary has chosen the language when this runs; the controls are bound, the
// combat data tab is shown (the markup shows it already, so nothing else flashes), the
// snapshot poll starts, then the theme and the texts are applied and the snapshot is fetched
// once. body[data-ready] is set after that fetch, answered or not.
import { onCharacterIdentified, onConfigChanged } from './api.js';
import { applyI18n, t, tHtml } from './i18n.js';
import { esc } from './lib/dom.js';
import { createScope } from './lib/scope.js';
import { mountCombatTab } from './main/combat_tab.js';
import { mountConfirm } from './main/confirm.js';
import { mountHeader } from './main/header.js';
import { mountLangPicker } from './main/lang_picker.js';
import { mountMacro } from './main/macro.js';
import { mountSequenceEditor } from './main/sequence_editor.js';
import { mountSettings } from './main/settings_panel.js';
import { mountSiteLink } from './main/site_link.js';
import { mountSkinCentre } from './main/skin_centre.js';
import { mountSnapshot } from './main/snapshot.js';
import { mountTabs, TAB } from './main/tabs.js';
import { applyTheme, currentTheme } from './main/theme.js';
import { mountToast } from './main/toast.js';

/** Mounts the frame into `scope`; resolves once the first snapshot was asked for. */
export async function mountMain(scope) {
  const page = { t, tHtml, state: { snapshot: null } };
  page.toast = mountToast(scope);
  const { showConfirm, showConfirmWide } = mountConfirm(scope, page);
  Object.assign(page, { showConfirm, showConfirmWide });
  page.tabs = mountTabs(scope, page);
  const picker = mountLangPicker(scope, page);
  page.header = mountHeader(scope, { openLangPicker: picker.open });
  mountSiteLink(scope);
  const skinCentre = mountSkinCentre(scope, page);
  page.keyTool = mountMacro(scope, page);
  page.settings = mountSettings(scope, page);
  page.sequences = mountSequenceEditor(scope, page);
  page.tabs.switchTabIdx(TAB.meter);
  const combatTab = mountCombatTab(scope, page);
  const { refresh, applySnap } = mountSnapshot(scope, page);
  Object.assign(page, { refresh, applySnap });
  const refreshQuietly = () => refresh().catch((err) => console.error('[snapshot] refresh failed', err));
  scope.hold(onConfigChanged(refreshQuietly));
  scope.hold(onCharacterIdentified(refreshQuietly));
  Object.assign(globalThis, {
    esc,
    toast: page.toast,
    showConfirm,
    showConfirmWide,
    switchTabIdx: page.tabs.switchTabIdx,
    refresh,
    refreshSnap: refresh,
    applySnap,
    currentTheme,
    applyTheme,
    // The texts the panels write themselves; a panel that fails leaves the others drawn.
    renderI18n: () => {
      for (const [name, redraw] of [
        ['the skin centre', skinCentre.renderTexts],
        ['the key tool', page.keyTool.renderAll],
        ['the sequence editor', page.sequences.renderSeqI18n],
        ['the combat data tab', combatTab.renderTexts],
      ]) {
        try {
          redraw();
        } catch (err) {
          console.error(`[i18n] ${name} failed to redraw`, err);
        }
      }
    },
  });

  applyTheme(currentTheme());
  applyI18n();
  await refreshQuietly();
}

/** The scope of the page's own mount. */
export const pageScope = createScope();
mountMain(pageScope).then(() => {
  document.body.dataset.ready = 'true';
});

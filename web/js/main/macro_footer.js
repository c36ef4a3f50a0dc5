// macro_footer.js - the key tool's parts of the footer: the output-backend cards with the
// G HUB guide, the run statistics, the hotkey labels and the debug-log and quick-chat boxes.
import { chatSetEnabled, lghubDownloadAddress, setBackend, setDebugMode } from '../api.js';
import { getLang } from '../i18n.js';
import { byId, make, setShown, setText } from '../lib/dom.js';
import { fmtTime } from '../lib/format.js';
import { currentBackend } from './macro_state.js';
import { openSettingAddress } from './site_link.js';

const BACKEND_ROWS = [
  { id: 'vendor', name: 'backend.vendor.name', desc: 'backend.vendor.desc', disabled: false, tag: null },
  { id: 'lghub', name: 'backend.lghub.name', desc: 'backend.lghub.desc', disabled: false, tag: 'backend.rec' },
  { id: 'hw', name: 'backend.hw.name', desc: 'backend.hw.desc', disabled: true, tag: 'backend.coming' },
];

/** Binds the footer's controls; gives renderBackend, renderStats, updateHotkeyUI and mirror. */
export function mountMacroFooter(scope, page) {
  const state = page.macro;
  const guide = byId('lghubGuide');

  const onBackendClick = async (row) => {
    const name = page.t(row.name);
    if (row.disabled) return page.toast(page.t('backend.soon', { name }));
    if (row.id === 'lghub' && state.lghubAvailable === false) return setShown(guide, true);
    try {
      await setBackend(row.id);
    } catch (err) {
      return page.toast(err);
    }
    page.toast(page.t('backend.switched', { name }));
    await page.refresh().catch(() => {});
  };

  const renderBackend = () => {
    const current = currentBackend(page.state.snapshot);
    const cards = BACKEND_ROWS.map((row) => {
      const card = make('div', 'backend-card');
      card.dataset.backend = row.id;
      card.classList.toggle('on', row.id === current);
      card.classList.toggle('locked', row.disabled);
      const head = make('div', 'bk-head', page.t(row.name));
      if (row.tag) head.append(make('span', 'bk-tag', page.t(row.tag)));
      if (row.id === 'lghub' && state.lghubAvailable === false) head.append(make('span', 'bk-tag na', page.t('lghub.tag.na')));
      card.append(head, make('div', 'bk-desc', page.t(row.desc)));
      card.addEventListener('click', () => onBackendClick(row));
      return card;
    });
    byId('backendList').replaceChildren(...cards);
    setText(byId('riskHint'), page.t(current === 'lghub' ? 'risk.hint.lghub' : 'risk.hint'));
  };

  const renderStats = (snapshot) => {
    const stats = snapshot?.stats ?? {};
    const total = Number(stats.totalPresses) || 0;
    const seconds = Number(stats.runSeconds) || 0;
    const perKey = stats.perKey && typeof stats.perKey === 'object' ? Object.entries(stats.perKey) : [];
    setText(byId('statPresses'), total.toLocaleString(getLang()));
    setText(byId('statTime'), seconds > 0 ? fmtTime(seconds) : '00:00');
    setText(byId('ratioKeys'), perKey.length ? perKey.map(([key]) => key).join('/') : '—');
    const segments = perKey.map(([key, presses], i) => {
      const segment = make('div', 'ratio-seg');
      const width = (total > 0 ? (Number(presses) / total) * 100 : 0).toFixed(2);
      segment.setAttribute('style', `width: ${width}%; opacity: ${(0.35 + 0.3 * i).toFixed(2)}`);
      segment.title = `${key}: ${presses}`;
      return segment;
    });
    byId('ratioBar').replaceChildren(...segments);
  };

  const updateHotkeyUI = (snapshot) => {
    const hotkeys = snapshot?.hotkeys;
    if (!hotkeys || typeof hotkeys !== 'object') return;
    setText(byId('hkHeader'), page.t('hk.fmt', { toggle: hotkeys.toggle, summon: hotkeys.summon }));
    setText(byId('hkKeyToggle'), String(hotkeys.toggle ?? ''));
    setText(byId('hkKeyPanel'), String(hotkeys.summon ?? ''));
    // The combat data tab's labels, where it shows them.
    for (const [id, key] of [['mtrHkOverlay', 'meterOverlay'], ['mtrHkReset', 'meterReset'], ['mtrHkLock', 'meterLock']]) {
      const label = byId(id);
      if (label) setText(label, String(hotkeys[key] ?? ''));
    }
    page.settings?.renderHotkeys();
  };

  // The snapshot's settings into the boxes, each only when present with its type.
  const mirror = (snapshot) => {
    const box = (id, value) => {
      if (typeof value === 'boolean' && byId(id).checked !== value) byId(id).checked = value;
    };
    box('chatBarToggle', snapshot.chatBarEnabled);
    box('debugModeToggle', snapshot.debugMode);
    if (typeof snapshot.chatHotkey === 'string' && snapshot.chatHotkey) setText(byId('chatBarKey'), snapshot.chatHotkey);
  };

  const bindBox = (id, command, on, off) =>
    scope.on(byId(id), 'change', (e) => {
      const el = e.currentTarget;
      const enabled = el.checked;
      command(enabled).then(
        () => page.toast(page.t(enabled ? on : off)),
        (err) => {
          page.toast(err);
          el.checked = !enabled;
        },
      );
    });
  bindBox('debugModeToggle', setDebugMode, 'debugmode.on', 'debugmode.off');
  bindBox('chatBarToggle', chatSetEnabled, 'chatbar.on', 'chatbar.off');

  scope.on(byId('lgInstallBtn'), 'click', () => openSettingAddress(lghubDownloadAddress));
  scope.on(byId('lgRetryBtn'), 'click', async () => {
    await page.refresh().catch(() => {});
    if (state.lghubAvailable === true) {
      setShown(guide, false);
      page.toast(page.t('lghub.found'));
    } else page.toast(page.t('lghub.still_missing'));
  });
  scope.on(byId('lgGuideClose'), 'click', () => setShown(guide, false));

  return { renderBackend, renderStats, updateHotkeyUI, mirror, openGuide: () => setShown(guide, true) };
}

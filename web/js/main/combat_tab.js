// combat_tab.js - the combat data tab: the header's start-meter button with the satellite
// windows that follow the meter, the reset button, the capture-health and repair bars, and
// the settings card with its sub-tabs (meter look, hotkeys, buff monitor, event reminders,
// engine, PvP meter). The settings are page data (combat_settings.js); only the statistics
// filters go to the back end.
import {
  meterDiagCheck,
  meterOverlayShow,
  meterOverlayShowPassive,
  meterReset,
  meterStart,
  meterStatus,
  meterStop,
  meterSubwindowHide,
  meterSubwindowShow,
  onMeterDiag,
  onMeterHotkeyLock,
  repairWindivertDriver,
} from '../api.js';
import { byId, make, setShown } from '../lib/dom.js';
import { mountBuffPane } from './combat_buff.js';
import {
  clickThroughSwitch,
  colourControl,
  group,
  label,
  labelButton,
  listControl,
  percent,
  row,
  segmentControl,
  sliderControl,
  switchControl,
} from './combat_kit.js';
import { mountPvpPane } from './combat_pvp.js';
import { diagLog, pushFilters, runMigrations, storedValue, switchState } from './combat_settings.js';

export const HEALTH_CHECK_MS = 5000;
export const SATELLITE_RETRY_MS = 600;
const BLOCKED_BY_ANTIVIRUS = 1450;
const FILE_NOT_FOUND = 2;
const SUB_TABS = ['ov', 'hk', 'bf', 'ev', 'be', 'lo', 'pv'];
const HIDDEN_SUB_TABS = ['lo']; // the local-data pane comes with the battle-history pages
const FONTS = [['cascadia', 'Cascadia Code'], ['consolas', 'Consolas'], ['jetbrains', 'JetBrains Mono'], ['yahei', 'Microsoft YaHei']];
const HOTKEY_ROWS = [['meter.hk.overlay', 'meterOverlay', 'Alt+H'], ['meter.hk.reset', 'meterReset', 'Alt+R'], ['meter.hk.lock', 'meterLock', 'Alt+L']];

/** The warning for a degraded capture health {status, errorCode}. */
export function healthWarning(t, health) {
  const code = health?.errorCode;
  if (code === BLOCKED_BY_ANTIVIRUS) return t('meter.diag.blockedRes');
  if (health?.status === 'file_missing' || code === FILE_NOT_FOUND) return t('meter.diag.fileMissing');
  return t('meter.diag.degraded', { code: code ?? '?' });
}

/** Gives renderTexts(), for a language switch. */
export function mountCombatTab(scope, page) {
  const { t } = page;
  runMigrations();
  pushFilters();

  // Sends the pair that shows a satellite window, once more after a pause when it fails.
  const showSatellite = (kind, show) => {
    const shown = () => console.info(`[meter] ${kind} window shown`);
    show().then(shown, (err) => {
      console.warn(`[meter] ${kind} window failed, retrying`, err);
      scope.after(SATELLITE_RETRY_MS, () => show().then(shown, (again) => console.warn(`[meter] ${kind} window failed`, again)));
    });
  };

  let running = false;
  const drawFace = (on) => {
    running = on;
    const state = byId('meterState');
    state.dataset.i18n = on ? 'meter.state.on' : 'meter.state.off';
    state.textContent = t(state.dataset.i18n);
    state.classList.toggle('on', on);
    const button = byId('meterMainBtn');
    button.classList.toggle('running', on);
    button.querySelector('.ico').textContent = on ? '■' : '📊';
    const face = button.querySelector('[data-i18n]');
    face.dataset.i18n = on ? 'meter.main.stop' : 'meter.main.start';
    face.textContent = t(face.dataset.i18n);
  };
  const markRunning = (on) => {
    drawFace(on);
    if (on && switchState('buffEnabled', false)) showSatellite('buff', () => meterSubwindowShow('buff'));
    if (!on) meterSubwindowHide('buff').catch((err) => console.warn('[meter] buff window hide failed', err));
    if (on && storedValue('targetStatusEnabled', 'boolean', false)) {
      showSatellite('target', () => meterSubwindowShow('target').then(() => meterOverlayShowPassive('target')));
    }
    if (!on) meterSubwindowHide('target').catch((err) => console.warn('[meter] target window hide failed', err));
  };
  scope.on(byId('meterMainBtn'), 'click', async () => {
    const was = running;
    try {
      await (was ? meterStop() : meterStart());
    } catch (err) {
      page.toast(String(err));
      return;
    }
    await meterOverlayShow(!was).catch((err) => console.warn('[meter] meter_overlay_show failed', err));
    markRunning(!was);
  });

  // Left column: the meter card and the health bars.
  const left = byId('pageMeter');
  const state = make('span', 'cb-state');
  state.id = 'meterState';
  const head = make('div', 'cb-head');
  head.append(label('span', 'cb-title', 'meter.title'), state);
  const reset = labelButton('cb-btn', 'meter.reset');
  reset.id = 'meterResetBtn';
  const card = make('div', 'cb-card');
  card.append(head, label('div', 'cb-desc', 'meter.desc'), reset);
  const diagBar = make('div', 'cb-diag hidden');
  diagBar.id = 'meterDiagBar';
  const repairBar = make('div', 'cb-repair hidden');
  repairBar.id = 'meterRepairBar';
  const repair = labelButton('cb-btn', 'meter.repair.btn');
  repair.id = 'meterRepairBtn';
  repairBar.append(label('span', 'cb-repair-hint', 'meter.repair.hint'), repair);
  left.append(card, diagBar, repairBar);
  drawFace(false);

  scope.on(reset, 'click', () => meterReset(true).catch((err) => page.toast(String(err))));

  let lastHealthLogged = null;
  let engineFigures = null;
  const renderHealth = (status) => {
    const degraded = status?.degraded === true;
    setShown(diagBar, degraded);
    setShown(repairBar, degraded);
    if (!degraded) return;
    const health = status.captureHealth ?? {};
    diagBar.textContent = healthWarning(t, health);
    const fingerprint = `${health.status}|${health.errorCode}`;
    if (fingerprint === lastHealthLogged) return;
    lastHealthLogged = fingerprint;
    diagLog(`[EVT-METER-DIAG] status=${health.status} code=${health.errorCode}`);
  };
  const readStatus = () =>
    meterStatus().then((status) => {
      if (scope.disposed) return status;
      renderHealth(status);
      engineFigures = status?.engine ?? null;
      renderEngineFigures();
      return status;
    });
  scope.hold(onMeterDiag(() => readStatus().catch(() => {})));
  scope.every(HEALTH_CHECK_MS, () => meterDiagCheck().catch(() => {}));
  scope.on(repair, 'click', async () => {
    repair.disabled = true;
    try {
      await repairWindivertDriver();
      page.showConfirm(t('meter.repair.done'), t('meter.repair.doneMsg'), null, null, true);
    } catch (err) {
      diagLog(`[EVT-CAP-REPAIR-F15] repair_windivert_driver failed: ${err ?? 'null'}`);
      page.showConfirm(t('meter.repair.fail'), t('capture.repairFailedHint'), null, null, true);
    }
    repair.disabled = false;
    await readStatus().catch(() => {});
  });

  // Right column: the settings card.
  const right = byId('pageMeterRight');
  const tabs = make('div', 'cb-subtabs');
  const panes = make('div', 'cb-panes');
  const settingsCard = make('div', 'cb-card cb-settings');
  settingsCard.append(label('div', 'cb-title', 'meter.settings'), tabs, panes, label('div', 'cb-hint', 'meter.set.hint'));
  right.append(settingsCard);

  const overlay = overlayPane(page);
  const buff = mountBuffPane(scope, page);
  const pvp = mountPvpPane(scope, page);
  const paneOf = {
    ov: overlay.el,
    hk: hotkeyPane(),
    bf: buff.el,
    ev: filterPane([group('meter.ev.grp', switchRow('meter.ev.timer', 'eventTimerEnabled', true), switchRow('meter.ev.boss', 'fieldBossTimerEnabled', true)), label('div', 'cb-hint', 'meter.ev.hint')]),
    be: enginePane(),
    lo: make('div'),
    pv: pvp.el,
  };
  for (const id of SUB_TABS) {
    const tab = labelButton('sub-tab', `meter.sub.${id}`);
    tab.dataset.sub = id;
    setShown(tab, !HIDDEN_SUB_TABS.includes(id));
    const holder = make('span', 'cb-subtab-wrap');
    holder.append(tab);
    if (id === 'bf') holder.append(make('span', 'cb-old-mark', '旧'));
    tabs.append(holder);
    paneOf[id].classList.add('cb-pane');
    paneOf[id].dataset.pane = id;
    panes.append(paneOf[id]);
  }
  const showPane = (id) => {
    for (const tab of tabs.querySelectorAll('[data-sub]')) tab.classList.toggle('on', tab.dataset.sub === id);
    for (const [key, pane] of Object.entries(paneOf)) setShown(pane, key === id);
    if (id === 'bf') buff.entered();
  };
  scope.on(tabs, 'click', (e) => {
    const id = e.target.closest('[data-sub]')?.dataset.sub;
    if (id) showPane(id);
  });
  showPane('ov');

  scope.hold(onMeterHotkeyLock(() => {
    const next = !overlay.locked.on();
    overlay.locked.set(next);
    const key = page.state.snapshot?.hotkeys?.meterLock ?? 'Alt+L';
    page.toast(next ? t('meter.hk.lockOn', { key }) : t('meter.hk.lockOff'));
  }));

  function renderEngineFigures() {
    const figures = engineFigures;
    const shown = {
      meterEngineTick: figures ? `${figures.tickMs}ms` : '--',
      meterEngineBuffer: figures ? `${Math.round(figures.receiveBufferBytes / 1024)} KB` : '--',
      meterEngineStall: figures ? `${figures.stallMs}ms` : '--',
    };
    for (const [id, text] of Object.entries(shown)) byId(id).textContent = text;
  }
  renderEngineFigures();

  readStatus()
    .then((status) => markRunning(status?.running === true))
    .catch(() => {});

  return {
    renderTexts() {
      buff.renderTexts();
      pvp.renderTexts();
    },
  };
}

// A switch that pushes the filters after every change.
function switchRow(labelKey, key, fallback) {
  return row(labelKey, switchControl(key, fallback, { after: pushFilters }).el);
}

function filterPane(children) {
  const pane = make('div');
  pane.append(...children);
  return pane;
}

function overlayPane(page) {
  const hint = label('div', 'cb-hint cb-ct-hint', 'meter.set.clickThrough.hint');
  const clickThrough = clickThroughSwitch(page, {
    key: 'clickThrough',
    target: 'meter',
    titleKey: 'meter.set.clickThrough',
    warnKey: 'meter.set.clickThrough.warn',
    wide: true,
    applied: pushFilters,
    failText: () => page.t('meter.set.ct.fail'),
    done: (on) => page.toast(page.t(on ? 'meter.set.ct.on' : 'meter.set.ct.off')),
    shown: (on) => setShown(hint, on),
  });
  const locked = switchControl('locked', false, { after: pushFilters });
  const show = group(
    'meter.ov.grpShow',
    switchRow('meter.set.showName', 'showPlayerName', true),
    switchRow('meter.set.showServer', 'showServerName', false),
    switchRow('meter.set.showDamage', 'showDamage', true),
    switchRow('meter.set.showDps', 'showDps', true),
    switchRow('meter.set.showBoss', 'showBoss', true),
    switchRow('meter.set.maskName', 'maskPlayerName', false),
    switchRow('meter.set.hideUnknown', 'hideUnknownPlayers', true),
    switchRow('meter.set.showPossibleBoss', 'showPossibleBoss', true),
    switchRow('meter.set.noAutoReset', 'noAutoReset', false),
    row('meter.set.dmgFmt', segmentControl('dmgFormat', [['wan', 'meter.ov.fmtWan'], ['km', 'meter.ov.fmtKm']], 'wan')),
    row('meter.set.pctMode', segmentControl('pctMode', [['share', 'meter.ov.pctShare'], ['contrib', 'meter.ov.pctContrib']], 'contrib')),
  );
  const alpha = (key) => sliderControl(key, { min: 10, max: 100, step: 5, fallback: 100, format: percent });
  const colours = group(
    'meter.ov.grpColor',
    row('meter.ov.myColor', colourControl('myColor', '#8B5CF6'), alpha('myColorAlpha')),
    row('meter.ov.mateColor', colourControl('mateColor', '#94A3B8'), alpha('mateColorAlpha')),
  );
  const win = group(
    'meter.ov.grpWin',
    row('meter.ov.font', listControl('fontFamily', FONTS, 'cascadia')),
    row('meter.set.lock', locked.el),
    row('meter.set.clickThrough', clickThrough.el),
    hint,
    switchRow('meter.set.alwaysTop', 'alwaysOnTop', true),
    switchRow('meter.set.autoHide', 'autoHide', false),
    switchRow('meter.set.autoFit', 'autoFit', true),
    row('meter.set.uiScale', sliderControl('uiScale', { min: 70, max: 150, step: 5, fallback: 100, format: percent })),
    row('meter.set.bgOpacity', sliderControl('bgOpacity', { min: 30, max: 100, step: 2, fallback: 88, format: percent })),
    row('meter.set.detailPop', segmentControl('detailPop', [['follow', 'meter.ov.popFollow'], ['center', 'meter.ov.popCenter']], 'follow')),
  );
  return { el: filterPane([show, colours, win]), locked };
}

function hotkeyPane() {
  const rows = HOTKEY_ROWS.map(([labelKey, slot, fallback]) => {
    const key = make('span', 'key-label', fallback);
    key.dataset.hotkey = slot;
    return row(labelKey, key);
  });
  return filterPane([...rows, label('div', 'cb-hint', 'meter.hk.hint')]);
}

function enginePane() {
  const figure = (labelKey, id) => {
    const value = make('span', 'cb-value');
    value.id = id;
    return row(labelKey, value);
  };
  return filterPane([
    group(
      'meter.be.grpStat',
      switchRow('meter.be.bossOnly', 'bossOnly', true),
      switchRow('meter.be.myMuzhuang', 'myMuzhuangOnly', true),
      row('meter.be.maxPlayers', sliderControl('maxPlayers', { min: 5, max: 20, step: 1, fallback: 10, after: pushFilters })),
    ),
    group(
      'meter.be.grpEngine',
      figure('meter.be.snapshot', 'meterEngineTick'),
      figure('meter.be.packet', 'meterEngineBuffer'),
      figure('meter.be.stall', 'meterEngineStall'),
    ),
    label('div', 'cb-hint', 'meter.be.hint'),
  ]);
}

// meter.js - the live meter window: its parts (header, rows, window size, the diagnosis bar,
// title bar, skill preview, report sharing with the boss-kill tip, the one-minute button, the
// PvP view and the event reminder strip) mounted into one scope, the overlay settings applied
// from page storage and every "meter-snapshot" drawn at the next frame.
import { meterDbgLog, meterStatus, meterUiIcons, onMeterSettingsChanged, onMeterSnapshot, setWindowClickThrough } from './api.js';
import { currentWindow } from './bridge.js';
import { byId, setShown } from './lib/dom.js';
import { dropFrameWork, inNextFrame } from './lib/frames.js';
import { pauseAnimationsWhileHidden } from './lib/hidden_page.js';
import { createDictionary, LANG_KEY } from './lib/i18n.js';
import { objectPayload } from './lib/payload.js';
import { createScope } from './lib/scope.js';
import { readStored } from './lib/storage.js';
import { applyTheme, THEME_KEY } from './lib/theme.js';
import { mountDiagnostics } from './meter/diagnostics.js';
import { METER_TEXTS } from './meter/dictionary.js';
import { mountEventStrip } from './meter/event_strip.js';
import { mountHeader } from './meter/header.js';
import { mountKillTip } from './meter/kill_tip.js';
import { mountMinuteTimer } from './meter/minute_timer.js';
import { mountPvpView } from './meter/pvp_view.js';
import { mountRows } from './meter/rows.js';
import { readSettings, rgbaOf } from './meter/settings.js';
import { mountShare } from './meter/share.js';
import { mountSkillPreview } from './meter/skill_preview.js';
import { mountTitleBar } from './meter/title_bar.js';
import { mountWindowSize } from './meter/window_size.js';

const SETTINGS_KEY = 'meter-overlay-settings';
const DEFAULT_MATE_COLOR = 'rgba(148,163,184,.55)';
const FONTS = {
  cascadia: "'Cascadia Code',Consolas,monospace",
  consolas: 'Consolas,monospace',
  jetbrains: "'JetBrains Mono',Consolas,monospace",
  yahei: "'Microsoft YaHei',sans-serif",
};

function readStoredSettings() {
  return readSettings(readStored(SETTINGS_KEY, {}));
}

function dbg(msg) {
  meterDbgLog(String(msg)).catch(() => {});
}

function applyStyleSettings(settings) {
  const body = document.body.classList;
  body.toggle('cfg-hide-name', !settings.showPlayerName);
  body.toggle('cfg-hide-dmg', !settings.showDamage);
  body.toggle('cfg-hide-dps', !settings.showDps);
  body.toggle('cfg-hide-boss', !settings.showBoss);
  body.toggle('cfg-locked', settings.locked);
  body.toggle('cfg-mask-name', settings.maskPlayerName);
  document.body.style.zoom = String(settings.uiScale / 100);
  const style = document.documentElement.style;
  const a = settings.bgOpacity / 100;
  style.setProperty('--bg-0', `rgba(10,14,22,${a.toFixed(2)})`);
  style.setProperty('--bg-1', `rgba(20,26,38,${Math.min(1, a + 0.04).toFixed(2)})`);
  const self = rgbaOf(settings.myColor, settings.myColorAlpha / 100);
  if (self) {
    style.setProperty('--self-color', self);
    style.setProperty('--self-glow', rgbaOf(settings.myColor, (settings.myColorAlpha / 100) * 0.45));
  } else {
    style.removeProperty('--self-color');
    style.removeProperty('--self-glow');
  }
  style.setProperty('--other-color', rgbaOf(settings.mateColor, settings.mateColorAlpha / 100) ?? DEFAULT_MATE_COLOR);
  if (FONTS[settings.fontFamily]) style.setProperty('--mono', FONTS[settings.fontFamily]);
}

/** Mounts the meter page into `scope`; resolves once the first settings are applied. */
export async function mountMeter(scope) {
  const dictionary = createDictionary(METER_TEXTS);
  const state = {
    settings: readSettings({}),
    lastTotal: null, // the total of the last drawn snapshot: an unchanged total draws nothing
    lastSnapshot: null,
    hasData: false,
    compact: false,
    icons: { classes: {}, boss: null, aether: null },
    lastClickThrough: null,
  };
  // The parts below reach each other through `page`, only once all are mounted.
  const page = {
    t: dictionary.t,
    dbg,
    settings: () => state.settings,
    icons: () => state.icons,
    compact: () => state.compact,
    pvpView: () => pvp.active(),
    /** The compact state and the window height after something was shown or hidden. */
    layout: () => {
      updateCompact();
      size.autoHeight();
    },
    viewChanged: () => header.drawTarget(state.lastSnapshot?.lastTargetInfo ?? null),
    clearChangeMarker: () => {
      state.lastTotal = null;
    },
    resetKillWatch: () => killTip.reset(),
    beforeReset: () => {
      state.lastTotal = null;
      killTip.reset();
      minute.cancel('reset button');
    },
    share: () => share.send(),
  };
  const header = mountHeader(scope, page);
  const rows = mountRows(scope, page);
  const size = mountWindowSize(scope, page);
  const diagnostics = mountDiagnostics(scope, page);
  mountTitleBar(scope, page);
  const preview = mountSkillPreview(scope, page);
  const share = mountShare(scope, page);
  const killTip = mountKillTip(scope, page);
  const minute = mountMinuteTimer(scope, page);
  const pvp = mountPvpView(scope, page);
  const eventStrip = mountEventStrip(scope, page);
  const drawKey = {};
  scope.hold(() => dropFrameWork(drawKey));

  // No data: no combat data in the boss view, no opponent in the PvP view.
  const updateCompact = () => {
    const noData = pvp.active() ? !pvp.hasOpponents() : !state.hasData;
    const compact = state.settings.autoHide && noData;
    if (compact === state.compact) return;
    state.compact = compact;
    document.body.classList.toggle('compact', compact);
    dbg(`compact ${compact ? 'ON (no combat data)' : 'OFF (has data)'}`);
    if (compact) header.pollPing();
  };

  const showWaitIdent = (shown) => {
    const wait = byId('waitIdent');
    if (shown && wait.parentElement !== byId('playerList')) byId('playerList').append(wait);
    setShown(wait, shown);
  };

  const draw = () => {
    const snapshot = state.lastSnapshot;
    if (!snapshot || snapshot.totalDamage === state.lastTotal) return;
    state.lastTotal = snapshot.totalDamage;
    const target = snapshot.lastTargetInfo ?? null;
    const infos = snapshot.combatInfos ?? {};
    header.drawTarget(target);
    if (infos.mainActorId === null || infos.mainActorId === undefined) {
      rows.clear();
      setShown(byId('emptyHint'), false);
      showWaitIdent(true);
      state.lastTotal = null; // the first snapshot after identification is drawn
      state.hasData = false;
    } else {
      const list = snapshot.lastTargetAllPlayersOverviewStats ?? [];
      showWaitIdent(false);
      setShown(byId('emptyHint'), !list.length);
      state.hasData = list.length > 0;
      if (list.length) rows.draw(list, infos, target);
      else rows.clear();
      preview.restyle();
      header.drawStatus(list, infos, target);
    }
    updateCompact();
    size.autoHeight();
  };
  const redraw = () => {
    state.lastTotal = null;
    inNextFrame(drawKey, draw);
  };

  const receive = (payload) => {
    const snapshot = objectPayload(payload);
    if (!snapshot) return;
    dbg(`meter-snapshot recv: total=${snapshot.totalDamage} rows=${snapshot.lastTargetAllPlayersOverviewStats?.length ?? 0}`);
    killTip.see(snapshot);
    minute.see(snapshot);
    state.lastSnapshot = snapshot;
    inNextFrame(drawKey, draw);
  };

  const applySettings = (settings) => {
    state.settings = settings;
    dbg(`meter-cfg: ${JSON.stringify(settings)}`);
    applyStyleSettings(settings);
    if (settings.clickThrough !== state.lastClickThrough) {
      state.lastClickThrough = settings.clickThrough;
      setWindowClickThrough('meter', settings.clickThrough).catch((err) =>
        dbg(`set_window_click_through failed: ${err}`));
    }
    currentWindow.setAlwaysOnTop(settings.alwaysOnTop).catch(() => {});
    rows.settingsApplied();
    redraw();
    updateCompact();
    return size.sizeForSettings();
  };

  const applyIcons = (reply) => {
    state.icons = {
      classes: reply?.classes && typeof reply.classes === 'object' ? reply.classes : {},
      boss: typeof reply?.boss === 'string' ? reply.boss : null,
      aether: typeof reply?.aether === 'string' ? reply.aether : null,
    };
    header.applyIcons(state.icons);
    redraw();
  };

  dbg('meter.js started (bridge present)');
  scope.on(window, 'error', (e) => dbg(`JS ERROR: ${e.message} ${e.filename}:${e.lineno}`));
  applyTheme();
  const settings = readStoredSettings();
  meterUiIcons().then(
    (reply) => scope.disposed || applyIcons(reply),
    (err) => dbg(`meter_ui_icons failed: ${err}`),
  );
  scope.hold(onMeterSnapshot(receive));
  scope.hold(onMeterSettingsChanged((payload) => applySettings(readSettings(payload))));
  scope.on(window, 'meter-settings-changed', (e) => applySettings(readSettings(e.detail)));
  scope.on(window, 'storage', (e) => {
    if (e.key === SETTINGS_KEY) applySettings(readStoredSettings());
    else if (e.key === THEME_KEY) location.reload();
    else if (e.key === LANG_KEY) {
      dictionary.setLang(e.newValue);
      dictionary.apply();
      minute.paint();
      redraw();
      diagnostics.refresh();
    }
  });
  pvp.restore();
  diagnostics.refresh();
  eventStrip.start();
  minute.restore();
  dictionary.apply();
  await applySettings(settings);
  if (scope.disposed) return;
  try {
    const status = await meterStatus();
    dbg(`meter_status: running=${status?.running}`);
    if (status?.running === false && !scope.disposed) setShown(byId('emptyHint'), true);
  } catch (err) {
    dbg(`meter_status failed: ${err}`);
  }
  if (scope.disposed) return;
  updateCompact();
  size.autoHeight();
}

/** The scope of the page's own mount; a test may dispose it and mount afresh. */
pauseAnimationsWhileHidden();
export const pageScope = createScope();
mountMeter(pageScope).then(() => {
  document.body.dataset.ready = 'true';
});

// combat_settings.js - the meter windows' settings as the combat data tab keeps them: one JSON
// object in page storage (only the keys the user changed), written whole on every change and
// announced to every window; the one-time clean-ups of keys whose meaning changed; the
// statistics filters the back end applies; and the tab's diagnostic log line.
import { announceMeterSettingsChanged, evtDiag, meterSetFilters, uiDbgLog } from '../api.js';

export const SETTINGS_KEY = 'meter-overlay-settings';

// Each marker with the keys removed once, before the settings are first read.
const MIGRATIONS = [
  ['meter-filter-migrated-v1', ['bossOnly', 'myMuzhuangOnly', 'hideUnknownPlayers']],
  ['meter-pctmode-migrated-v1', ['pctMode']],
  ['meter-showname-migrated-v1', ['showPlayerName']],
];

// The filters' defaults; the page never sends pvpModeOn or partyOnly.
const FILTER_FLAGS = { bossOnly: true, myMuzhuangOnly: true, hideUnknownPlayers: true, showPossibleBoss: true, noAutoReset: false };
const DEFAULT_MAX_PLAYERS = 10;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/** The stored settings; {} when absent or unparsable. */
export function readSettings() {
  try {
    const value = JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? 'null');
    return isObject(value) ? value : {};
  } catch {
    return {};
  }
}

/** A switch's state: the stored value when the key is present, else `fallback`. */
export function switchState(key, fallback) {
  const settings = readSettings();
  return Object.hasOwn(settings, key) ? Boolean(settings[key]) : fallback;
}

/** A stored value of `type` ("number" or "string"), else `fallback`. */
export function storedValue(key, type, fallback) {
  const value = readSettings()[key];
  return typeof value === type ? value : fallback;
}

/** Stores `key`, writes the whole object back and tells every window (this one too). */
export function writeSetting(key, value) {
  const settings = readSettings();
  settings[key] = value;
  localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  announceMeterSettingsChanged(settings).catch(() => {});
  window.dispatchEvent(new CustomEvent('meter-settings-changed', { detail: settings }));
  return settings;
}

export function runMigrations() {
  for (const [marker, keys] of MIGRATIONS) {
    try {
      if (localStorage.getItem(marker) === '1') continue;
      const settings = readSettings();
      const present = keys.filter((key) => Object.hasOwn(settings, key));
      for (const key of present) delete settings[key];
      if (present.length) localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
      localStorage.setItem(marker, '1');
    } catch (err) {
      console.error('[meter] settings migration failed', marker, err);
    }
  }
}

/** The filters as the back end takes them, from the stored settings. */
export function filtersOf(settings) {
  const filters = {};
  for (const [key, fallback] of Object.entries(FILTER_FLAGS))
    filters[key] = Object.hasOwn(settings, key) ? Boolean(settings[key]) : fallback;
  filters.maxPlayerCount = typeof settings.maxPlayers === 'number' ? settings.maxPlayers : DEFAULT_MAX_PLAYERS;
  return filters;
}

export function pushFilters() {
  const f = filtersOf(readSettings());
  meterSetFilters(f.bossOnly, f.myMuzhuangOnly, f.hideUnknownPlayers, f.maxPlayerCount, f.showPossibleBoss, f.noAutoReset)
    .catch((err) => console.warn('[meter] meter_set_filters failed', err));
}

/** The tab's diagnostic line, "[EVT] "-prefixed unless it is an "[EVT…" line already. */
export function diagLog(msg) {
  const line = String(msg).startsWith('[EVT') ? String(msg) : `[EVT] ${msg}`;
  evtDiag(line).catch(() => uiDbgLog(line).catch(() => {}));
}

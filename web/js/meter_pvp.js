// meter_pvp.js - the PvP board window: the kill feed of "meter-pvp-death" events and the PvP
// scoreboard of meter_pvp_stats, sorted by damage or by kills. The store settles the counters
// when a player dies; the board asks again after every death and every 10 s.
import { meterPvpStats, meterSubwindowHide, onMeterPvpDeath } from './api.js';
import { currentWindow } from './bridge.js';
import { byId, make, setLines, setShown, setText, setTitle } from './lib/dom.js';
import { fmtNumUncarried } from './lib/format.js';
import { createDictionary } from './lib/i18n.js';
import { objectPayload } from './lib/payload.js';
import { createScope } from './lib/scope.js';
import { applyTheme } from './lib/theme.js';
import { clockText, counter, killerName, pushFeed, sortedRows, totalKills } from './meter_pvp/board.js';
import { PVP_TEXTS } from './meter_pvp/dictionary.js';

const SORT_KEY = 'meter-pvp-sort';
const REFRESH_MS = 10_000;

const storedOrder = () => (localStorage.getItem(SORT_KEY) === 'kill' ? 'kill' : 'damage');

/** Mounts the PvP board into `scope`; resolves once the first scoreboard reply was drawn. */
export async function mountMeterPvp(scope) {
  const dictionary = createDictionary(PVP_TEXTS);
  const { t } = dictionary;
  const state = { rows: [], feed: [], order: storedOrder() };

  const cell = (cls, text) => make('span', cls, text);
  const drawBoard = () => {
    const rows = sortedRows(state.rows, state.order);
    setShown(byId('empty'), !rows.length);
    setText(byId('totalKills'), String(totalKills(rows)));
    byId('rows').replaceChildren(...rows.map(([name, line]) => {
      const row = make('div', 'row');
      const who = make('span', 'who-cell');
      const shown = cell('name', String(name));
      setTitle(shown, String(name));
      who.append(make('span', 'swatch'), shown);
      row.append(
        who,
        cell('kills', String(counter(line, 'kills'))),
        cell('assists', String(counter(line, 'assists'))),
        cell('deaths', String(counter(line, 'deaths'))),
        cell('dmg', fmtNumUncarried(line?.damage)),
      );
      return row;
    }));
  };
  const drawFeed = () => {
    byId('feed').replaceChildren(...state.feed.map((entry) => {
      const row = make('div', 'feed-row');
      row.append(
        make('span', 'feed-ico', '⚔️'),
        make('span', 'feed-text', t('feedKill', { k: entry.killer, v: entry.victim })),
        make('span', 'feed-time', clockText(entry.time)),
      );
      return row;
    }));
  };
  const drawSortButtons = () => {
    for (const button of document.querySelectorAll('.sort-btn'))
      button.classList.toggle('active', button.dataset.sort === state.order);
  };

  const refresh = async () => {
    try {
      const rows = await meterPvpStats();
      if (scope.disposed || !Array.isArray(rows)) return;
      state.rows = rows.filter((row) => Array.isArray(row));
      drawBoard();
    } catch {
      // a failed request leaves the board as it is
    }
  };

  applyTheme();
  dictionary.apply();
  setLines(byId('empty'), t('empty'));
  drawSortButtons();
  drawBoard();
  scope.hold(onMeterPvpDeath((payload) => {
    const death = objectPayload(payload) ?? {};
    state.feed = pushFeed(state.feed, { killer: killerName(death.killer), victim: `#${death.victim}`, time: Date.now() });
    drawFeed();
    refresh();
  }));
  for (const button of document.querySelectorAll('.sort-btn')) {
    scope.on(button, 'click', () => {
      state.order = button.dataset.sort;
      localStorage.setItem(SORT_KEY, state.order);
      drawSortButtons();
      drawBoard();
    });
  }
  scope.on(byId('btnClose'), 'click', () => meterSubwindowHide('pvp').catch(() => {}));
  scope.on(byId('dragBar'), 'mousedown', (e) => {
    if (e.button !== 0 || e.target.closest('button')) return;
    currentWindow.startDragging().catch(() => {});
  });
  scope.every(REFRESH_MS, refresh);
  await refresh();
}

/** The scope of the page's own mount; a test may dispose it and mount afresh. */
export const pageScope = createScope();
mountMeterPvp(pageScope).then(() => {
  document.body.dataset.ready = 'true';
});

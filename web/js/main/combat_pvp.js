// combat_pvp.js - the PvP meter pane of the combat data tab: the target-state window's
// settings, and the three lists of ticked buffs (burst, crowd-control immune, invincible)
// with the burst threshold, which the meter pages read from page storage. The candidates are
// the PvP buff table (PV_BUFF_DATA) the meter pages load too; a ticked name stands for all
// of its codes.
import { announceMeterTargetPlace, meterSubwindowHide, meterSubwindowShow, meterUiIcons } from '../api.js';
import { make, setShown } from '../lib/dom.js';
import {
  button,
  clickThroughSwitch,
  group,
  iconOr,
  label,
  labelButton,
  pixels,
  row,
  sliderControl,
  switchControl,
} from './combat_kit.js';

export const LISTS_KEY = 'pvp-meter-settings';
export const PING_KEY = 'pvp-meter-settings__ping';
export const TABS = ['burst', 'imm', 'inv'];
const DEFAULT_THRESHOLD = 3;
const MIN_THRESHOLD = 1;
const MAX_THRESHOLD = 6;

const clampThreshold = (n) => Math.min(MAX_THRESHOLD, Math.max(MIN_THRESHOLD, Math.round(n)));

/** The table's items, each name once (its first item wins), with its group's key as k. */
export function uniqueItems(table) {
  const seen = new Map();
  for (const g of Array.isArray(table?.groups) ? table.groups : [])
    for (const item of Array.isArray(g.items) ? g.items : [])
      if (!seen.has(item.n)) seen.set(item.n, { ...item, c: (item.c ?? []).map(String), k: g.k });
  return [...seen.values()];
}

const DEFAULT_OF = { burst: (i) => i.b && !i.p, imm: (i) => i.m && !i.p, inv: (i) => i.v && !i.p };
const RECOMMENDED = { burst: (i) => i.b && !i.p, imm: (i) => (i.m || i.r) && !i.p, inv: (i) => i.v && !i.p };

/** The default lists: {burst, imm, inv} as sets of names, and the threshold. */
export function defaultLists(items) {
  const lists = { threshold: DEFAULT_THRESHOLD };
  for (const tab of TABS) lists[tab] = new Set(items.filter(DEFAULT_OF[tab]).map((i) => i.n));
  return lists;
}

/** The lists a stored text gives: the defaults for none, a bad text or another version. */
export function listsOfStored(text, items) {
  const lists = defaultLists(items);
  let stored;
  try {
    stored = JSON.parse(text);
  } catch {
    return lists;
  }
  if (stored === null || typeof stored !== 'object' || stored.v !== 1) return lists;
  if (typeof stored.threshold === 'number' && Number.isFinite(stored.threshold)) lists.threshold = clampThreshold(stored.threshold);
  for (const tab of TABS) {
    if (!Array.isArray(stored[tab])) continue;
    const codes = new Set(stored[tab].map(String));
    lists[tab] = new Set(items.filter((i) => i.c.some((c) => codes.has(c))).map((i) => i.n));
  }
  return lists;
}

/** `items` in grid order on `tab`: ticked first, then near-immune ones, then by name. */
export function rankedItems(items, tab, ticked) {
  const rank = (i) => {
    if (ticked.has(i.n)) return 0;
    if (i.r) return tab === 'imm' ? 1 : 2;
    return 3;
  };
  const byName = (a, b) => (a.n < b.n ? -1 : a.n > b.n ? 1 : 0);
  return [...items].sort((a, b) => rank(a) - rank(b) || byName(a, b));
}

/** Gives {el, renderTexts()}. */
export function mountPvpPane(scope, page) {
  const { t } = page;
  const el = make('div');

  // The target-state window.
  const enabled = switchControl('targetStatusEnabled', false, {
    strict: true,
    after: (on) => {
      (on ? meterSubwindowShow('target') : meterSubwindowHide('target')).catch((err) => page.toast(String(err)));
      if (on) announceMeterTargetPlace({}).catch(() => {});
    },
  });
  const clickThrough = clickThroughSwitch(page, {
    key: 'targetStatusClickThrough', target: 'target', titleKey: 'meter.tgt.ct', warnKey: 'meter.tgt.ct.warn', strict: true,
  });
  const place = labelButton('cb-btn', 'meter.tgt.place');
  place.id = 'meterTargetPlace';
  scope.on(place, 'click', () =>
    meterSubwindowShow('target').then(() => announceMeterTargetPlace({}).catch(() => {}), (err) => page.toast(String(err))));
  el.append(group(
    'meter.tgt.grp',
    row('meter.tgt.enable', enabled.el),
    row('meter.tgt.hideIdle', switchControl('targetStatusHideIdle', false, { strict: true }).el),
    row('meter.tgt.lock', switchControl('targetStatusLocked', false, { strict: true }).el),
    row('meter.tgt.ct', clickThrough.el),
    row('meter.tgt.size', sliderControl('targetStatusSize', { min: 12, max: 32, step: 1, fallback: 18, format: pixels })),
    place,
    label('div', 'cb-hint', 'meter.tgt.hint'),
  ));

  // The lists.
  const table = globalThis.PV_BUFF_DATA;
  const groups = Array.isArray(table?.groups) ? table.groups : [];
  const items = uniqueItems(table);
  let lists = defaultLists(items);
  let tab = 'burst';
  let cls = 'gladiator';
  let pool = 'all';
  let icons = {};

  const stored = localStorage.getItem(LISTS_KEY);
  if (stored === null) localStorage.setItem(PING_KEY, String(Date.now()));
  else lists = listsOfStored(stored, items);

  const save = () => {
    const codesOf = (names) => items.filter((i) => names.has(i.n)).flatMap((i) => i.c);
    localStorage.setItem(LISTS_KEY, JSON.stringify({ v: 1, threshold: lists.threshold, burst: codesOf(lists.burst), imm: codesOf(lists.imm), inv: codesOf(lists.inv) }));
    // Removed first, so that the write is a change even within the same millisecond.
    localStorage.removeItem(PING_KEY);
    localStorage.setItem(PING_KEY, String(Date.now()));
  };
  const inPool = (i) => pool === 'all' || RECOMMENDED[tab](i);
  const poolOf = (k) => items.filter((i) => i.k === k && inPool(i));
  const classLabel = (k) => {
    const key = `cls.${k}`;
    const text = t(key);
    return text === key ? (groups.find((g) => g.k === k)?.t ?? k) : text;
  };
  const chooseClass = () => {
    const ticked = (k) => poolOf(k).some((i) => lists[tab].has(i.n));
    if (ticked(cls)) return;
    const keys = groups.map((g) => g.k);
    cls = keys.find(ticked) ?? keys.find((k) => poolOf(k).length > 0) ?? cls;
  };

  const tabBar = make('div', 'cb-subtabs pv-tabs');
  const threshold = make('div', 'cb-row pv-threshold');
  const thresholdValue = make('b', 'cb-value');
  const minus = button('cb-mini', '−');
  const plus = button('cb-mini', '+');
  minus.dataset.step = '-1';
  plus.dataset.step = '1';
  threshold.append(label('span', 'cb-label', 'pv.th'), minus, thresholdValue, plus);
  const poolBar = make('div', 'cb-row pv-pool');
  const poolText = make('span', 'cb-label');
  const recomButton = labelButton('cb-btn', 'pv.recom');
  recomButton.dataset.pool = 'recom';
  const allButton = labelButton('cb-btn', 'pv.all');
  allButton.dataset.pool = 'all';
  poolBar.append(poolText, recomButton, allButton);
  const hint = make('div', 'cb-hint');
  const pills = make('div', 'cb-pills pv-pills');
  const grid = make('div', 'pv-grid');
  const footer = make('div', 'cb-row pv-footer');
  const count = make('span', 'cb-label');
  const reset = labelButton('cb-btn', 'pv.reset');
  reset.dataset.reset = '1';
  footer.append(count, reset);
  el.append(group('meter.sub.pv', tabBar, threshold, poolBar, hint, pills, grid, footer));

  const renderTabs = () => {
    tabBar.replaceChildren(...TABS.map((id) => {
      const b = button(id === tab ? 'sub-tab on' : 'sub-tab', `${t(`pv.tab.${id}`)} ${lists[id].size}`);
      b.dataset.tab = id;
      return b;
    }));
    setShown(threshold, tab === 'burst');
    thresholdValue.textContent = String(lists.threshold);
    poolText.textContent = t(pool === 'all' ? 'pv.pool.all' : 'pv.pool.recom');
    recomButton.classList.toggle('on', pool === 'recom');
    allButton.classList.toggle('on', pool === 'all');
    hint.textContent = t(`pv.hint.${tab}`);
  };
  const renderPills = () => {
    pills.replaceChildren(...groups.flatMap((g) => {
      const n = poolOf(g.k).length;
      if (!n) return [];
      const pill = button(g.k === cls ? 'cb-pill on' : 'cb-pill', `${classLabel(g.k)} ${n}`);
      pill.dataset.cls = g.k;
      return [pill];
    }));
  };
  const iconOf = (item) => icons[item.c[0]] ?? icons[item.c[0]?.slice(0, 4)] ?? null;
  const renderGrid = () => {
    const shown = rankedItems(poolOf(cls), tab, lists[tab]);
    const cells = shown.map((item) => {
      const cell = button(lists[tab].has(item.n) ? 'pv-cell on' : 'pv-cell');
      cell.dataset.name = item.n;
      cell.title = item.e ?? '';
      cell.append(iconOr(iconOf(item), 'pv-ph', item.n.slice(0, 1)), make('span', 'pv-name', item.n));
      if (item.p) cell.append(Object.assign(make('span', 'pv-mark', '被'), { title: t('pv.mk.pas') }));
      if (item.r) cell.append(Object.assign(make('span', 'pv-mark', '近'), { title: t('pv.mk.near') }));
      return cell;
    });
    grid.replaceChildren(...(cells.length ? cells : [make('div', 'cb-empty', t('pv.empty', { cls: classLabel(cls) }))]));
    const ticked = shown.filter((i) => lists[tab].has(i.n)).length;
    count.textContent = t('pv.selected', { n: ticked, total: shown.length });
  };
  const renderAll = () => {
    renderTabs();
    renderPills();
    renderGrid();
  };

  scope.on(tabBar, 'click', (e) => {
    const id = e.target.closest('[data-tab]')?.dataset.tab;
    if (!id) return;
    tab = id;
    chooseClass();
    renderAll();
  });
  scope.on(threshold, 'click', (e) => {
    const step = Number(e.target.closest('[data-step]')?.dataset.step ?? 0);
    if (!step) return;
    lists.threshold = clampThreshold(lists.threshold + step);
    renderTabs();
    save();
  });
  scope.on(poolBar, 'click', (e) => {
    const chosen = e.target.closest('[data-pool]')?.dataset.pool;
    if (!chosen) return;
    pool = chosen;
    renderAll();
  });
  scope.on(pills, 'click', (e) => {
    const k = e.target.closest('[data-cls]')?.dataset.cls;
    if (!k) return;
    cls = k;
    renderAll();
  });
  scope.on(grid, 'click', (e) => {
    const name = e.target.closest('[data-name]')?.dataset.name;
    if (!name) return;
    const set = lists[tab];
    if (set.has(name)) set.delete(name);
    else set.add(name);
    renderTabs();
    renderGrid();
    save();
  });
  scope.on(reset, 'click', () => {
    lists = defaultLists(items);
    pool = 'all';
    chooseClass();
    renderAll();
    save();
  });

  chooseClass();
  renderAll();
  meterUiIcons()
    .then((reply) => {
      icons = reply?.skills && typeof reply.skills === 'object' ? reply.skills : {};
      if (!scope.disposed) renderGrid();
    })
    .catch(() => {});

  return {
    el,
    renderTexts() {
      renderTabs();
      renderGrid();
    },
  };
}

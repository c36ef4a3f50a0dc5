// tutorial.js - the tutorial centre of the main page: the dialog tutModal, opened by the
// footer's tutBtn, lists short video guides by category and opens the chosen one in the
// default browser.
//
// Each opening shows the cached list (or, without one, the list built into the page) at once
// and asks the product's web service for a fresh one: its primary origin, then its fallback,
// each given 3 s. Which origins are set is a setting of the back end; unset, nothing is
// fetched. A list the service gives replaces the shown one and the cache, an empty list too
// (the service withdrew its guides); a reply that comes after the dialog was closed or opened
// again is dropped. Every text of a list goes in as text, and a card opens only an absolute
// http: or https: address. The data-source lines go to the back end's debug log (ui_dbg_log)
// and to the console.
import { uiDbgLog, webServiceOrigins } from './api.js';
import { openLink } from './bridge.js';
import { LANG_KEY, t } from './i18n.js';
import { byId, make, setText } from './lib/dom.js';
import { createScope, oneShotTimers } from './lib/scope.js';
import {
  builtinGroups, distinctItemCount, fetchList, openableUrl, readCache, writeCache,
} from './tutorial/catalogue.js';

export const TOAST_MS = 2200;

const twoDigits = (n) => String(n).padStart(2, '0');

/** Binds the centre into `scope`; gives {open, close} (the footer button and the dialog's own
 * controls call them). */
export function mountTutorial(scope) {
  const modal = byId('tutModal');
  const nav = byId('tutNav');
  const grid = byId('tutGrid');
  const timers = oneShotTimers(scope);
  const state = { groups: [], current: null, loading: false, request: 0 };

  const log = (line) => {
    console.log(`[tut] ${line}`);
    uiDbgLog(`[tut] ${line}`).catch(() => {});
  };
  const toast = (message) => {
    const line = byId('toast');
    line.textContent = message;
    line.classList.add('show');
    timers.start('toast', TOAST_MS, () => line.classList.remove('show'));
  };
  const isOpen = () => !modal.classList.contains('hidden');

  const chooseCategory = () => {
    if (state.groups.length === 0) state.current = null;
    else if (!state.groups.some((g) => g.id === state.current)) state.current = state.groups[0].id;
  };
  const currentGroup = () => state.groups.find((g) => g.id === state.current) ?? state.groups[0];

  const card = (it, position, group) => {
    const soon = it.status === 'soon';
    const box = make('div', soon ? 'tut-card soon' : 'tut-card');
    box.title = it.title;
    box.dataset.id = it.id;
    const cover = make('div', 'tut-cover');
    cover.append(make('span', 'tut-num', twoDigits(position + 1)), make('span', 'tut-play', '▶'));
    const badge = soon ? '--:--' : it.dur;
    if (badge) cover.append(make('span', 'tut-dur', badge));
    const meta = make('div', 'tut-meta', soon ? `${group.name} · ${t('tut.soonShort')}` : group.name);
    box.append(cover, make('div', 'tut-name', it.title), meta);
    return box;
  };

  const draw = () => {
    setText(byId('tutSub'), state.loading ? t('tut.loading') : t('tut.sub', { n: distinctItemCount(state.groups) }));
    nav.replaceChildren(...state.groups.map((group) => {
      const button = make('button', group.id === state.current ? 'tut-cat on' : 'tut-cat');
      button.type = 'button';
      button.dataset.cat = group.id;
      button.append(make('span', 'tut-emoji', group.emoji), make('span', 'tut-cat-name', group.name),
        make('span', 'tut-count', String(group.items.length)));
      return button;
    }));
    const group = currentGroup();
    if (!group || group.items.length === 0) {
      const empty = state.loading ? 'tut.loading' : state.groups.length === 0 ? 'tut.empty' : 'tut.emptyCat';
      grid.replaceChildren(make('div', 'tut-empty', t(empty)));
      return;
    }
    grid.replaceChildren(...group.items.map((it, i) => card(it, i, group)));
  };

  const open = async () => {
    modal.classList.remove('hidden');
    const mine = ++state.request;
    const cached = readCache(localStorage);
    state.groups = cached ?? builtinGroups();
    chooseCategory();
    state.loading = true;
    draw();
    let origins = [];
    try {
      const set = await webServiceOrigins();
      origins = [set?.primary, set?.fallback].filter((o) => typeof o === 'string' && o !== '');
    } catch {
      // Without the back end's answer nothing is fetched.
    }
    const fetched = await fetchList(origins, log);
    if (mine !== state.request || scope.disposed) {
      console.log('[tut] reply of an earlier opening dropped');
      return;
    }
    state.loading = false;
    if (fetched !== null) {
      state.groups = fetched;
      writeCache(localStorage, fetched);
      if (fetched.length === 0) log('后台返回空列表（教程全部隐藏）→ 显示空态，不退内置');
    } else {
      const shown = state.groups.length > 0 ? `${cached ? '缓存' : '内置'}数据（${state.groups.length} 组）` : '空态';
      log(`接口与备用接口都不可用 → 使用${shown}`);
    }
    chooseCategory();
    draw();
  };

  const close = () => {
    modal.classList.add('hidden');
    state.request += 1;
    state.loading = false;
    console.log('[tut] closed');
  };

  const openCard = (it) => {
    if (it.status === 'soon') return toast(t('tut.soon'));
    if (!it.url) return toast(t('tut.nourl'));
    if (!openableUrl(it.url)) {
      console.log(`[tut] not opened: ${it.url}`);
      return toast(t('tut.nourl'));
    }
    console.log(`[tut] open ${it.url}`);
    openLink(it.url).catch(() => window.open(it.url, '_blank', 'noopener'));
  };

  const button = byId('tutBtn');
  if (button) scope.on(button, 'click', () => open());
  else console.log('[tut] no tutBtn: the centre cannot be opened');
  scope.on(byId('tutClose'), 'click', close);
  scope.on(modal, 'mousedown', (e) => {
    if (e.target === modal) close();
  });
  scope.on(document, 'keydown', (e) => {
    if (e.key === 'Escape' && isOpen()) close();
  });
  scope.on(nav, 'click', (e) => {
    const id = e.target.closest('[data-cat]')?.dataset.cat;
    if (id === undefined) return;
    state.current = id;
    draw();
  });
  scope.on(grid, 'click', (e) => {
    const id = e.target.closest('[data-id]')?.dataset.id;
    const it = currentGroup()?.items.find((x) => x.id === id);
    if (it) openCard(it);
  });
  // i18n.js has followed the other window's switch by the time this runs.
  scope.on(window, 'storage', (e) => {
    if (e.key === LANG_KEY && isOpen()) draw();
  });
  return { open, close };
}

/** The scope of the page's own mount. */
export const tutorialScope = createScope();
mountTutorial(tutorialScope);

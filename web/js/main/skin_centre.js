// skin_centre.js - the skin centre: the classic look and the registry's skins as cards, a
// hero showing one of them, and the colour themes (shown with the classic look, the one
// that takes them). Choosing is two steps: pointing at a card or focusing it shows it in the
// hero and changes nothing, leaving the cards shows the applied skin again; only a click
// applies, which stores the skin and tells the meter and ball windows to reload into it.
import { announceSkinChanged } from '../api.js';
import { byId, make, setShown, setText } from '../lib/dom.js';
import { dropFrameWork, inNextFrame } from '../lib/frames.js';
import { THEME_IDS, themeColours } from '../lib/theme.js';
import { skinList, storedSkin, storeSkin } from '../skin-loader.js';
import { applyTheme, currentTheme } from './theme.js';

const CLASSIC_PREVIEW = 'assets/preview-classic.png';
const SEARCH_FROM = 12; // entries from which the cards can be searched
const EDGE_PX = 1;

/** Binds the dialog to themeBtn; `page` gives t and toast. Gives renderTexts(). */
export function mountSkinCentre(scope, page) {
  const { t } = page;
  const modal = byId('themeModal');
  const pick = byId('scPick');
  const grid = byId('skinGrid');
  const more = byId('scMore');
  const hintKey = {};
  scope.hold(() => dropFrameWork(hintKey));

  const classic = () => ({ id: '', name: t('skin.classicName'), desc: t('skin.classicDesc'), preview: CLASSIC_PREVIEW, tint: '', classic: true });
  const entries = () => [classic(), ...skinList()];
  // The entry in use: the stored one, the classic look for an id not in the registry.
  const appliedEntry = () => entries().find((e) => e.id === storedSkin()) ?? classic();
  let cards = []; // [{entry, el}] of the grid built at the last opening
  const entryOf = (target) => cards.find(({ el }) => el.contains(target))?.entry ?? null;

  const drawHero = (shown) => {
    const entry = shown.classic ? classic() : shown; // in the current language
    const img = byId('scHeroImg');
    if (entry.preview) img.src = entry.preview;
    setText(byId('scHeroName'), entry.name);
    setText(byId('scHeroDesc'), entry.desc);
    byId('scHeroTags').replaceChildren(...(entry.classic ? [make('span', 'sc-tag', t('skin.tagDefault'))] : []));
    setText(byId('scHeroState'), entry.id === storedSkin() ? t('skin.inUse') : '');
    setShown(byId('scHeroColors'), entry.classic === true);
  };
  const drawCurrent = () => {
    setText(byId('scCurName'), appliedEntry().name);
    for (const { entry, el } of cards) el.classList.toggle('current', entry.id === storedSkin());
  };

  const card = (entry) => {
    const el = make('button', 'sc-item');
    el.type = 'button';
    el.title = entry.name;
    el.style.setProperty('--sc-tint', entry.tint || 'var(--color-energy)');
    const thumb = make('img', 'sc-thumb');
    thumb.alt = '';
    // A preview that does not load keeps its place, so that every card has the same height.
    thumb.addEventListener('error', () => thumb.classList.add('missing'), { once: true });
    if (entry.preview) thumb.src = entry.preview;
    else thumb.classList.add('missing');
    const name = make('span', 'sc-name', entry.name);
    name.append(make('span', 'sc-tick', '✓'));
    el.append(thumb, ...(entry.classic ? [make('span', 'sc-badge', t('skin.defaultBadge'))] : []), name, make('span', 'sc-desc', entry.desc));
    return { entry, el };
  };

  const choose = (entry) => {
    storeSkin(entry.id);
    announceSkinChanged({ id: entry.id }).catch(() => {});
    drawCurrent();
    drawHero(entry);
    page.toast(t('skin.toastSwitched'));
  };

  /** The cards not wholly in the grid's visible box, shown below it while the grid overflows. */
  const drawHint = () => {
    const overflows = grid.clientHeight > 0 && grid.scrollHeight > grid.clientHeight + EDGE_PX;
    pick.classList.toggle('fade', overflows);
    setShown(more, overflows);
    if (!overflows) return;
    const box = grid.getBoundingClientRect();
    const outside = cards.filter(({ el }) => {
      if (el.classList.contains('hidden')) return false;
      const r = el.getBoundingClientRect();
      return !(r.top >= box.top - EDGE_PX && r.bottom <= box.bottom + EDGE_PX);
    }).length;
    setText(more, t('skin.more', { n: Math.max(1, outside) }));
  };
  const hintSoon = () => inNextFrame(hintKey, drawHint);

  const drawSearch = (count) => {
    byId('scSearch')?.remove();
    if (count < SEARCH_FROM) return;
    const search = make('input', 'sc-search');
    search.id = 'scSearch';
    search.type = 'search';
    search.placeholder = t('skin.searchPh');
    search.addEventListener('input', () => {
      const wanted = search.value.toLowerCase();
      for (const { entry, el } of cards) setShown(el, `${entry.name} ${entry.desc}`.toLowerCase().includes(wanted));
      drawHint();
    });
    more.parentElement.append(search);
  };

  const drawColours = () => {
    const current = currentTheme();
    byId('thGrid').replaceChildren(
      ...THEME_IDS.map((id) => {
        const swatch = make('button', id === current ? 'th-swatch on' : 'th-swatch');
        swatch.type = 'button';
        swatch.title = t(`th.${id}`);
        swatch.dataset.theme = id;
        swatch.style.background = themeColours(id).energy;
        return swatch;
      }),
    );
  };

  const open = () => {
    drawColours();
    const list = entries();
    cards = list.map(card);
    grid.replaceChildren(...cards.map((c) => c.el));
    drawSearch(list.length);
    drawCurrent();
    drawHero(appliedEntry());
    modal.classList.remove('hidden');
    drawHint(); // the grid has its height only now
  };
  const close = () => modal.classList.add('hidden');
  const isOpen = () => !modal.classList.contains('hidden');

  scope.on(byId('themeBtn'), 'click', open);
  scope.on(byId('thClose'), 'click', close);
  scope.on(modal, 'mousedown', (e) => {
    if (e.target === modal) close();
  });
  scope.on(document, 'keydown', (e) => {
    if (e.key === 'Escape' && isOpen()) close();
  });
  // Looking shows a card in the hero; leaving the cards shows the applied skin again.
  for (const type of ['pointerover', 'focusin']) {
    scope.on(grid, type, (e) => {
      const entry = entryOf(e.target);
      if (entry) drawHero(entry);
    });
  }
  scope.on(pick, 'pointerleave', () => drawHero(appliedEntry()));
  scope.on(grid, 'click', (e) => {
    const entry = entryOf(e.target);
    if (entry) choose(entry);
  });
  scope.on(byId('thGrid'), 'click', (e) => {
    const id = e.target.closest('[data-theme]')?.dataset.theme;
    if (!id) return;
    applyTheme(id);
    drawColours();
    page.toast(t('toast.theme.switched', { name: t(`th.${id}`) }));
  });
  scope.on(grid, 'scroll', hintSoon);
  scope.on(window, 'resize', hintSoon);

  return {
    /** The texts written by script, in the current language (the grid stays as built). */
    renderTexts() {
      setText(byId('scCurName'), appliedEntry().name);
      drawHero(appliedEntry());
    },
  };
}

// lang_picker.js - the language dialog: one button per language, in the dictionary's order,
// each with its own name and its code, the current one marked.
import { getLang, LANG_NAMES, LANGS, setLang } from '../i18n.js';
import { byId, make } from '../lib/dom.js';

/** Binds the dialog; gives open(). */
export function mountLangPicker(scope, page) {
  const modal = byId('langModal');
  const grid = byId('langGrid');

  const draw = () => {
    grid.replaceChildren(...LANGS.map((code) => {
      const button = make('button', code === getLang() ? 'lang-opt on' : 'lang-opt');
      button.type = 'button';
      button.dataset.lang = code;
      button.append(make('span', 'lang-name', LANG_NAMES[code]), make('small', 'lang-code', code));
      return button;
    }));
  };
  const close = () => modal.classList.add('hidden');

  scope.on(grid, 'click', (e) => {
    const code = e.target.closest('[data-lang]')?.dataset.lang;
    if (!code) return;
    setLang(code);
    close();
    draw();
    page.toast(page.t('toast.lang.switched', { name: LANG_NAMES[code] }));
  });
  scope.on(byId('lgClose'), 'click', close);
  scope.on(modal, 'mousedown', (e) => {
    if (e.target === modal) close();
  });

  return {
    open() {
      draw();
      modal.classList.remove('hidden');
    },
  };
}

// i18n.js - the dictionary lookup every page makes: the current language, then zh-CN, then
// the key itself; a {name} placeholder is filled by its first occurrence.

export const LANG_KEY = 'dps-lang';
const FALLBACK = 'zh-CN';

/** A lookup over `tables` (language -> key -> text), in the language page storage names. */
export function createDictionary(tables) {
  const known = (lang) => (tables[lang] ? lang : FALLBACK);
  let lang = known(localStorage.getItem(LANG_KEY));
  const t = (key, fill = {}) => {
    let text = tables[lang]?.[key] ?? tables[FALLBACK]?.[key] ?? key;
    for (const [name, value] of Object.entries(fill)) text = text.replace(`{${name}}`, String(value));
    return text;
  };
  return {
    t,
    get lang() {
      return lang;
    },
    setLang(next) {
      lang = known(next);
    },
    /** Texts of the elements marked data-i18n, tooltips of those marked data-i18n-title. */
    apply(root = document) {
      for (const el of root.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n);
      for (const el of root.querySelectorAll('[data-i18n-title]')) el.title = t(el.dataset.i18nTitle);
    },
  };
}

// macro_keys.js - the key names of the key tool on the main page: which back-end name a
// key press or a mouse press records, and the short text a 40-pixel key cap shows.

// Browser key value -> back-end name.
export const KEY_ALIAS = {
  ' ': 'Space',
  ArrowUp: 'UpArrow',
  ArrowDown: 'DownArrow',
  ArrowLeft: 'LeftArrow',
  ArrowRight: 'RightArrow',
};
for (const same of ['Enter', 'Tab', 'Backspace', 'Insert', 'Delete', 'Home', 'End', 'PageUp', 'PageDown'])
  KEY_ALIAS[same] = same;
for (let n = 1; n <= 12; ++n) KEY_ALIAS[`F${n}`] = `F${n}`;
for (const mark of [';', "'", ',', '-', '.', '/', '`', '[', ']', '\\', '=']) KEY_ALIAS[mark] = mark;

// Physical key code -> back-end name, looked up first: the number pad is told apart whatever
// the NumLock state makes of its key values.
export const CODE_ALIAS = {
  NumpadAdd: 'KpPlus',
  NumpadSubtract: 'KpMinus',
  NumpadMultiply: 'KpMultiply',
  NumpadDivide: 'KpDivide',
  NumpadDecimal: 'KpDelete',
};
for (let n = 0; n <= 9; ++n) CODE_ALIAS[`Numpad${n}`] = `Kp${n}`;

// Back-end name -> key-cap text; other names are shown whole.
export const KEY_ABBR = {
  XButton1: 'X1',
  XButton2: 'X2',
  RButton: 'RB',
  MButton: 'MB',
  LButton: 'LB',
  KpPlus: 'N+',
  KpMinus: 'N-',
  KpMultiply: 'N*',
  KpDivide: 'N/',
  KpDelete: 'N.',
  UpArrow: '↑',
  DownArrow: '↓',
  LeftArrow: '←',
  RightArrow: '→',
  PageUp: 'PgUp',
  PageDown: 'PgDn',
  PrintScreen: 'PrtSc',
  Backspace: 'Bksp',
};
for (let n = 0; n <= 9; ++n) KEY_ABBR[`Kp${n}`] = `N${n}`;

const own = (table, key) => (Object.hasOwn(table, key) ? table[key] : null);

/** The back-end name of a keyboard event's key; null for a key that cannot be recorded. */
export function keyNameOf(event) {
  const named = own(CODE_ALIAS, event.code) ?? own(KEY_ALIAS, event.key);
  if (named) return named;
  return /^[A-Za-z0-9]$/.test(event.key ?? '') ? event.key.toUpperCase() : null;
}

/** The back-end name of a mouse button the key tool records; null for the others. */
export function mouseButtonName(button) {
  return { 0: 'LButton', 3: 'XButton1', 4: 'XButton2' }[button] ?? null;
}

/** The text on a key cap. */
export const keyAbbr = (name) => own(KEY_ABBR, name) ?? String(name);

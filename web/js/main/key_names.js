// key_names.js - the back end's key names as the main page records and shows them: a key
// press's name (the number pad told apart by its physical key whatever NumLock says) and the
// short text of a name on a key cap.

// Browser key value -> back-end name.
export const KEY_ALIAS = {
  ' ': 'Space',
  ...Object.fromEntries(['Enter', 'Tab', 'Backspace', 'Insert', 'Delete', 'Home', 'End', 'PageUp', 'PageDown'].map((k) => [k, k])),
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, `F${i + 1}`])),
  ArrowUp: 'UpArrow',
  ArrowDown: 'DownArrow',
  ArrowLeft: 'LeftArrow',
  ArrowRight: 'RightArrow',
  ...Object.fromEntries([...';\',-./`[]\\='].map((c) => [c, c])),
};

// Physical key code -> back-end name, looked up first.
export const CODE_ALIAS = {
  ...Object.fromEntries(Array.from({ length: 10 }, (_, i) => [`Numpad${i}`, `Kp${i}`])),
  NumpadAdd: 'KpPlus',
  NumpadSubtract: 'KpMinus',
  NumpadMultiply: 'KpMultiply',
  NumpadDivide: 'KpDivide',
  NumpadDecimal: 'KpDelete',
};

// Name -> text on a 40-pixel key cap; other names are shown whole.
export const KEY_ABBR = {
  XButton1: 'X1',
  XButton2: 'X2',
  RButton: 'RB',
  MButton: 'MB',
  LButton: 'LB',
  ...Object.fromEntries(Array.from({ length: 10 }, (_, i) => [`Kp${i}`, `N${i}`])),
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

/** The back-end name of a key press; null for a key that cannot be recorded. */
export function keyNameOf(e) {
  if (Object.hasOwn(CODE_ALIAS, e.code)) return CODE_ALIAS[e.code];
  if (Object.hasOwn(KEY_ALIAS, e.key)) return KEY_ALIAS[e.key];
  return /^[A-Za-z0-9]$/.test(e.key) ? e.key.toUpperCase() : null;
}

export const keyAbbr = (name) => KEY_ABBR[name] ?? name;

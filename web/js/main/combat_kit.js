// combat_kit.js - the controls of the combat data tab's settings panes, each bound to one key
// of the meter windows' settings: switches, sliders, segment buttons, colour pickers and
// lists, in labelled rows and titled groups. Labels are dictionary marks, so that a language
// switch relabels them. Every control stores at once.
import { setWindowClickThrough } from '../api.js';
import { make } from '../lib/dom.js';
import { storedValue, switchState, writeSetting } from './combat_settings.js';

/** An element with its text from dictionary key `key`. */
export function label(tag, className, key) {
  const el = make(tag, className);
  el.dataset.i18n = key;
  return el;
}

/** A button (never a form's submit) with these classes and, optionally, this text. */
export function button(className, text = null) {
  const el = make('button', className, text);
  el.type = 'button';
  return el;
}

/** A button with its text from dictionary key `key`. */
export function labelButton(className, key) {
  const el = label('button', className, key);
  el.type = 'button';
  return el;
}

/** The picture at `url`, or, without one, a `className` span showing `text`. */
export function iconOr(url, className, text) {
  if (!url) return make('span', className, text);
  const img = make('img');
  img.src = url;
  img.alt = '';
  return img;
}

/** A titled group holding `rows`. */
export function group(titleKey, ...rows) {
  const el = make('div', 'cb-group');
  el.append(label('div', 'cb-group-title', titleKey), ...rows);
  return el;
}

export function row(labelKey, ...controls) {
  const el = make('div', 'cb-row');
  el.append(label('span', 'cb-label', labelKey), ...controls);
  return el;
}

/**
 * A switch of `key` (default `fallback`; with `strict` only a stored true shows on). A click
 * asks `ask(next, apply)` when given (which calls apply() to go ahead), else applies at once:
 * shows, stores and announces the new state, then runs `after(next, previous)`. Gives
 * {el, on(), show(on)}.
 */
export function switchControl(key, fallback, { strict = false, ask = null, after = null } = {}) {
  const el = button('cb-switch');
  el.dataset.key = key;
  const stored = () => (strict ? storedValue(key, 'boolean', false) === true : switchState(key, fallback));
  const show = (on) => {
    el.classList.toggle('on', on);
    el.setAttribute('aria-checked', String(on));
  };
  const control = {
    el,
    on: () => el.classList.contains('on'),
    show,
    /** Shows, stores and announces `on`, as a click that was let through does. */
    set(on) {
      show(on);
      writeSetting(key, on);
    },
  };
  el.addEventListener('click', () => {
    const previous = control.on();
    const next = !previous;
    const apply = () => {
      control.set(next);
      after?.(next, previous);
    };
    if (ask) ask(next, apply);
    else apply();
  });
  show(stored());
  return control;
}

/** A slider of `key` over [min, max] by `step`, its value shown by `format`. */
export function sliderControl(key, { min, max, step, fallback, format = String, after = null }) {
  const wrap = make('span', 'cb-slider');
  const input = make('input');
  Object.assign(input, { type: 'range', min, max, step });
  input.dataset.key = key;
  const value = make('span', 'cb-value');
  input.value = String(storedValue(key, 'number', fallback));
  value.textContent = format(Number(input.value));
  input.addEventListener('input', () => {
    const n = Number(input.value);
    value.textContent = format(n);
    writeSetting(key, n);
    after?.(n);
  });
  wrap.append(input, value);
  return wrap;
}

export const percent = (n) => `${n}%`;
export const pixels = (n) => `${n}px`;

/** Segment buttons of `key`: [[value, dictionary key], …]. */
export function segmentControl(key, options, fallback) {
  const el = make('span', 'cb-seg');
  el.dataset.key = key;
  const mark = (chosen) => {
    for (const b of el.children) b.classList.toggle('on', b.dataset.value === chosen);
  };
  for (const [value, textKey] of options) {
    const b = labelButton('cb-seg-btn', textKey);
    b.dataset.value = value;
    b.addEventListener('click', () => {
      mark(value);
      writeSetting(key, value);
    });
    el.append(b);
  }
  mark(storedValue(key, 'string', fallback));
  return el;
}

export function colourControl(key, fallback) {
  const input = make('input', 'cb-colour');
  input.type = 'color';
  input.dataset.key = key;
  input.value = storedValue(key, 'string', fallback);
  input.addEventListener('input', () => writeSetting(key, input.value));
  return input;
}

/** A list of `key`: [[value, shown name], …]. */
export function listControl(key, options, fallback) {
  const select = make('select', 'cb-select');
  select.dataset.key = key;
  for (const [value, name] of options) {
    const option = make('option', '', name);
    option.value = value;
    select.append(option);
  }
  select.value = storedValue(key, 'string', fallback);
  select.addEventListener('change', () => writeSetting(key, select.value));
  return select;
}

/**
 * A click-through switch of `key` for the window `target`: turning it on asks first (the
 * dialog titled `titleKey` saying `warnKey`); a window that refuses the change gets the toast
 * `failText(err)` and the switch, stored value and `shown` state go back. `done(on)` follows
 * a change the window took; `shown(on)` follows every state the switch shows; `applied(on)`
 * runs once a change is stored, before the window is asked.
 */
export function clickThroughSwitch(page, options) {
  const { key, target, titleKey, warnKey, wide = false, strict = false } = options;
  const { applied = null, failText = String, done = null, shown = null } = options;
  const control = switchControl(key, false, {
    strict,
    ask: (next, apply) => {
      if (!next) return apply();
      const confirm = wide ? page.showConfirmWide : page.showConfirm;
      confirm(page.t(titleKey), page.t(warnKey), page.t('modal.ok'), apply);
    },
    after: (on, previous) => {
      shown?.(on);
      applied?.(on);
      setWindowClickThrough(target, on).then(
        () => done?.(on),
        (err) => {
          console.warn(`[meter] click-through of ${target} failed`, err);
          page.toast(failText(err));
          control.set(previous);
          shown?.(previous);
        },
      );
    },
  });
  shown?.(control.on());
  return control;
}

// combat_buff.js - the buff-monitor pane of the combat data tab: the notice that this monitor
// is the older one, the monitor window's settings, and the per-class layout of watched buff
// slots with its searchable picker and its shareable text tokens. It also publishes the main
// character's class, which the battlefield-awareness module reads.
import {
  meterBuffCandidates,
  meterSkillNames,
  meterSubwindowHide,
  meterSubwindowShow,
  onDpsMainActorDetected,
} from '../api.js';
import { make, setShown } from '../lib/dom.js';
import { readStored } from '../lib/storage.js';
import {
  button,
  clickThroughSwitch,
  group,
  iconOr,
  label,
  labelButton,
  pixels,
  row,
  segmentControl,
  sliderControl,
  switchControl,
} from './combat_kit.js';

export const LAYOUTS_KEY = 'meter-buff-layouts';
export const CLASS_KEY = 'meter-buff-class';
export const NOTICE_KEY = 'qnvx-bf-dep-v1';
export const CLASSES = ['gladiator', 'templar', 'assassin', 'ranger', 'sorcerer', 'elementalist', 'cleric', 'chanter', 'fighter'];
export const MAX_SLOTS = 64;
export const TOKEN_APP = 'dpsquenvar-buff-layout';
const NOTICE_FLASH_MS = 2000;
const DEFAULT_SLOT = {
  templar: { code: '187300001', kind: 'self' },
  chanter: { code: '187300001', kind: 'self' },
  cleric: { code: '100200101', kind: 'boss' },
};
const SELF_BUFF = { code: '181600001', kind: 'self' };
const DEAD_NAME = /未使用|不使用/;
const TOKEN_CODE = /^\d{6,10}$/;
const OTHER_CLASS_MATCHES = 3;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function storedLayouts() {
  const value = readStored(LAYOUTS_KEY, {});
  return isObject(value) ? value : {};
}

/** The slots of `cls`: its stored list, or its default layout when that is absent or empty. */
export function layoutOf(layouts, cls) {
  const stored = layouts[cls];
  if (Array.isArray(stored) && stored.length) return stored;
  return [{ ...(DEFAULT_SLOT[cls] ?? SELF_BUFF) }];
}

/** The skill id a slot's code names: a 4-digit code with "0000", a longer one cut to 8 digits. */
export const resolvedId = (code) => (String(code).length === 4 ? `${code}0000` : String(code).slice(0, 8));

/** The token of `layouts`: its JSON as UTF-8, in Base64. */
export function layoutToken(layouts) {
  const bytes = new TextEncoder().encode(JSON.stringify({ v: 1, app: TOKEN_APP, layouts }));
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

/**
 * The layouts a token holds: the nine classes' entries with a code of 6 to 10 digits and a
 * known kind, at most 64 each; null for a text that is no token, {} when nothing is left.
 */
export function layoutsOfToken(token) {
  let doc;
  try {
    const bytes = Uint8Array.from(atob(token.trim()), (c) => c.charCodeAt(0));
    doc = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  } catch {
    return null;
  }
  if (!isObject(doc) || doc.v !== 1 || doc.app !== TOKEN_APP || !isObject(doc.layouts)) return null;
  const cleaned = {};
  for (const cls of CLASSES) {
    const entries = doc.layouts[cls];
    if (!Array.isArray(entries)) continue;
    const kept = entries
      .filter((e) => isObject(e) && TOKEN_CODE.test(String(e.code)) && (e.kind === 'self' || e.kind === 'boss'))
      .slice(0, MAX_SLOTS)
      .map((e) => ({ code: String(e.code), kind: e.kind }));
    if (kept.length) cleaned[cls] = kept;
  }
  return cleaned;
}

/** Gives {el, entered(), renderTexts()}. */
export function mountBuffPane(scope, page) {
  const { t } = page;
  const el = make('div');
  const clsLabel = (cls) => t(`cls.${cls}`);

  // The notice of the older monitor.
  const notice = make('div', 'cb-notice');
  const noticeState = () => ({ flashed: 0, read: 0, ...readStored(NOTICE_KEY, {}) });
  const storeNotice = (change) => localStorage.setItem(NOTICE_KEY, JSON.stringify({ ...noticeState(), ...change }));
  let stopFlash = null;
  const endFlash = () => {
    stopFlash?.();
    stopFlash = null;
    notice.classList.remove('flash');
  };
  const goButton = button('cb-btn', '去看看新的');
  const readButton = button('cb-btn', '知道了');
  notice.append(make('b', '', '这个 Buff 监控已停止维护'), make('span', '', '仍然可以继续使用，但新的 Buff 监控功能更全、体验更好。'), goButton, readButton);
  const markRead = () => {
    storeNotice({ read: 1 });
    endFlash();
  };
  scope.on(readButton, 'click', markRead);
  scope.on(goButton, 'click', () => {
    markRead();
    document.getElementById('tabAssist')?.click();
  });

  // The window's settings.
  const enabled = switchControl('buffEnabled', false, {
    after: (on) => (on ? meterSubwindowShow('buff') : meterSubwindowHide('buff')).catch((err) => page.toast(String(err))),
  });
  const clickThrough = clickThroughSwitch(page, { key: 'buffClickThrough', target: 'buff', titleKey: 'meter.bf.ct', warnKey: 'meter.bf.ct.warn' });
  const settings = group(
    'meter.bf.grpSet',
    row('meter.bf.enable', enabled.el),
    row('meter.bf.activeOnly', switchControl('buffActiveOnly', false).el),
    row('meter.bf.compact', switchControl('buffCompact', true).el),
    row('meter.bf.shape', segmentControl('buffIconShape', [['square', 'meter.bf.shapeSquare'], ['round', 'meter.bf.shapeRound']], 'square')),
    row('meter.bf.size', sliderControl('buffIconSize', { min: 24, max: 64, step: 2, fallback: 40, format: pixels })),
    row('meter.bf.gap', sliderControl('buffIconGap', { min: 0, max: 16, step: 1, fallback: 6, format: pixels })),
    row('meter.bf.lock', switchControl('buffLocked', false).el),
    row('meter.bf.ct', clickThrough.el),
  );

  // The layout editor.
  const pills = make('div', 'cb-pills');
  const slots = make('div', 'cb-slots');
  const tools = make('div', 'cb-tools');
  const tool = (key, action) => {
    const b = labelButton('cb-btn', key);
    b.dataset.tool = action;
    return b;
  };
  tools.append(tool('meter.bf.export', 'export'), tool('meter.bf.import', 'import'), tool('meter.bf.clear', 'clear'));
  const picker = make('div', 'cb-picker hidden');
  const editor = group('meter.bf.editorTitle', pills, slots, picker, tools, label('div', 'cb-hint', 'meter.bf.hint'));
  el.append(notice, settings, editor);

  let data = null; // the candidate data, once fetched
  let fetching = null; // the promise of the fetch that runs
  let selected = -1;
  let browse = null; // the picker's class, once one was chosen this run
  let kind = 'self';
  const currentClass = () => {
    const stored = localStorage.getItem(CLASS_KEY);
    return CLASSES.includes(stored) ? stored : 'gladiator';
  };
  const names = () => globalThis.__meterSkillNames ?? {};
  const iconOf = (code) => data?.icons?.[code] ?? data?.icons?.[String(code).slice(0, 4)] ?? null;
  const nameOf = (code) => names()[resolvedId(code)] ?? '';
  const announce = (layouts) => window.dispatchEvent(new CustomEvent('meter-buff-layouts-changed', { detail: layouts }));
  const storeLayouts = (layouts) => {
    localStorage.setItem(LAYOUTS_KEY, JSON.stringify(layouts));
    announce(layouts);
  };
  const storeSlots = (list) => storeLayouts({ ...storedLayouts(), [currentClass()]: list });

  const publishClass = (cls) => {
    if (globalThis.__senseActorClass === cls) return;
    globalThis.__senseActorClass = cls;
    window.dispatchEvent(new CustomEvent('sense-actor-class', { detail: { cls } }));
  };
  globalThis.__senseActorClass = '';

  const gem = (slot, isSelected) => {
    const g = button(`cb-gem ${slot.kind === 'boss' ? 'boss' : 'self'}${isSelected ? ' selected' : ''}`);
    const icon = iconOf(slot.code);
    const name = nameOf(slot.code);
    const tail = String(slot.code).slice(-4);
    if (icon) g.append(iconOr(icon), make('span', 'cb-gem-text', name || tail));
    else g.append(make('span', 'cb-gem-text', `◆${tail}`));
    g.title = name ? `${slot.code} · ${name}` : String(slot.code);
    return g;
  };
  const renderPills = () => {
    pills.replaceChildren(...CLASSES.map((cls) => {
      const pill = button(cls === currentClass() ? 'cb-pill on' : 'cb-pill', clsLabel(cls));
      pill.dataset.cls = cls;
      return pill;
    }));
  };
  const renderEditor = () => {
    renderPills();
    const list = layoutOf(storedLayouts(), currentClass());
    const rows = list.map((slot, i) => {
      const r = make('div', 'cb-slot');
      r.dataset.index = String(i);
      const name = nameOf(slot.code);
      const move = (text, action) => {
        const b = button('cb-mini', text);
        b.dataset.action = action;
        return b;
      };
      r.append(
        gem(slot, i === selected),
        make('span', 'cb-slot-name', name || t(slot.kind === 'boss' ? 'meter.bf.kindBoss' : 'meter.bf.kindSelf')),
        move('▲', 'up'),
        move('▼', 'down'),
        move('✕', 'delete'),
      );
      return r;
    });
    const add = button('cb-gem add', '＋');
    add.title = t('meter.bf.addTip');
    add.dataset.action = 'add';
    slots.replaceChildren(...rows, make('span', 'cb-gem empty', '·'), add);
  };

  const editSlots = (change) => {
    const list = layoutOf(storedLayouts(), currentClass()).map((s) => ({ ...s }));
    change(list);
    storeSlots(list);
    renderEditor();
  };
  scope.on(slots, 'click', (e) => {
    const action = e.target.closest('[data-action]')?.dataset.action;
    if (action === 'add') return openPicker();
    const index = Number(e.target.closest('.cb-slot')?.dataset.index ?? -1);
    if (index < 0) return;
    if (!action) {
      selected = selected === index ? -1 : index;
      return renderEditor();
    }
    editSlots((list) => {
      const swap = (a, b) => {
        if (b < 0 || b >= list.length) return;
        [list[a], list[b]] = [list[b], list[a]];
        if (selected === a) selected = b;
        else if (selected === b) selected = a;
      };
      if (action === 'up') swap(index, index - 1);
      if (action === 'down') swap(index, index + 1);
      if (action === 'delete') {
        list.splice(index, 1);
        if (selected === index) selected = -1;
        else if (selected > index) selected -= 1;
      }
    });
  });
  scope.on(pills, 'click', (e) => {
    const cls = e.target.closest('[data-cls]')?.dataset.cls;
    if (!cls) return;
    selected = -1;
    localStorage.setItem(CLASS_KEY, cls);
    browse = cls;
    renderEditor();
    if (pickerOpen()) renderPicker();
  });

  // The candidate data: fetched once, on first need; a need while a fetch runs waits for that
  // one. A failed fetch may be tried again.
  const fetchData = () => {
    if (data) return Promise.resolve(data);
    fetching ??= fetchOnce().finally(() => {
      fetching = null;
    });
    return fetching;
  };
  const fetchOnce = async () => {
    try {
      const [reply, skillNames] = await Promise.all([meterBuffCandidates(), meterSkillNames().catch(() => ({}))]);
      data = isObject(reply) ? reply : {};
      const given = [data.names, skillNames].find((n) => isObject(n) && Object.keys(n).length);
      if (given) globalThis.__meterSkillNames = given;
      else globalThis.__meterSkillNames ??= {};
      return data;
    } catch (err) {
      console.warn('[meter] buff candidates failed', err);
      page.toast(t('meter.bf.pkLoadFail'));
      return null;
    }
  };

  // The picker.
  const pickerClass = make('select', 'cb-select');
  const search = make('input', 'cb-search');
  search.type = 'search';
  const kindButton = button('cb-btn cb-kind');
  const closeButton = button('cb-mini', '✕');
  const pickerHead = make('div', 'cb-picker-head');
  pickerHead.append(label('span', 'cb-label', 'meter.bf.pkClass'), pickerClass, search, kindButton, closeButton);
  const ownership = make('div', 'cb-hint');
  const grid = make('div', 'cb-cand-grid');
  picker.append(pickerHead, ownership, grid);
  const pickerOpen = () => !picker.classList.contains('hidden');
  let classOptions = '';

  const classList = () => {
    const order = Array.isArray(data?.classesOrder) ? data.classesOrder.filter((c) => CLASSES.includes(c)) : [];
    return order.length ? order : CLASSES;
  };
  const candidatesOf = (cls) => {
    const codes = data?.classes?.[cls]?.candidates;
    return Array.isArray(codes) ? codes.map(String) : [];
  };
  const matches = (cls, q) =>
    candidatesOf(cls).filter((code) => {
      const name = nameOf(code);
      if (DEAD_NAME.test(name)) return false;
      return !q || code.includes(q) || name.toLowerCase().includes(q.toLowerCase());
    });
  const renderPicker = () => {
    const list = classList();
    const optionsKey = list.map((c) => `${c}:${clsLabel(c)}`).join('|');
    if (optionsKey !== classOptions) {
      classOptions = optionsKey;
      pickerClass.replaceChildren(...list.map((c) => {
        const option = make('option', '', clsLabel(c));
        option.value = c;
        return option;
      }));
    }
    const own = currentClass();
    const shownClass = data?.classes?.[browse] ? browse : own;
    pickerClass.value = browse;
    pickerClass.title = t('meter.bf.pkClassTip');
    search.placeholder = t('meter.bf.pkSearch');
    kindButton.textContent = t(kind === 'boss' ? 'meter.bf.kindBoss' : 'meter.bf.kindSelf');
    kindButton.dataset.kind = kind;
    ownership.textContent = browse === own ? t('meter.bf.pkHintOwn', { cls: clsLabel(own) }) : t('meter.bf.pkHintBorrow', { browse: clsLabel(browse), own: clsLabel(own) });
    const q = search.value.trim();
    const found = matches(shownClass, q);
    const taken = new Set(layoutOf(storedLayouts(), own).map((s) => String(s.code).slice(0, 4)));
    const cells = found.map((code) => {
      const cell = button(taken.has(code) ? 'cb-cand taken' : 'cb-cand');
      cell.dataset.code = code;
      cell.append(iconOr(iconOf(code), 'cb-cand-ph', code.slice(0, 4)));
      if (taken.has(code)) cell.append(make('span', 'cb-check', '✓'));
      cell.append(make('span', 'cb-cand-name', nameOf(code) || `${t('meter.bf.pkNoName')} ${code}`), make('span', 'cb-cand-code', code));
      return cell;
    });
    if (cells.length) return grid.replaceChildren(...cells);
    if (!q) return grid.replaceChildren(make('div', 'cb-empty', t('meter.bf.pkEmpty')));
    const elsewhere = list
      .filter((c) => c !== browse)
      .map((c) => [c, matches(c, q).length])
      .filter(([, n]) => n > 0)
      .slice(0, OTHER_CLASS_MATCHES);
    const out = [make('div', 'cb-empty', t('meter.bf.pkEmptyCur', { cls: clsLabel(shownClass), q }))];
    if (elsewhere.length) {
      out.push(make('div', 'cb-hint', t('meter.bf.pkEmptyElse')));
      for (const [c, n] of elsewhere) {
        const b = button('cb-btn', `${clsLabel(c)} · ${n}`);
        b.dataset.browse = c;
        out.push(b);
      }
    } else {
      out.push(make('div', 'cb-hint', t('meter.bf.pkEmptyTip')));
    }
    grid.replaceChildren(...out);
  };
  async function openPicker() {
    if (!(await fetchData())) return;
    search.value = '';
    browse ??= currentClass();
    setShown(picker, true);
    renderPicker();
  }
  const closePicker = () => setShown(picker, false);
  scope.on(closeButton, 'click', closePicker);
  scope.on(search, 'input', renderPicker);
  scope.on(pickerClass, 'change', () => {
    browse = pickerClass.value;
    renderPicker();
  });
  scope.on(kindButton, 'click', () => {
    kind = kind === 'self' ? 'boss' : 'self';
    renderPicker();
  });
  scope.on(grid, 'click', (e) => {
    const other = e.target.closest('[data-browse]')?.dataset.browse;
    if (other) {
      browse = other;
      return renderPicker();
    }
    const code = e.target.closest('[data-code]')?.dataset.code;
    if (!code) return;
    const id = resolvedId(code);
    const list = layoutOf(storedLayouts(), currentClass());
    if (list.length >= MAX_SLOTS) return page.toast(t('meter.bf.maxed'));
    if (list.some((s) => String(s.code) === id)) return page.toast(t('meter.bf.dup'));
    storeSlots([...list, { code: id, kind }]);
    renderEditor();
    closePicker();
    page.toast(`${t('meter.bf.pkAdded')} ${nameOf(id) || id}`);
  });

  // Tokens.
  scope.on(tools, 'click', (e) => {
    const action = e.target.closest('[data-tool]')?.dataset.tool;
    if (action === 'export') {
      const token = layoutToken(storedLayouts());
      Promise.resolve()
        .then(() => navigator.clipboard.writeText(token))
        .then(() => page.toast(t('meter.bf.exportOk')), () => window.prompt(t('meter.bf.exportManual'), token));
    }
    if (action === 'import') {
      const token = window.prompt(t('meter.bf.importPrompt'), '');
      if (!token || !token.trim()) return;
      const layouts = layoutsOfToken(token);
      if (layouts === null) return page.toast(t('meter.bf.badToken'));
      if (!Object.keys(layouts).length) return page.toast(t('meter.bf.importEmpty'));
      storeLayouts(layouts);
      selected = -1;
      renderEditor();
      page.toast(t('meter.bf.importOk'));
    }
    if (action === 'clear') {
      page.showConfirm(t('meter.bf.clear'), t('meter.bf.clearConfirm'), null, () => {
        storeLayouts({});
        selected = -1;
        renderEditor();
      });
    }
  });

  renderEditor();
  fetchData().then((reply) => {
    if (!reply) return;
    const cls = CLASSES.includes(reply.actorClass) ? reply.actorClass : '';
    if (cls) localStorage.setItem(CLASS_KEY, cls);
    renderEditor();
    publishClass(cls);
  });
  scope.hold(onDpsMainActorDetected(() => {
    meterBuffCandidates()
      .then((reply) => publishClass(CLASSES.includes(reply?.actorClass) ? reply.actorClass : ''))
      .catch(() => {});
  }));

  return {
    el,
    entered() {
      if (noticeState().flashed) return;
      storeNotice({ flashed: 1 });
      notice.classList.add('flash');
      stopFlash = scope.after(NOTICE_FLASH_MS, () => {
        stopFlash = null;
        notice.classList.remove('flash');
      });
    },
    renderTexts() {
      renderEditor();
      if (pickerOpen()) renderPicker();
    },
  };
}

// grid.js - the buff monitor's icon strip: one slot per layout entry of the current class,
// lit by the first shown item of the slot's family, and the compact window's size.
import { currentWindow } from '../bridge.js';
import { byId, make, setTitle } from '../lib/dom.js';
import { compactSize, fmtMs, shortCode, slotName, STATIC_SHORT_CODES } from './entries.js';

const EXPIRING_MS = 3000;
const SIZE_LOG_EVERY_MS = 5000;

/** `page` gives the settings, the icons, the skill names, the page clock and the debug line. */
export function mountGrid(scope, page) {
  let lastSize = null; // {w, h} last applied to the window
  let lastSizeLog = -Infinity;
  scope.hold(() => byId('bfGrid').replaceChildren());

  const face = (code) => {
    const icons = page.icons();
    const url = icons[code] ?? (code.length > 4 ? icons[shortCode(code)] : undefined);
    if (url) {
      const img = make('img');
      img.src = url;
      img.alt = '';
      return img;
    }
    const ph = make('span', 'ph', '◆');
    ph.append(make('br'), make('small', '', code.slice(-4)));
    return ph;
  };

  const slotOf = (slot, items, settings, compact) => {
    const code = String(slot.code);
    const pool = slot.kind === 'boss' ? items.debuffs : items.own;
    const match = pool.find((item) => shortCode(item.code) === shortCode(code));
    const active = Boolean(match?.active);
    const permanent = STATIC_SHORT_CODES.has(shortCode(code)) || Boolean(match?.permanent);
    const expiring = active && compact && !permanent && match.remain < EXPIRING_MS;
    const el = make('div', ['g', slot.kind === 'boss' ? 'boss' : 'self', active ? 'active' : 'off'].join(' '));
    el.classList.toggle('expiring', expiring);
    el.dataset.code = code;
    el.append(face(code));
    const name = slotName(code, page.names());
    const stacked = active && match.stack > 1;
    setTitle(el, `${code}${name ? ` · ${name}` : ''}${stacked ? ` ×${match.stack}` : ''}`);
    if (active && !permanent) {
      if (compact) {
        const cd = make('span', 'cd', String(Math.max(1, Math.ceil(match.remain / 1000))));
        cd.style.fontSize = `${Math.min(24, Math.max(13, settings.buffIconSize * 0.42))}px`;
        el.append(cd);
      } else {
        el.append(make('span', 'ms', fmtMs(match.remain)));
      }
    }
    if (stacked) el.append(make('span', 'stk', String(match.stack)));
    return el;
  };

  const applySize = (layout, settings) => {
    const { w, h } = compactSize(layout.length, settings.buffIconSize, settings.buffIconGap);
    document.body.style.width = `${w}px`;
    document.body.style.height = `${h}px`;
    if (lastSize && lastSize.w === w && lastSize.h === h) return;
    const prev = lastSize;
    lastSize = { w, h };
    if (page.now() - lastSizeLog >= SIZE_LOG_EVERY_MS) {
      lastSizeLog = page.now();
      page.dbg(`[METER-BUFF-WEB] winSize apply ${w}x${h} (prev=${prev ? `${prev.w}x${prev.h}` : 'none'})`);
    }
    currentWindow.setSize(w, h, true).catch(() => {});
  };

  return {
    /** Draws the strip of `layout` ({code, kind} slots) with these shown items. */
    draw(layout, items) {
      const settings = page.settings();
      const grid = byId('bfGrid');
      const compact = settings.buffCompact;
      const win = byId('win');
      if (!layout.length) {
        grid.replaceChildren();
        grid.classList.toggle('hidden', !compact);
        win.classList.toggle('compact', compact);
        return;
      }
      win.classList.toggle('compact', compact);
      grid.classList.remove('hidden');
      grid.classList.toggle('round', settings.buffIconShape === 'round');
      grid.style.gap = `${settings.buffIconGap}px`;
      grid.style.setProperty('--bf-size', `${settings.buffIconSize}px`);
      const slots = [];
      for (const slot of layout) {
        if (!slot?.code) continue;
        const el = slotOf(slot, items, settings, compact);
        if (settings.buffActiveOnly && el.classList.contains('off')) continue;
        slots.push(el);
      }
      grid.replaceChildren(...slots);
      if (compact) {
        applySize(layout, settings);
      } else {
        document.body.style.width = '';
        document.body.style.height = '';
      }
    },
  };
}

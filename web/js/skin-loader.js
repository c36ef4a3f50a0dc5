// skin-loader.js - the skins of the two windows that sit on the game all the time, the live
// meter and the ball. A skin is a folder skins/<id>/ (meter.css, ball.css, preview.png) and
// one line of REG; its rules all start with body.skin-<id>, so that adding the class and the
// style sheet is all it takes, and taking them away gives the classic look back.
//
// Loaded last by meter.html, ball.html and index.html. Everywhere it gives window.__tqSkin
// (list, current, set); in the meter and ball windows it also applies the stored skin and
// reloads the page when another window announces a new one ("tq-skin-changed"). The meter
// sizes its window from window.__tqSkinW and is told through window.__tqAutoHeight.
import { onSkinChanged } from './api.js';

export const SKIN_KEY = 'dps-skin';
const LINK_ID = 'tq-skin-css';

/** The shipped skins, in the order the skin centre shows them; `w` is the declared width. */
export const REG = [
  { id: 'swiss', name: '瑞士极简', desc: '国际主义排版', preview: 'skins/swiss/preview.png', w: 400, tint: '#ECEAE5' },
  { id: 'blueprint', name: '工程蓝图', desc: '普鲁士蓝图纸', preview: 'skins/blueprint/preview.png', w: 400, tint: '#4E9BD1' },
  { id: 'terminal', name: '复古终端', desc: '绿磷光 CRT', preview: 'skins/terminal/preview.png', w: 400, tint: '#35D97A' },
  { id: 'neon', name: '霓虹赛博', desc: '青红双色灯管', preview: 'skins/neon/preview.png', w: 400, tint: '#FF2E93' },
  { id: 'glass', name: '玻璃拟态', desc: '磨砂玻璃', preview: 'skins/glass/preview.png', w: 400, tint: '#A9D4F5' },
  { id: 'depth', name: '3D 层叠', desc: '浮雕厚度', preview: 'skins/depth/preview.png', w: 400, tint: '#29E4FF' },
];

const text = (value) => (typeof value === 'string' ? value : '');

/** The registry as the skin centre reads it: every field a text. */
export function skinList() {
  return REG.map((s) => ({ id: text(s.id), name: text(s.name), preview: text(s.preview), desc: text(s.desc), tint: text(s.tint) }));
}

/** The stored skin id, trimmed; empty for the classic look or when storage fails. */
export function storedSkin() {
  try {
    return (localStorage.getItem(SKIN_KEY) ?? '').trim();
  } catch {
    return '';
  }
}

/** Stores the skin (the classic look, empty, removes the key); a failing storage is ignored. */
export function storeSkin(id) {
  try {
    if (id) localStorage.setItem(SKIN_KEY, id);
    else localStorage.removeItem(SKIN_KEY);
  } catch {
    // The skin then lasts as long as the page.
  }
}

window.__tqSkin = {
  get list() {
    return skinList();
  },
  get current() {
    return storedSkin();
  },
  set(id) {
    storeSkin(text(id).trim());
    location.reload();
  },
};

// The meter's width as the skin declares it: its --skin-w, else the registry's.
function syncSize(entry) {
  const declared = parseFloat(getComputedStyle(document.body).getPropertyValue('--skin-w'));
  const width = Number.isFinite(declared) && declared > 0 ? declared : Number(entry.w) || 0;
  window.__tqSkinW = width > 0 ? width : null;
  if (typeof window.__tqAutoHeight === 'function') {
    try {
      window.__tqAutoHeight();
    } catch {
      // The meter sizes itself again at its next drawing.
    }
  }
}

function apply(entry, sheet, onBall) {
  const body = document.body;
  body.classList.add(`skin-${entry.id}`);
  document.getElementById(LINK_ID)?.remove();
  const link = document.createElement('link');
  link.id = LINK_ID;
  link.rel = 'stylesheet';
  link.href = `skins/${entry.id}/${sheet}`;
  link.addEventListener('load', () => syncSize(entry));
  link.addEventListener('error', () => {
    link.remove();
    // The ball would keep rules that expect the sheet; the meter's class is harmless.
    if (onBall) body.classList.remove(...[...body.classList].filter((c) => c.startsWith('skin-')));
  });
  document.head.append(link);
}

function boot() {
  const onBall = document.getElementById('ball') !== null;
  if (!onBall && document.getElementById('win') === null) return; // the main page: the list only
  onSkinChanged(() => location.reload());
  const id = storedSkin();
  const entry = REG.find((s) => s.id === id);
  if (!entry) return;
  apply(entry, /ball\.html/i.test(location.href) ? 'ball.css' : 'meter.css', onBall);
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', boot, { once: true });
else boot();

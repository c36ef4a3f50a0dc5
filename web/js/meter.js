// meter.js - the live meter window: draws every "meter-snapshot", applies the overlay
// settings from page storage and keeps the window as large as what it shows.
import { currentWindow, invoke, listen } from './bridge.js';
import {
  classKeyForJob, fmtDps, fmtNum, fmtPct, fmtPing, fmtPower, fmtTime, readSettings, rgbaOf,
} from './meter_format.js';

const SETTINGS_KEY = 'meter-overlay-settings';
const LANG_KEY = 'dps-lang';
const THEME_KEY = 'dps-theme';
const DESIGN_WIDTH = 344;
const POLL_MS = 1000;

const THEMES = {
  cyan: ['#22D3EE', '#67E8F9', 'rgba(34,211,238,.45)'],
  blue: ['#3B82F6', '#93C5FD', 'rgba(59,130,246,.45)'],
  purple: ['#8B5CF6', '#C4B5FD', 'rgba(139,92,246,.45)'],
  green: ['#10B981', '#6EE7B7', 'rgba(16,185,129,.45)'],
  orange: ['#F97316', '#FDBA74', 'rgba(249,115,22,.45)'],
  yellow: ['#EAB308', '#FDE047', 'rgba(234,179,8,.45)'],
  pink: ['#EC4899', '#F9A8D4', 'rgba(236,72,153,.45)'],
};
const DEFAULT_MATE_COLOR = 'rgba(148,163,184,.55)';
const FONTS = {
  cascadia: "'Cascadia Code',Consolas,monospace",
  consolas: 'Consolas,monospace',
  jetbrains: "'JetBrains Mono',Consolas,monospace",
  yahei: "'Microsoft YaHei',sans-serif",
};

const DICTIONARY = {
  'zh-CN': {
    btnHist: '战斗记录', btnReset: '重置统计', btnClose: '关闭（可在主界面重新打开）',
    tipTime: '本场战斗时长（当前目标从第一次被打到最近一次被打）',
    tipDps: '全队每秒伤害（各玩家秒伤之和，按当前目标统计）',
    tipPing: '游戏网络延迟（≤80ms 绿 / ≤150ms 黄 / 更高 红）',
    tipCopy: '复制本场 DPS 文本，粘贴到游戏/QQ/微信群发给队友（后台同时生成战报图）',
    tipAether: '奥德能量（开副本奖励箱的资源）· 点击查看全部角色',
    copyLabel: '发给队友', copyOk: '已复制', copyFail: '复制失败',
    emptyHint: '等待战斗数据…', waitIdent: '进入战斗前先传送一次地图（认主）…',
    playerHash: '玩家#', me: '我',
  },
  'zh-TW': {
    btnHist: '戰鬥記錄', btnReset: '重置統計', btnClose: '關閉（可在主介面重新開啟）',
    tipTime: '本場戰鬥時長（當前目標從第一次被打到最近一次被打）',
    tipDps: '全隊每秒傷害（各玩家秒傷之和，按當前目標統計）',
    tipPing: '遊戲網路延遲（≤80ms 綠 / ≤150ms 黃 / 更高 紅）',
    tipCopy: '複製本場 DPS 文字，貼到遊戲/群組發給隊友（後台同時生成戰報圖）',
    tipAether: '奧德能量（開副本獎勵箱的資源）· 點擊查看全部角色',
    copyLabel: '發給隊友', copyOk: '已複製', copyFail: '複製失敗',
    emptyHint: '等待戰鬥資料…', waitIdent: '進入戰鬥前先傳送一次地圖（認主）…',
    playerHash: '玩家#', me: '我',
  },
  ko: {
    btnHist: '전투 기록', btnReset: '통계 초기화', btnClose: '닫기 (메인 화면에서 다시 열 수 있음)',
    tipTime: '이번 전투 시간 (현재 대상이 처음 맞은 때부터 마지막으로 맞은 때까지)',
    tipDps: '파티 초당 피해 (플레이어 초당 피해의 합, 현재 대상 기준)',
    tipPing: '게임 네트워크 지연 (≤80ms 초록 / ≤150ms 노랑 / 그 이상 빨강)',
    tipCopy: '이번 전투 DPS 글을 복사해 게임이나 메신저로 파티원에게 보내기',
    tipAether: '에테르 에너지 (던전 보상 상자 자원) · 클릭하면 모든 캐릭터 보기',
    copyLabel: '파티에 보내기', copyOk: '복사됨', copyFail: '복사 실패',
    emptyHint: '전투 데이터 기다리는 중…', waitIdent: '전투 전에 한 번 순간이동하세요 (캐릭터 인식)…',
    playerHash: '플레이어#', me: '나',
  },
  en: {
    btnHist: 'Fight history', btnReset: 'Reset statistics', btnClose: 'Close (reopen from the main window)',
    tipTime: 'Fight time (from the first to the latest hit on the current target)',
    tipDps: 'Party damage per second (sum of the players on the current target)',
    tipPing: 'Game latency (≤80ms green / ≤150ms yellow / above red)',
    tipCopy: 'Copy this fight\'s DPS text to paste into the game or a chat',
    tipAether: 'Aether energy (dungeon reward chests) · click to see every character',
    copyLabel: 'Send to party', copyOk: 'Copied', copyFail: 'Copy failed',
    emptyHint: 'Waiting for combat data…', waitIdent: 'Teleport once before fighting (identification)…',
    playerHash: 'Player#', me: 'Me',
  },
};

const $ = (id) => document.getElementById(id);

/** The page's state; one object so that nothing hides in module globals. */
const state = {
  lang: 'zh-CN',
  settings: readSettings({}),
  lastTotal: null,
  lastSnapshot: null,
  rows: new Map(), // actor id -> the row's elements and the texts last written
  hasData: false,
  compact: false,
  icons: { classes: {}, boss: null, aether: null },
  lastSize: null, // {w, h} last sent to the window
  winHeight: null, // the window's logical height as last known
  lastScale: 100,
  lastClickThrough: null,
  pctFallbackLogged: false,
  heightFrame: 0,
};

function t(key, fill = {}) {
  let text = DICTIONARY[state.lang]?.[key] ?? DICTIONARY['zh-CN'][key] ?? key;
  for (const [name, value] of Object.entries(fill)) text = text.replace(`{${name}}`, String(value));
  return text;
}

function dbg(msg) {
  invoke('meter_dbg_log', { msg: String(msg) }).catch(() => {});
}

function readStoredSettings() {
  try {
    return readSettings(JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? '{}'));
  } catch {
    return readSettings({});
  }
}

function applyTheme() {
  const theme = THEMES[localStorage.getItem(THEME_KEY)] ?? THEMES.purple;
  const root = document.documentElement.style;
  root.setProperty('--energy', theme[0]);
  root.setProperty('--energy-bright', theme[1]);
  root.setProperty('--energy-glow', theme[2]);
}

function applyDictionary() {
  for (const el of document.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n);
  for (const el of document.querySelectorAll('[data-i18n-title]')) el.title = t(el.dataset.i18nTitle);
}

function setText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}

function setShown(el, shown) {
  el.classList.toggle('hidden', !shown);
}

// ---- sizing ----

function designWidth() {
  const skin = Number(window.__tqSkinW);
  return Number.isFinite(skin) && skin > 0 ? skin : DESIGN_WIDTH;
}

function windowWidth() {
  return Math.round((designWidth() * state.settings.uiScale) / 100);
}

function drawnHeight() {
  // The rectangle is as drawn, the body's zoom included.
  return Math.round($('win').getBoundingClientRect().height);
}

function followsDrawing() {
  return state.settings.autoFit || state.compact;
}

function sendSize(w, h, force) {
  const prev = state.lastSize;
  if (!force && prev && Math.abs(prev.w - w) <= 1 && Math.abs(prev.h - h) <= 1) return;
  state.lastSize = { w, h };
  state.winHeight = h;
  dbg(`winSize apply ${w}x${h}${force ? ' (force)' : ''} prev=${prev ? `${prev.w}x${prev.h}` : 'none'}`);
  currentWindow.setSize(w, h, true).catch((err) => dbg(`setSize failed: ${err}`));
}

/** The height routine after drawing: one size per animation frame at most. */
function autoHeight() {
  if (state.heightFrame) return;
  state.heightFrame = requestAnimationFrame(() => {
    state.heightFrame = 0;
    if (followsDrawing()) sendSize(windowWidth(), drawnHeight(), false);
  });
}
window.__tqAutoHeight = autoHeight;

function sizeForSettings() {
  const scale = state.settings.uiScale;
  let height;
  if (followsDrawing()) {
    height = drawnHeight();
  } else {
    const current = state.winHeight ?? drawnHeight();
    if (scale === state.lastScale) {
      height = current;
    } else {
      const base = Math.min(1200, Math.max(120, (current * 100) / state.lastScale));
      state.lastScale = scale;
      height = Math.round((base * scale) / 100);
    }
  }
  sendSize(windowWidth(), height, true);
  requestAnimationFrame(() => {
    if (followsDrawing()) sendSize(windowWidth(), drawnHeight(), false);
  });
}

function updateCompact() {
  const compact = state.settings.autoHide && !state.hasData;
  if (compact === state.compact) return;
  state.compact = compact;
  document.body.classList.toggle('compact', compact);
  dbg(`compact ${compact ? 'ON (no combat data)' : 'OFF (has data)'}`);
  if (compact) pollPing();
}

// ---- settings ----

function applySettings(settings) {
  state.settings = settings;
  dbg(`meter-cfg: ${JSON.stringify(settings)}`);
  const body = document.body.classList;
  body.toggle('cfg-hide-name', !settings.showPlayerName);
  body.toggle('cfg-hide-dmg', !settings.showDamage);
  body.toggle('cfg-hide-dps', !settings.showDps);
  body.toggle('cfg-hide-boss', !settings.showBoss);
  body.toggle('cfg-locked', settings.locked);
  body.toggle('cfg-mask-name', settings.maskPlayerName);
  if (settings.clickThrough !== state.lastClickThrough) {
    state.lastClickThrough = settings.clickThrough;
    invoke('set_window_click_through', { target: 'meter', on: settings.clickThrough }).catch((err) =>
      dbg(`set_window_click_through failed: ${err}`));
  }
  document.body.style.zoom = String(settings.uiScale / 100);
  const style = document.documentElement.style;
  const a = settings.bgOpacity / 100;
  style.setProperty('--bg-0', `rgba(10,14,22,${a.toFixed(2)})`);
  style.setProperty('--bg-1', `rgba(20,26,38,${Math.min(1, a + 0.04).toFixed(2)})`);
  const self = rgbaOf(settings.myColor, settings.myColorAlpha / 100);
  if (self) {
    style.setProperty('--self-color', self);
    style.setProperty('--self-glow', rgbaOf(settings.myColor, (settings.myColorAlpha / 100) * 0.45));
  } else {
    style.removeProperty('--self-color');
    style.removeProperty('--self-glow');
  }
  style.setProperty('--other-color', rgbaOf(settings.mateColor, settings.mateColorAlpha / 100) ?? DEFAULT_MATE_COLOR);
  if (FONTS[settings.fontFamily]) style.setProperty('--mono', FONTS[settings.fontFamily]);
  currentWindow.setAlwaysOnTop(settings.alwaysOnTop).catch(() => {});
  state.pctFallbackLogged = false;
  redraw();
  updateCompact();
  sizeForSettings();
}

// ---- drawing ----

function newRow(actorId) {
  const el = document.createElement('div');
  el.className = 'p-row';
  el.dataset.actorId = String(actorId);
  const span = (cls) => {
    const s = document.createElement('span');
    s.className = cls;
    return s;
  };
  const row = {
    el, rank: span('p-rank'), ico: null, name: span('p-name'), power: span('p-power'),
    gap: span('p-gap'), barWrap: span('p-bar-wrap'), bar: span('p-bar lit'), dmg: span('p-dmg'),
    dps: span('p-dps'), share: span('p-share'), icoSrc: null, barWidth: null,
  };
  row.barWrap.append(row.bar);
  el.append(row.rank, row.name, row.power, row.gap, row.barWrap, row.dmg, row.dps, row.share);
  return row;
}

function setIcon(row, src) {
  if (src === row.icoSrc) return;
  row.icoSrc = src;
  if (!src) {
    row.ico?.remove();
    row.ico = null;
    return;
  }
  if (!row.ico) {
    row.ico = document.createElement('img');
    row.ico.className = 'p-job-ico';
    row.ico.alt = '';
    row.rank.after(row.ico);
  }
  row.ico.src = src;
}

function removeRows(keep = new Set()) {
  for (const [id, row] of state.rows) {
    if (keep.has(id)) continue;
    row.el.remove();
    state.rows.delete(id);
  }
}

function displayName(stat, self) {
  if (stat.actorName) return stat.actorName;
  return self ? t('me') : t('playerHash') + stat.actorId;
}

function lastColumn(stat, target) {
  if (state.settings.pctMode === 'share') return stat.damageShare;
  if (target && target.maxHp) return stat.damageContribution;
  if (!state.pctFallbackLogged) {
    state.pctFallbackLogged = true;
    dbg('pct fallback -> share (target max_hp unknown; 00 8D hp packet not captured)');
  }
  return stat.damageShare;
}

function drawRows(list, infos, target) {
  const { maxPlayers, dmgFormat, maskPlayerName } = state.settings;
  const shown = list.slice(0, maxPlayers);
  const maxDmg = Math.max(0, ...list.map((s) => s.totalDamage ?? 0));
  removeRows(new Set(shown.map((s) => s.actorId)));
  const listEl = $('playerList');
  let before = listEl.firstElementChild;
  shown.forEach((stat, i) => {
    let row = state.rows.get(stat.actorId);
    if (!row) {
      row = newRow(stat.actorId);
      state.rows.set(stat.actorId, row);
    }
    const self = stat.actorId === infos.mainActorId;
    row.el.classList.toggle('self', self);
    const name = displayName(stat, self);
    setText(row.name, maskPlayerName ? `${Array.from(name)[0] ?? ''}**` : name);
    const tip = maskPlayerName ? '' : name;
    if (row.name.title !== tip) row.name.title = tip;
    const classKey = self ? classKeyForJob(infos.mainActorJob) : stat.actorClass;
    setIcon(row, (classKey && state.icons.classes[classKey]) || null);
    setText(row.rank, String(i + 1));
    const power = fmtPower(stat.combatPower);
    setText(row.dmg, power);
    setText(row.power, power);
    setText(row.dps, fmtDps(stat.dps, dmgFormat));
    setText(row.share, fmtPct(lastColumn(stat, target)));
    const width = maxDmg > 0 ? `${(((stat.totalDamage ?? 0) / maxDmg) * 100).toFixed(1)}%` : '0%';
    if (row.barWidth !== width) {
      row.barWidth = width;
      row.bar.style.width = width;
    }
    // Only a row out of place moves, so rows that keep their rank are not touched.
    if (before !== row.el) listEl.insertBefore(row.el, before);
    before = row.el.nextElementSibling;
  });
}

function spanOf(times) {
  const values = (m) => Object.values(m ?? {}).filter(Number.isFinite);
  const starts = values(times?.targetStartTime);
  const ends = values(times?.targetLastTime);
  if (!starts.length || !ends.length) return null;
  return Math.max(0, Math.max(...ends) - Math.min(...starts));
}

function drawBoss(target) {
  setShown($('bossRow'), target?.isBoss === true);
  const fill = $('bossHpFill');
  if (target && target.maxHp && target.currentHp !== null && target.currentHp !== undefined) {
    const cur = Math.min(target.currentHp, target.maxHp);
    const pct = Math.min(100, Math.max(0, (cur / target.maxHp) * 100));
    fill.style.width = `${pct.toFixed(1)}%`;
    setText($('bossHpPct'), `${pct.toFixed(1)}%`);
    setText($('bossHpNum'), `${fmtNum(cur, state.settings.dmgFormat)}/${fmtNum(target.maxHp, state.settings.dmgFormat)}`);
  } else {
    fill.style.width = '0%';
    setText($('bossHpPct'), '');
    setText($('bossHpNum'), '');
  }
}

function setPing(el, ms) {
  const ping = fmtPing(ms);
  setText(el, ping.text);
  for (const cls of ['ping-ok', 'ping-mid', 'ping-bad']) el.classList.toggle(cls, cls === ping.cls);
}

function showWaitIdent(shown) {
  const wait = $('waitIdent');
  if (shown && wait.parentElement !== $('playerList')) $('playerList').append(wait);
  setShown(wait, shown);
}

function draw(snapshot) {
  if (!snapshot || snapshot.totalDamage === state.lastTotal) return;
  state.lastTotal = snapshot.totalDamage;
  const target = snapshot.lastTargetInfo ?? null;
  const infos = snapshot.combatInfos ?? {};
  const name = target?.targetName || '--';
  setText($('winTarget'), name);
  $('winTarget').title = name === '--' ? '' : name;
  drawBoss(target);
  if (infos.mainActorId === null || infos.mainActorId === undefined) {
    removeRows();
    setShown($('emptyHint'), false);
    showWaitIdent(true);
    state.lastTotal = null;
    state.hasData = false;
    updateCompact();
    autoHeight();
    return;
  }
  const list = snapshot.lastTargetAllPlayersOverviewStats ?? [];
  showWaitIdent(false);
  if (!list.length) {
    removeRows();
    setShown($('emptyHint'), true);
    state.hasData = false;
  } else {
    setShown($('emptyHint'), false);
    state.hasData = true;
    drawRows(list, infos, target);
  }
  setText($('stTime'), fmtTime(spanOf(target)));
  const partyDps = list.reduce((sum, s) => sum + (Number.isFinite(s.dps) ? s.dps : 0), 0);
  setText($('stDps'), fmtDps(partyDps, state.settings.dmgFormat));
  setPing($('stPing'), infos.pingMs);
  updateCompact();
  autoHeight();
}

function redraw() {
  state.lastTotal = null;
  draw(state.lastSnapshot);
}

function receive(payload) {
  let snapshot = payload;
  if (typeof payload === 'string') {
    try {
      snapshot = JSON.parse(payload);
    } catch {
      return;
    }
  }
  if (!snapshot || typeof snapshot !== 'object') return;
  dbg(`meter-snapshot recv: total=${snapshot.totalDamage} rows=${snapshot.lastTargetAllPlayersOverviewStats?.length ?? 0}`);
  state.lastSnapshot = snapshot;
  draw(snapshot);
}

// ---- polls and icons ----

function pollPing() {
  invoke('meter_ping').then(
    (reply) => setPing($('ovPingVal'), reply?.pingMs),
    (err) => dbg(`meter_ping failed: ${err}`),
  );
}

function pollAether() {
  invoke('meter_aether').then(
    (reply) => {
      const ready = reply?.ready === true;
      const text = ready ? String(Math.round(reply.total)) : '--';
      setText($('stAether'), text);
      setText($('ovAetherVal'), text);
      $('stAetherItem').classList.toggle('has-aether', ready);
      $('ovAether').classList.toggle('has-aether', ready);
    },
    (err) => dbg(`meter_aether failed: ${err}`),
  );
}

function iconImage(src, cls) {
  const img = document.createElement('img');
  img.className = cls;
  img.alt = '';
  img.src = src;
  return img;
}

function applyIcons(reply) {
  state.icons = {
    classes: reply?.classes && typeof reply.classes === 'object' ? reply.classes : {},
    boss: typeof reply?.boss === 'string' ? reply.boss : null,
    aether: typeof reply?.aether === 'string' ? reply.aether : null,
  };
  if (state.icons.boss) $('bossIco').replaceChildren(iconImage(state.icons.boss, 'boss-ico'));
  if (state.icons.aether)
    for (const id of ['stAetherIco', 'ovAetherIco']) $(id).replaceChildren(iconImage(state.icons.aether, 'aether-img'));
  redraw();
}

function openAether(e) {
  e.stopPropagation();
  invoke('meter_subwindow_show', { kind: 'aether' }).catch((err) => dbg(`meter_subwindow_show failed: ${err}`));
}

// ---- boot ----

async function readWindowHeight() {
  try {
    const [size, scale] = await Promise.all([currentWindow.innerSize(), currentWindow.scaleFactor()]);
    state.winHeight = Math.round(size.height / (scale || 1));
  } catch {
    state.winHeight = null;
  }
}

async function boot() {
  state.lang = DICTIONARY[localStorage.getItem(LANG_KEY)] ? localStorage.getItem(LANG_KEY) : 'zh-CN';
  dbg('meter.js started (bridge present)');
  window.addEventListener('error', (e) => dbg(`JS ERROR: ${e.message} ${e.filename}:${e.lineno}`));
  applyTheme();
  const settings = readStoredSettings();
  setInterval(() => {
    if (state.compact) pollPing();
  }, POLL_MS);
  setInterval(pollAether, POLL_MS);
  pollAether();
  invoke('meter_ui_icons').then(applyIcons, (err) => dbg(`meter_ui_icons failed: ${err}`));
  listen('meter-snapshot', (e) => receive(e.payload));
  listen('meter-settings-changed', (e) => applySettings(readSettings(e.payload)));
  window.addEventListener('meter-settings-changed', (e) => applySettings(readSettings(e.detail)));
  window.addEventListener('storage', (e) => {
    if (e.key === SETTINGS_KEY) applySettings(readStoredSettings());
    else if (e.key === THEME_KEY) location.reload();
    else if (e.key === LANG_KEY) {
      state.lang = DICTIONARY[e.newValue] ? e.newValue : 'zh-CN';
      applyDictionary();
      redraw();
    }
  });
  $('stAetherItem').addEventListener('click', openAether);
  $('ovAether').addEventListener('mousedown', (e) => e.stopPropagation());
  $('ovAether').addEventListener('click', openAether);
  applyDictionary();
  await readWindowHeight();
  applySettings(settings);
  try {
    const status = await invoke('meter_status');
    dbg(`meter_status: running=${status?.running}`);
    if (status?.running === false) setShown($('emptyHint'), true);
  } catch (err) {
    dbg(`meter_status failed: ${err}`);
  }
  updateCompact();
  autoHeight();
  document.body.dataset.ready = 'true';
}

boot();

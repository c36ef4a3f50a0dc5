// catalogue.js - the tutorial list without the page: the service's reply and the cache read
// into groups, the list built into the page, the count of distinct videos, the addresses a
// card may open, and the fetch of one list from the service's origins.

export const CACHE_KEY = 'tq-tut-cache';
export const LIST_PATH = '/dps-admin/api/tutorials';
export const FETCH_TIMEOUT_MS = 3000;

const text = (value) => String(value);
const nonEmptyText = (value) => (value === null || value === undefined || value === '' ? '' : String(value));

function item(raw) {
  if (raw === null || typeof raw !== 'object') return null;
  if (raw.id === null || raw.id === undefined) return null;
  if (raw.title === null || raw.title === undefined || String(raw.title) === '') return null;
  return {
    id: text(raw.id),
    title: text(raw.title),
    dur: nonEmptyText(raw.dur),
    url: typeof raw.url === 'string' ? raw.url : '',
    cover: typeof raw.cover === 'string' ? raw.cover : '',
    descr: nonEmptyText(raw.descr),
    status: raw.status === 'soon' ? 'soon' : 'live',
  };
}

/** The groups of a reply or of the cache; null when it is no list (an empty one is a list). */
export function normaliseList(reply) {
  if (reply === null || typeof reply !== 'object' || reply.ok !== true || !Array.isArray(reply.groups)) return null;
  const groups = [];
  reply.groups.forEach((raw, position) => {
    if (raw === null || typeof raw !== 'object' || !Array.isArray(raw.items)) return;
    const items = raw.items.map(item).filter((it) => it !== null);
    if (items.length === 0) return;
    groups.push({
      id: raw.id === null || raw.id === undefined ? `g${position}` : text(raw.id),
      name: nonEmptyText(raw.name) || '教程',
      emoji: nonEmptyText(raw.emoji) || '📺',
      items,
    });
  });
  return groups;
}

// The list built into the page: its categories in order, and each item with the categories
// it belongs to.
const CATEGORIES = [
  ['new', '新手必看', '🚀'],
  ['meter', '战斗数据（水表）', '📊'],
  ['buff', 'Buff 与屏幕特效', '✨'],
  ['macro', '宏 · 连发 / 序列', '⌨'],
  ['events', '活动时刻表', '📅'],
  ['assist', '战斗辅助', '🔔'],
  ['misc', '常见问题 · 排障', '🔧'],
];
const ITEMS = [
  ['V01', ['new', 'meter'], '水表怎么开：启动、摆位、看懂 DPS 条', '3:10'],
  ['V02', ['new', 'macro'], '连发怎么开：录键、间隔、长按还是点按', '2:40'],
  ['V03', ['new', 'macro'], '技能序列怎么配：切到罗技通道、录序列、绑触发键', '3:20'],
  ['V04', ['buff', 'meter'], 'Buff 监控：开开关、摆 9 职业布局', '2:20'],
  ['V05', ['meter'], '打完这一把：记录 / 技能拆解 / 发给队友', '2:50'],
  ['V06', ['meter'], 'PVP 一套：Ctrl+Alt+P、目标状态、PVP 记录', '2:30'],
  ['V07', ['events'], '活动时刻表：选服务器、看倒计时、静音', '1:30'],
  ['V08', ['assist'], '攻防提示音：5 个音格 + 我防 / 他防', '2:00'],
  ['V09', ['assist', 'buff'], '战场感知：绑 buff、试放、调参数', '2:40'],
  ['X01', ['meter'], '角色奥德 + 历史记录导出', '1:20'],
  ['X02', ['meter', 'misc'], '水表不走了 / 一键修复', '1:20'],
  ['X04', ['misc'], '快捷喊话 Alt+S', '1:40'],
  ['X05', ['misc'], '软件找不到 / 托盘和悬浮球', '1:10'],
  ['X06', ['misc'], '标准模式 vs 罗技通道，选哪个', '1:50'],
  ['X07', ['misc'], '改快捷键在哪（⚙ 设置）', '1:00'],
  ['X08', ['misc'], '高光时刻（即将上线）', '--:--', 'soon'],
];

/** A fresh copy of the built-in groups (a category without items is left out). */
export function builtinGroups() {
  return CATEGORIES.map(([id, name, emoji]) => ({
    id,
    name,
    emoji,
    items: ITEMS.filter(([, categories]) => categories.includes(id)).map(([itemId, , title, dur, status = 'live']) => ({
      id: itemId, title, dur, url: '', cover: '', descr: '', status,
    })),
  })).filter((group) => group.items.length > 0);
}

/** How many distinct item ids the groups hold. */
export function distinctItemCount(groups) {
  return new Set(groups.flatMap((group) => group.items.map((it) => it.id))).size;
}

/** The cached groups; null when there is no readable cache. */
export function readCache(storage) {
  try {
    const stored = storage.getItem(CACHE_KEY);
    return stored === null ? null : normaliseList(JSON.parse(stored));
  } catch {
    return null;
  }
}

export function writeCache(storage, groups) {
  try {
    storage.setItem(CACHE_KEY, JSON.stringify({ ok: true, groups }));
  } catch {
    // Without storage the next opening starts from the built-in list.
  }
}

/** Whether a card may open the address: an absolute http: or https: address with a host. */
export function openableUrl(url) {
  if (typeof url !== 'string' || /[\s\u0000-\u001f\u007f]/.test(url)) return false;
  try {
    const parsed = new URL(url);
    return (parsed.protocol === 'https:' || parsed.protocol === 'http:') && parsed.host !== '' && /^https?:\/\//i.test(url);
  } catch {
    return false;
  }
}

/** The groups one origin gives, or null; `log(line)` hears why not. Never rejects. */
export async function fetchFrom(origin, log) {
  const address = origin + LIST_PATH;
  const noData = (reason) => {
    log(`失败 ${address} → ${reason}`);
    return null;
  };
  if (typeof AbortController !== 'function') return noData('无 AbortController，跳过');
  const abort = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    abort.abort();
  }, FETCH_TIMEOUT_MS);
  const failed = (err) =>
    noData(timedOut ? `超时 ${FETCH_TIMEOUT_MS / 1000}s` : `网络或解析异常 ${err?.message ?? err}`);
  try {
    let pending;
    try {
      pending = fetch(address, { cache: 'no-store', signal: abort.signal });
    } catch (err) {
      return noData(`fetch 抛错 ${err?.message ?? err}`);
    }
    let body;
    try {
      const response = await pending;
      if (!response.ok) return noData(`HTTP ${response.status}`);
      body = await response.json();
    } catch (err) {
      return failed(err);
    }
    const groups = normaliseList(body);
    if (groups === null) return noData('返回结构不合法（缺 ok/groups）');
    return groups;
  } finally {
    clearTimeout(timer);
  }
}

/** The groups of the first origin that gives a list (primary, then fallback), or null. */
export async function fetchList(origins, log) {
  if (typeof fetch !== 'function') {
    log('环境无 fetch，直接走兜底');
    return null;
  }
  if (origins.length === 0) {
    log('服务地址未设置，直接走兜底');
    return null;
  }
  for (const origin of origins) {
    const groups = await fetchFrom(origin, log);
    if (groups !== null) {
      log(`接口命中 ${origin}${LIST_PATH} 分组 ${groups.length}`);
      return groups;
    }
  }
  return null;
}

// texts.js - the quick-chat page's rules without the page: how long a line is, the label of a
// preset chip, the sent-line history, the words for the back end's error texts and the course
// the sending view shows.

export const DEFAULT_MAX = 100;
export const HISTORY_KEY = 'tq_chat_history';
const HISTORY_LENGTH = 30;
const LABEL_UNITS = 6;

/** The length of a text in characters (code points), as the back end counts a chat line. */
export function characterCount(text) {
  return Array.from(text).length;
}

/** The text cut to its first `count` characters. */
export function firstCharacters(text, count) {
  const characters = Array.from(text);
  return characters.length <= count ? text : characters.slice(0, count).join('');
}

/** The limit the settings give: their maxLen, or 100 when it is 0 or missing. */
export function lengthLimit(maxLen) {
  return typeof maxLen === 'number' && maxLen > 0 ? maxLen : DEFAULT_MAX;
}

/** A preset's chip label: the text up to its first separator, cut to 6 UTF-16 units. */
export function presetLabel(text) {
  return text.split(/[，,。!！?？]/)[0].slice(0, LABEL_UNITS);
}

/** The stored history: an array of texts, newest first; empty when it is anything else. */
export function readHistory(stored) {
  return Array.isArray(stored) ? stored.filter((t) => typeof t === 'string') : [];
}

/** The history with `text` sent last: at the front, at most 30 kept. */
export function withSent(history, text) {
  return [text, ...history].slice(0, HISTORY_LENGTH);
}

// The back end's error texts, by the text before the first ":".
const ERRORS = {
  no_target: ['没抓到游戏窗口', '先点一下游戏窗口让它到前台，再按热键。'],
  target_gone: ['游戏窗口不见了', '游戏是不是最小化或关掉了？切回来再试。'],
  focus_failed: ['抢不回游戏焦点', '可能被别的窗口挡住了。把游戏切到「窗口化 / 无边框」再试。'],
  inject_failed: ['按键注入失败', '罗技驱动通道没起来（G HUB 服务没运行？）。这是游戏里收不到回车最常见的原因。'],
  disabled: ['功能已关闭', '去设置里把「快捷喊话」重新勾上。'],
  empty: ['没内容', '先打点字。'],
};

/** The failed view's title and explanation for an error text of the back end. */
export function errorView(text) {
  const key = text.split(':')[0].trim();
  const known = Object.hasOwn(ERRORS, key) ? ERRORS[key] : null;
  if (known) return { title: `⚠ ${known[0]}`, sub: known[1] };
  return { title: '⚠ 发送失败', sub: `错误：${text}` };
}

/** The failed view for a line longer than the limit. */
export function tooLongView(max) {
  return {
    title: `⚠ 超过 ${max} 字，游戏里可能被截断`,
    sub: '删掉一些再发，或者把「字数上限」调大（设置 → 快捷喊话）。',
  };
}

/**
 * The sending view `ms` after the start: the active step (1 to 3; those before it are done)
 * and the bar's width in percent. It shows the usual course of a send, not the back end's.
 */
export function sendingStep(ms) {
  if (ms < 150) return { active: 1, bar: 18 };
  if (ms < 620) return { active: 2, bar: 52 };
  return { active: 3, bar: 84 };
}

// chat.js - the quick-chat window: a one-line input sent into the game's chat with Enter
// through chat_send, the preset chips, the fight report chip, and the three views (input,
// sending, failed). The back end hides the window while it types and shows it again with the
// reason when the send fails. The texts are fixed Simplified Chinese.
import {
  chatConfig, chatDebug, chatHide, chatSend, meterChatReportText, onChatError, onChatShown,
} from './api.js';
import { byId, setShown, setText } from './lib/dom.js';
import { createScope, oneShotTimers } from './lib/scope.js';
import { readStored } from './lib/storage.js';
import { applyTheme, THEME_KEY } from './lib/theme.js';
import { mountChips } from './chat/chips.js';
import {
  characterCount, DEFAULT_MAX, errorView, firstCharacters, HISTORY_KEY, lengthLimit, readHistory,
  sendingStep, tooLongView, withSent,
} from './chat/texts.js';

const STEP_TICK_MS = 60;
// A web view that has just become visible may not take the focus at the first attempt.
const FOCUS_RETRIES_MS = [30, 150, 400];
const ERROR_FOCUS_MS = 30;
const AFTER_FOCUS_LINE_MS = 500;
// How far past the limit the player may type, seeing the counter red.
const TYPE_PAST_LIMIT = 20;
const COMPOSING_KEY_CODE = 229;

const diag = (msg) => chatDebug(msg).catch(() => {});

/** The focused element's id, else its tag name; "none" without one. */
function activeName() {
  const el = document.activeElement;
  if (!el || el === document.body) return 'none';
  return el.id || el.tagName.toLowerCase();
}

/** Mounts the chat page into `scope`; gives the promise of the first settings read. */
export function mountChat(scope) {
  const input = byId('chatInput');
  const counter = byId('counter');
  const timers = oneShotTimers(scope);
  const state = {
    max: DEFAULT_MAX,
    sendMode: 'paste',
    composing: false,
    busy: false,
    history: readHistory(readStored(HISTORY_KEY, [])),
    histIdx: -1,
    stopSteps: null,
    reporting: false,
  };

  const setStatus = (text, kind = '') => {
    setText(byId('statusText'), text);
    byId('statusDot').className = `dot${kind ? ` ${kind}` : ''}`;
  };
  const setMode = (mode) => {
    setShown(byId('viewInput'), mode === 'idle');
    setShown(byId('viewSending'), mode === 'sending');
    setShown(byId('viewError'), mode === 'error');
    document.body.classList.toggle('sending', mode === 'sending');
    document.body.classList.toggle('failed', mode === 'error');
  };
  const updateCounter = () => {
    const n = characterCount(input.value);
    setText(counter, `${n}/${state.max}`);
    counter.classList.toggle('over', n > state.max);
    counter.classList.toggle('near', n <= state.max && n > 0.8 * state.max);
  };
  const focusInput = () => input.focus();
  const fill = (text) => {
    input.value = text;
    updateCounter();
    input.focus();
    input.setSelectionRange(text.length, text.length);
  };

  const showSteps = (step) => {
    for (const n of [1, 2, 3]) {
      const el = byId(`step${n}`);
      el.classList.toggle('active', step !== null && n === step.active);
      el.classList.toggle('done', step !== null && n < step.active);
    }
    byId('bar').style.width = `${step ? step.bar : 0}%`;
  };
  const stopSteps = () => {
    state.stopSteps?.();
    state.stopSteps = null;
  };
  const startSteps = () => {
    const start = Date.now();
    const tick = () => showSteps(sendingStep(Date.now() - start));
    tick();
    state.stopSteps = scope.every(STEP_TICK_MS, tick);
  };

  const resetIdle = (clear) => {
    state.busy = false;
    state.histIdx = -1;
    stopSteps();
    setMode('idle');
    setStatus('就绪');
    showSteps(null);
    if (clear) input.value = '';
    updateCounter();
    FOCUS_RETRIES_MS.forEach((ms, i) => timers.start(`focus-${i}`, ms, focusInput));
  };
  const showError = ({ title, sub }) => {
    setText(byId('errTitle'), title);
    setText(byId('errSub'), sub);
    setMode('error');
    setStatus('失败', 'bad');
  };

  const send = async () => {
    const text = input.value.trim();
    if (state.busy) return;
    if (!text) {
      setStatus('没内容');
      input.focus();
      return;
    }
    if (characterCount(text) > state.max) {
      showError(tooLongView(state.max));
      setStatus('太长', 'bad');
      return;
    }
    state.busy = true;
    setMode('sending');
    setStatus('发送中', 'busy');
    startSteps();
    diag(`send begin len=${characterCount(text)}`);
    try {
      await chatSend(text);
      if (scope.disposed) return;
      stopSteps();
      state.history = withSent(state.history, text);
      try {
        localStorage.setItem(HISTORY_KEY, JSON.stringify(state.history));
      } catch {
        // A full or refused storage keeps the history of this page only.
      }
      resetIdle(true);
    } catch (err) {
      if (scope.disposed) return;
      stopSteps();
      showError(errorView(String(err)));
    } finally {
      state.busy = false;
    }
  };

  const report = async (chip) => {
    if (state.reporting) return;
    state.reporting = true;
    chip.classList.add('busy');
    try {
      const text = await meterChatReportText();
      if (typeof text !== 'string' || !text.trim()) {
        setStatus('暂无战报数据');
      } else {
        fill(text);
        setStatus(characterCount(text) > state.max ? '战报超字数，删几个再发' : '战报已填入，回车发送');
      }
    } catch (err) {
      setStatus(String(err).includes('no combat data') ? '暂无战报数据' : '战报获取失败');
    } finally {
      state.reporting = false;
      chip.classList.remove('busy');
    }
  };
  const chips = mountChips(scope, { fill, report });

  const loadConfig = async () => {
    try {
      const config = await chatConfig();
      if (scope.disposed) return;
      state.max = lengthLimit(config?.maxLen);
      state.sendMode = config?.sendMode === 'char' ? 'char' : 'paste';
      chips.draw(Array.isArray(config?.presets) ? config.presets : []);
      setText(byId('modeHint'), state.sendMode === 'char' ? '逐字打' : '粘贴');
      // Counted in UTF-16 units by the browser: room for the characters above U+FFFF too.
      input.maxLength = 2 * (Math.max(state.max, 1) + TYPE_PAST_LIMIT);
      updateCounter();
    } catch (err) {
      console.warn('[chat] chat_config failed', err);
    }
  };

  const showHistory = () => {
    input.value = state.histIdx < 0 ? '' : state.history[state.histIdx];
    updateCounter();
  };
  scope.on(input, 'compositionstart', () => {
    state.composing = true;
  });
  scope.on(input, 'compositionend', () => {
    state.composing = false;
  });
  scope.on(input, 'input', () => {
    const cap = Math.max(state.max, 1) + TYPE_PAST_LIMIT;
    if (characterCount(input.value) > cap) input.value = firstCharacters(input.value, cap);
    updateCounter();
  });
  scope.on(input, 'keydown', (e) => {
    if (state.composing || e.isComposing || e.keyCode === COMPOSING_KEY_CODE) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      diag(`key Enter len=${characterCount(input.value)}`);
      send();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      chatHide().catch(() => {});
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      if (state.history.length === 0) return;
      state.histIdx = Math.min(state.histIdx + 1, state.history.length - 1);
      showHistory();
    } else if (e.key === 'ArrowDown') {
      e.preventDefault();
      state.histIdx = state.histIdx <= 0 ? -1 : state.histIdx - 1;
      showHistory();
    }
  });
  scope.on(byId('btnClose'), 'click', () => chatHide().catch(() => {}));
  scope.on(byId('btnRetry'), 'click', () => {
    resetIdle(false);
    send();
  });
  scope.on(byId('btnKeep'), 'click', () => resetIdle(false));
  scope.on(window, 'storage', (e) => {
    if (e.key === THEME_KEY || e.key === null) applyTheme();
  });
  scope.on(window, 'error', (e) => diag(`JS-ERR: ${e.message || 'unknown'}`));
  scope.on(window, 'unhandledrejection', (e) => diag(`JS-REJ: ${e.reason}`));

  scope.hold(onChatShown(async () => {
    diag(`event chat-shown, active=${activeName()}`);
    resetIdle(true);
    await loadConfig();
    if (scope.disposed) return;
    resetIdle(true);
    timers.start('after-focus', AFTER_FOCUS_LINE_MS, () => diag(`after-focus active=${activeName()}`));
  }));
  scope.hold(onChatError((payload) => {
    showError(errorView(String(payload)));
    timers.start('error-focus', ERROR_FOCUS_MS, focusInput);
  }));

  applyTheme();
  const loaded = loadConfig();
  resetIdle(true);
  diag(`page ready, api=${typeof chatSend === 'function'}`);
  return loaded;
}

/** The scope of the page's own mount; a test may dispose it and mount afresh. */
export const pageScope = createScope();
mountChat(pageScope).then(() => {
  document.body.dataset.ready = 'true';
});

// bridge.js - the page's one connection to the back end.
//
//   import { invoke, listen, emit, currentWindow } from './js/bridge.js';
//   const status = await invoke('meter_status');           // rejects with the error text
//   const unlisten = listen('meter-snapshot', (e) => draw(e.payload));
//   await openLink('https://example.org/');               // in the default browser
//
// The window's label comes from ?label= in the page's address and the access token from
// #token= (kept for this tab in sessionStorage and taken out of the visible address).
// Calls made while the connection is down wait for it; calls in flight when it drops are
// rejected with "bridge disconnected"; the page reconnects by itself. The back end sends the
// page only the events it listens for, so that a page sleeps through events it has no use for.

const TOKEN_KEY = 'qnvx-bridge-token';
const RETRY_FIRST_MS = 250;
const RETRY_MAX_MS = 5000;

const fragment = new URLSearchParams(location.hash.slice(1));
let token = fragment.get('token');
if (token) {
  sessionStorage.setItem(TOKEN_KEY, token);
  history.replaceState(history.state, '', location.pathname + location.search);
} else {
  token = sessionStorage.getItem(TOKEN_KEY) ?? '';
}

/** The label of this page's window. */
export const label = new URLSearchParams(location.search).get('label') ?? 'main';

let socket = null;
let retryMs = RETRY_FIRST_MS;
let nextId = 1;
/** @type {Map<number, {frame: string, sent: boolean, resolve: Function, reject: Function}>} */
const pending = new Map();
/** @type {Map<string, Set<Function>>} */
const listeners = new Map();
const connectionWatchers = new Set();

function isOpen() {
  return socket !== null && socket.readyState === WebSocket.OPEN;
}

function connect() {
  const query = new URLSearchParams({ label, token });
  const ws = new WebSocket(`ws://${location.host}/bridge?${query}`);
  socket = ws;
  ws.onopen = () => {
    retryMs = RETRY_FIRST_MS;
    // Ahead of the waiting calls, so that the events these cause reach their listeners.
    sendListened();
    for (const call of pending.values()) {
      if (!call.sent) {
        ws.send(call.frame);
        call.sent = true;
      }
    }
    for (const watch of connectionWatchers) watch(true);
  };
  ws.onmessage = (e) => receive(e.data);
  ws.onclose = () => {
    if (socket !== ws) return;
    socket = null;
    for (const [id, call] of pending) {
      if (call.sent) {
        pending.delete(id);
        call.reject('bridge disconnected');
      }
    }
    for (const watch of connectionWatchers) watch(false);
    setTimeout(connect, retryMs);
    retryMs = Math.min(retryMs * 2, RETRY_MAX_MS);
  };
}

function receive(text) {
  let msg;
  try {
    msg = JSON.parse(text);
  } catch {
    return;
  }
  if (typeof msg.event === 'string') {
    for (const handler of listeners.get(msg.event) ?? []) {
      try {
        handler({ event: msg.event, payload: msg.payload });
      } catch (err) {
        console.error(`[bridge] listener of ${msg.event} failed`, err);
      }
    }
    return;
  }
  const call = pending.get(msg.id);
  if (!call) return;
  pending.delete(msg.id);
  if ('err' in msg) call.reject(msg.err);
  else call.resolve(msg.ok);
}

// Tells the back end the events this page has listeners for; sent again on every change.
// Lost with a dropped connection, it goes again when the page reconnects.
function sendListened() {
  if (isOpen()) request({ listen: [...listeners.keys()] }).catch(() => {});
}

function request(message) {
  const id = nextId++;
  const frame = JSON.stringify({ id, ...message });
  return new Promise((resolve, reject) => {
    const call = { frame, sent: false, resolve, reject };
    pending.set(id, call);
    if (isOpen()) {
      socket.send(frame);
      call.sent = true;
    }
  });
}

/**
 * Calls a back-end command; resolves with its value, rejects with its error text.
 * @param {string} cmd
 * @param {object} [args]
 */
export function invoke(cmd, args = {}) {
  return request({ cmd, args });
}

/**
 * Calls `handler({event, payload})` for every event of that name; gives the function that
 * stops it.
 * @param {string} event
 * @param {(e: {event: string, payload: any}) => void} handler
 */
export function listen(event, handler) {
  if (!listeners.has(event)) {
    listeners.set(event, new Set());
    sendListened();
  }
  listeners.get(event).add(handler);
  return () => {
    const handlers = listeners.get(event);
    if (!handlers?.delete(handler) || handlers.size > 0) return;
    listeners.delete(event);
    sendListened();
  };
}

/** Sends an event to every page, this one included. */
export function emit(event, payload = null) {
  return request({ emit: event, payload });
}

/** Calls `watch(connected)` whenever the connection opens or drops; gives the stop function. */
export function watchConnection(watch) {
  connectionWatchers.add(watch);
  return () => connectionWatchers.delete(watch);
}

/**
 * Opens an absolute http: or https: address in the user's default browser; rejects with the
 * reason when the address is refused or no browser could be started.
 */
export function openLink(url) {
  return request({ open: url });
}

function windowCall(win, args = {}) {
  return request({ win, args });
}

/** This page's own window. Positions and sizes are physical pixels unless logical is set. */
export const currentWindow = {
  label,
  show: () => windowCall('show'),
  hide: () => windowCall('hide'),
  focus: () => windowCall('focus'),
  close: () => windowCall('close'),
  reload: () => windowCall('reload'),
  startDragging: () => windowCall('startDragging'),
  isVisible: () => windowCall('isVisible'),
  title: () => windowCall('title'),
  setTitle: (title) => windowCall('setTitle', { title }),
  scaleFactor: () => windowCall('scaleFactor'),
  outerPosition: () => windowCall('outerPosition'),
  innerSize: () => windowCall('innerSize'),
  setPosition: (x, y, logical = false) => windowCall('setPosition', { x, y, logical }),
  setSize: (width, height, logical = false) => windowCall('setSize', { width, height, logical }),
  setAlwaysOnTop: (on) => windowCall('setAlwaysOnTop', { on }),
  /** While ignoring, clicks pass through the window to whatever lies below it. */
  setIgnoreCursorEvents: (ignore) => windowCall('setIgnoreCursorEvents', { ignore }),
};

connect();

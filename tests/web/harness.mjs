// Starts the real back end (the test host) and a headless Chromium for page tests.

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

/**
 * Starts the test host on a free port, with `args` after its token file; gives its address,
 * token and stop(). With `ownHome` the host's home and data folder lie in its temporary
 * folder, so that the settings it reads are its own, and debugLog() reads the data folder's
 * debug log; `dataFiles` (path in the data folder -> text) are written there before it starts.
 */
export async function startHost({ args = [], ownHome = false, dataFiles = {} } = {}) {
  const binary = process.env.QNVX_TEST_HOST;
  if (!binary) throw new Error('QNVX_TEST_HOST must name the test host binary');
  const dir = mkdtempSync(join(tmpdir(), 'qnvx-page-'));
  const tokenFile = join(dir, 'token.json');
  const config = join(dir, 'config');
  const dataDir = join(config, 'DPSQuenvar');
  const env = ownHome ? { ...process.env, HOME: dir, XDG_CONFIG_HOME: config, TMPDIR: dir } : process.env;
  for (const [path, text] of Object.entries(dataFiles)) {
    if (!ownHome) throw new Error('data files need the host to have its own home');
    const file = join(dataDir, path);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, text);
  }
  const child = spawn(binary, [tokenFile, ...args], { stdio: ['pipe', 'pipe', 'inherit'], env });
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  const lines = createInterface({ input: child.stdout });
  const first = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    child.once('exit', (code) => reject(new Error(`test host exited with ${code}`)));
  });
  const { port } = JSON.parse(first);
  const { token } = JSON.parse(readFileSync(tokenFile, 'utf8'));
  const origin = `http://127.0.0.1:${port}`;
  return {
    port,
    token,
    origin,
    pageUrl: (page, label = 'fixture') => `${origin}/${page}?label=${label}#token=${token}`,
    debugLog() {
      if (!ownHome) throw new Error('the debug log is read from a host with its own home');
      try {
        return readFileSync(join(dataDir, 'debug.log'), 'utf8');
      } catch {
        return '';
      }
    },
    async stop() {
      child.stdin.end();
      const code = await exited;
      rmSync(dir, { recursive: true, force: true });
      return code;
    },
  };
}

/**
 * Starts the test host replaying a capture file once "start_capture" is called, with `args`
 * after its own: the recorded combat stream (tests/fixtures/combat_stream.txt) followed by the
 * other fixture streams named in `then`. Its stop() also removes the capture file.
 */
export async function startReplayHost(args = [], then = []) {
  const writer = process.env.QNVX_PCAP_WRITER;
  if (!writer) throw new Error('QNVX_PCAP_WRITER must name the capture-file writer');
  const dir = mkdtempSync(join(tmpdir(), 'qnvx-capture-'));
  const capture = join(dir, 'combat.pcap');
  const streams = ['combat_stream.txt', ...then].map((name) => fileURLToPath(new URL(`../fixtures/${name}`, import.meta.url)));
  execFileSync(writer, [...streams, capture]);
  const host = await startHost({ args: ['--replay', capture, ...args], ownHome: true });
  return {
    ...host,
    async stop() {
      const code = await host.stop();
      rmSync(dir, { recursive: true, force: true });
      return code;
    },
  };
}

/**
 * For the describe() it is called in: a test host of its own, with its own home, started with
 * `args`, and a browser, started before its tests and stopped after them (the host must end
 * with 0). Gives {host, browser}, filled in once they have started.
 */
export function ownHost(args) {
  const own = { host: null, browser: null };
  before(async () => {
    own.host = await startHost({ args, ownHome: true });
    own.browser = await launchBrowser();
  });
  after(async () => {
    await own.browser?.close();
    assert.equal(await own.host?.stop(), 0);
  });
  return own;
}

/** ownHost() with the meter. */
export const ownMeterHost = () => ownHost(['--meter', 'on']);

/** A headless Chromium with its own fresh profile. */
export function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
}

const fixtureConnected = () => document.getElementById('state')?.textContent === 'open';

/**
 * Opens a page and waits until `ready` holds in it (by default: the fixture page's bridge is
 * connected). `storage` is written to the page's local storage before any of its scripts run;
 * `before(page)` runs before it loads (to install the page clock, say).
 */
export async function openPage(browser, url, { ready = fixtureConnected, storage = {}, before = null } = {}) {
  const page = await browser.newPage();
  if (before) await before(page);
  page.on('pageerror', (err) => console.error('page error:', err));
  await page.addInitScript((items) => {
    for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
  }, storage);
  await page.goto(url);
  await page.waitForFunction(ready);
  return page;
}

/** Calls a back-end command from the page; gives {ok} or {err}. */
export function invokeFrom(page, cmd, args = {}) {
  return page.evaluate(
    async ([c, a]) => {
      const { invoke } = await import('/js/bridge.js');
      return invoke(c, a).then((ok) => ({ ok }), (err) => ({ err }));
    },
    [cmd, args],
  );
}

/**
 * Calls a back-end command from the page and waits there until the page has had `event`: an
 * event comes through the event channel, after the command's reply, so a test that moves the
 * page clock or reads the page on the reply alone may find the page without it.
 */
export function invokeAwaiting(page, cmd, args, event) {
  return page.evaluate(
    async ([c, a, name]) => {
      const { invoke, listen } = await import('/js/bridge.js');
      let unlisten;
      const seen = new Promise((resolve) => {
        unlisten = listen(name, resolve);
      });
      await invoke(c, a);
      await seen;
      unlisten();
    },
    [cmd, args, event],
  );
}

/**
 * Records the commands that `page` sends over its bridge, from before it loads: gives
 * sent(cmd), the arguments of each call of that name, oldest first.
 */
export function recordCommands(page) {
  const sent = new Map();
  page.on('websocket', (ws) =>
    ws.on('framesent', ({ payload }) => {
      const { cmd, args } = JSON.parse(payload);
      if (!cmd) return;
      if (!sent.has(cmd)) sent.set(cmd, []);
      sent.get(cmd).push(args);
    }));
  return (cmd) => sent.get(cmd) ?? [];
}

/** Waits, in real time up to 10 s, until `holds()` resolves true. */
export async function eventually(holds, what) {
  for (let i = 0; i < 500; ++i) {
    if (await holds()) return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.fail(`never: ${what}`);
}

const mainReady = () => document.body.dataset.ready === 'true';

/** The main page of the host of `own` in `where` (a browser or a context); `options` as openPage's. */
export const openMain = (own, where, options = {}, label = 'main') =>
  openPage(where, own.host.pageUrl('index.html', label), { ready: mainReady, ...options });

/**
 * The main page of the host of `own`, `storage` in its page storage, its clock installed and
 * paused a second after it loaded; gives {page, sent} with sent() as recordCommands' from
 * before it loaded.
 */
/**
 * Pauses the page's installed clock a second past its present time. On a loaded machine more
 * than that can pass between reading the time and pausing, so a time already past is read again.
 */
export async function pauseClock(page) {
  for (;;) {
    try {
      return await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    } catch (err) {
      if (!String(err?.message).includes('Cannot fast-forward to the past')) throw err;
    }
  }
}

export async function openMainPaused(own, storage = {}) {
  let sent;
  const page = await openMain(own, own.browser, {
    storage,
    before: async (p) => {
      sent = recordCommands(p);
      await p.clock.install();
    },
  });
  await pauseClock(page);
  return { page, sent };
}

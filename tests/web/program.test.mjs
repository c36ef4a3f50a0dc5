// The real program, headless, driven from its own main page: command matching, argument
// rules and the settings they change.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { invokeFrom, launchBrowser } from './harness.mjs';

describe('the program against its own pages', () => {
  let dir;
  let program;
  let exited;
  let browser;
  let page;

  before(async () => {
    const binary = process.env.QNVX_PROGRAM;
    if (!binary) throw new Error('QNVX_PROGRAM must name the program');
    dir = mkdtempSync(join(tmpdir(), 'qnvx-program-'));
    const tokenFile = join(dir, 'token.json');
    const env = { PATH: process.env.PATH, HOME: dir, XDG_CONFIG_HOME: join(dir, 'config'), TMPDIR: dir };
    program = spawn(binary, ['--headless', '--web-port', '0', '--token-file', tokenFile], {
      env,
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    exited = new Promise((resolve) => program.once('exit', (code) => resolve(code)));
    for (let i = 0; i < 200 && !existsSync(tokenFile); ++i) await sleep(25);
    const { main } = JSON.parse(readFileSync(tokenFile, 'utf8'));
    browser = await launchBrowser();
    page = await browser.newPage();
    await page.goto(main);
    await page.waitForFunction(() => document.body.dataset.ready === 'true');
  });

  after(async () => {
    await browser?.close();
    program?.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  const call = (cmd, args) => invokeFrom(page, cmd, args);

  test('names match exactly or not at all', async () => {
    for (const name of ['Stop', 'stop ', 'sto']) {
      assert.deepEqual(await call(name, {}), { err: `command ${name} not found` });
    }
  });

  test('a missing or ill-kinded argument is refused before anything changes', async () => {
    assert.deepEqual(await call('set_debug_mode', {}), {
      err: 'invalid args `enabled` for command `set_debug_mode`: command set_debug_mode missing required key enabled',
    });
    assert.equal(existsSync(join(dir, 'config', 'DPSQuenvar', 'config.json')), false);

    const key = { key: '1', humanize: false, jitterMs: 0, mode: 'hold', tapCount: 1 };
    assert.deepEqual(await call('update_key', { ...key, intervalMs: -5 }), {
      err: 'invalid args `intervalMs` for command `update_key`: invalid value: integer `-5`, expected u64',
    });
    assert.deepEqual(await call('update_key', { ...key, intervalMs: 2.5 }), {
      err: 'invalid args `intervalMs` for command `update_key`: invalid type: floating point `2.5`, expected u64',
    });
    assert.equal(existsSync(join(dir, 'config', 'DPSQuenvar', 'config.json')), false);
    // The same call with every argument of its kind runs (no key '1' is listed: nothing changes,
    // but the settings are written).
    assert.deepEqual(await call('update_key', { ...key, intervalMs: 300 }), { ok: null });
    assert.equal(existsSync(join(dir, 'config', 'DPSQuenvar', 'config.json')), true);
    assert.deepEqual(await call('dbg_set_main_actor', { id: 4294967296 }), {
      err: 'invalid args `id` for command `dbg_set_main_actor`: invalid value: integer `4294967296`, expected u32',
    });
    assert.deepEqual(await call('dbg_set_main_actor', { id: 4294967295 }), { err: 'debug mode off' });
  });

  test('hand-typed hex reaches the buff parser only in debug mode', async () => {
    assert.deepEqual(await call('dbg_feed_hex', { hex: '2a 38 zz 01' }), { err: 'debug mode off' });
    assert.deepEqual(await call('dbg_feed_hex', { hex: 7 }), {
      err: 'invalid args `hex` for command `dbg_feed_hex`: invalid type: integer `7`, expected a string',
    });
  });

  test('members no parameter asks for are ignored, and the change is saved', async () => {
    assert.deepEqual(await call('set_debug_mode', { enabled: true, extra: [1, 2] }), { ok: null });
    const saved = JSON.parse(readFileSync(join(dir, 'config', 'DPSQuenvar', 'config.json'), 'utf8'));
    assert.equal(saved.debug_mode, true);
  });

  test('in debug mode the valid pieces of hand-typed hex are parsed', async () => {
    assert.deepEqual(await call('dbg_feed_hex', { hex: '2a 38 zz 01' }), { ok: 'parsed=false len=3' });
    assert.deepEqual(await call('dbg_feed_hex', { hex: 'zz' }), { err: 'empty hex' });
  });

  test('quit_app answers and the program ends with 0', async () => {
    assert.deepEqual(await call('quit_app', {}), { ok: null });
    assert.equal(await exited, 0);
  });
});

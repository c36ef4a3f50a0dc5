// The pages' command table (web/js/commands.js) against the commands the back end registers,
// and the pages' calls against that table: a misspelt name or a wrong argument fails here.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
const WEB = fileURLToPath(new URL('../../web/', import.meta.url));
// commands.js is a page module outside any node package, so it is loaded from its text.
const { COMMANDS, EVENTS } = await import(
  `data:text/javascript,${encodeURIComponent(readFileSync(join(WEB, 'js/commands.js'), 'utf8'))}`
);

function backEndTable() {
  const binary = process.env.QNVX_TEST_HOST;
  if (!binary) throw new Error('QNVX_TEST_HOST must name the test host binary');
  const listed = JSON.parse(execFileSync(binary, ['--command-table'], { encoding: 'utf8' }));
  return new Map(listed.map((c) => [c.name, c.args]));
}

function scripts(dir = join(WEB, 'js')) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return scripts(path);
    return entry.name.endsWith('.js') ? [path] : [];
  });
}

/** What is wrong with the pages' table against the back end's; empty when they agree. */
function tableFaults(pages, backEnd) {
  const faults = [];
  for (const [name, keys] of Object.entries(pages)) {
    const args = backEnd.get(name);
    if (!args) {
      faults.push(`${name}: the back end registers no such command`);
      continue;
    }
    const known = new Set(args.map((a) => a.key));
    for (const key of keys) if (!known.has(key)) faults.push(`${name}: no argument ${key}`);
    for (const a of args)
      if (!a.optional && !keys.includes(a.key)) faults.push(`${name}: argument ${a.key} is missing`);
  }
  return faults;
}

describe('the pages call the back end by its own names', () => {
  const backEnd = backEndTable();

  test('every command of the pages is registered, with the arguments it takes', () => {
    assert.deepEqual(tableFaults(COMMANDS, backEnd), []);
  });

  test('a misspelt name, an unknown argument and a missing one are each caught', () => {
    const faults = tableFaults(
      { meter_statuss: [], meter_dbg_log: ['message'], set_window_click_through: ['target'] },
      backEnd,
    );
    assert.deepEqual(faults, [
      'meter_statuss: the back end registers no such command',
      'meter_dbg_log: no argument message',
      'meter_dbg_log: argument msg is missing',
      'set_window_click_through: argument on is missing',
    ]);
  });

  test('pages reach commands and events only through api.js, by names of the table', () => {
    const faults = [];
    for (const path of scripts()) {
      const file = relative(WEB, path);
      const text = readFileSync(path, 'utf8');
      const fromBridge = [...text.matchAll(/import\s*\{([^}]*)\}\s*from\s*'[./]*bridge\.js'/g)]
        .flatMap(([, names]) => names.split(',').map((n) => n.trim()));
      if (file !== 'js/api.js' && fromBridge.some((n) => n === 'invoke' || n === 'listen'))
        faults.push(`${file} calls the bridge directly`);
      for (const [, name] of text.matchAll(/\bcommand\('([^']+)'\)/g))
        if (!(name in COMMANDS)) faults.push(`${file}: command ${name} is not in commands.js`);
      for (const [, name] of text.matchAll(/\bevent\('([^']+)'\)/g))
        if (!EVENTS.includes(name)) faults.push(`${file}: event ${name} is not in commands.js`);
    }
    assert.deepEqual(faults, []);
  });
});

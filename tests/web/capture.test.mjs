// The capture pipeline seen from a page: a recorded combat stream replayed through the real
// back end, whose identity and direction events reach the page through the bridge.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, startHost } from './harness.mjs';

const FIXTURE = fileURLToPath(new URL('../fixtures/combat_stream.txt', import.meta.url));

describe('a replayed combat stream', () => {
  let work;
  let host;
  let browser;
  let page;

  before(async () => {
    const writer = process.env.QNVX_PCAP_WRITER;
    if (!writer) throw new Error('QNVX_PCAP_WRITER must name the capture-file writer');
    work = mkdtempSync(join(tmpdir(), 'qnvx-capture-'));
    const capture = join(work, 'combat.pcap');
    execFileSync(writer, [FIXTURE, capture]);
    host = await startHost({ args: ['--replay', capture], ownHome: true });
    browser = await launchBrowser();
    page = await openPage(browser, host.pageUrl('bridge.html'));
  });

  after(async () => {
    await browser?.close();
    assert.equal(await host?.stop(), 0);
    rmSync(work, { recursive: true, force: true });
  });

  test('names the player and reports the direction of a hit', async () => {
    await page.evaluate(() => {
      for (const name of ['character-identified', 'attack-direction'])
        window.bridge.listen(name, (e) => window.received.push(e));
    });
    await page.evaluate(() => window.bridge.invoke('start_capture'));
    await page.waitForFunction(() => window.received.length >= 3);
    const identified = { event: 'character-identified', payload: { actorId: 7, name: 'Alpha' } };
    // The identity is read by the stream's combat and nickname decoders alike.
    assert.deepEqual(await page.evaluate(() => window.received), [
      identified,
      identified,
      {
        event: 'attack-direction',
        payload: {
          actorId: 7,
          targetId: 900,
          skillCode: 11020000,
          direction: 'BACK',
          damage: 1200,
          targetName: null,
        },
      },
    ]);
  });
});

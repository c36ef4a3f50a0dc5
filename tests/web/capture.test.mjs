// The capture pipeline seen from a page: a recorded combat stream replayed through the real
// back end, whose identity and direction events reach the page through the bridge.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, startReplayHost } from './harness.mjs';

describe('a replayed combat stream', () => {
  let host;
  let browser;
  let page;

  before(async () => {
    host = await startReplayHost();
    browser = await launchBrowser();
    page = await openPage(browser, host.pageUrl('bridge.html'));
  });

  after(async () => {
    await browser?.close();
    assert.equal(await host?.stop(), 0);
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

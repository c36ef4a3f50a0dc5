// The macro tab's skill-sequence editor against the real back end (the test host's "main"
// window with the key tool's stand-ins, the G HUB device in place unless a test says
// otherwise): the delayed save with its reconcile, read-back and rollback, key recording,
// the loop and delay fields, and when the sub-tab may open. The page's clock is
// Playwright's, paused and moved by hand.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { eventually, invokeFrom, openMainPaused, ownHost } from './harness.mjs';

describe('the skill-sequence editor', () => {
  const own = ownHost(['--main', 'on', '--keys', 'on']);
  let page;
  let sent;

  const saves = () => sent('set_skill_sequence');
  // A save sends every complete sequence, in list order: the last one sent of this trigger.
  const lastSaveOf = (trigger) => saves().findLast((s) => s.seq.triggerKey === trigger);
  // The test's own reads are marked, so that the page's own fetches can be counted.
  const stored = async () => (await invokeFrom(page, 'get_snapshot', { byTest: true })).ok.skillSequences;
  const pageFetches = () => sent('get_snapshot').filter((args) => !args.byTest).length;
  const text = (selector) => page.textContent(selector);
  const toastIs = (t) => page.waitForFunction((want) => document.getElementById('toast').textContent === want, t);
  const seqShown = () => page.evaluate(() => !document.getElementById('pageSeq').classList.contains('tab-hidden'));
  const pills = () => page.$$eval('#seqPills .seq-pill:not(.add)', (list) => list.map((p) => `${p.querySelector('.seq-pill-name').textContent}/${p.querySelector('.seq-pill-sub').textContent}`));
  const refresh = () => page.evaluate(() => refreshSnap());
  /**
   * Runs the page clock past the save delay and waits until the save has fetched its snapshot
   * and `done()` holds in the back end: its reply comes after the page's own, so the save is
   * over by then.
   */
  async function saveAnd(done, what) {
    const fetches = pageFetches();
    await page.clock.runFor(350);
    await eventually(() => pageFetches() > fetches, 'the save fetched a snapshot');
    await eventually(done, what);
  }
  /** The save delay passes; every command the save sends is recorded once this resolves. */
  async function saveQuietly() {
    const fetches = pageFetches();
    await page.clock.runFor(350);
    await eventually(() => pageFetches() > fetches, 'the save fetched a snapshot');
    const echoes = sent('echo').length;
    await invokeFrom(page, 'echo');
    await eventually(() => sent('echo').length === echoes + 1, 'frames recorded');
  }

  before(async () => {
    ({ page, sent } = await openMainPaused(own, { 'dps-lang': 'en' }));
    assert.deepEqual(await invokeFrom(page, 'add_key', { key: 'F5' }), { ok: null });
    await page.click('#tabMacro');
  });

  test('the sub-tab refuses with G HUB missing or on "vendor", showing the guide, and falls back after a switch', async () => {
    await refresh();
    await page.click('#macroSubSeq');
    assert.equal(await seqShown(), false);
    assert.equal(await page.isVisible('#lghubGuide'), true);
    await page.click('#lgGuideClose');

    await invokeFrom(page, 'script_lghub', { present: true });
    assert.deepEqual(await invokeFrom(page, 'set_backend', { backend: 'vendor' }), { ok: null });
    await refresh();
    await page.click('#macroSubSeq');
    assert.equal(await seqShown(), false);
    assert.equal(await page.isVisible('#lghubGuide'), true);
    await page.click('#lgGuideClose');

    await invokeFrom(page, 'set_backend', { backend: 'lghub' });
    await refresh();
    await page.click('#macroSubSeq');
    assert.equal(await seqShown(), true);
    assert.equal(await page.isVisible('#seqNewBadge'), true, 'no sequence yet');
    await invokeFrom(page, 'set_backend', { backend: 'vendor' });
    await refresh();
    assert.equal(await seqShown(), false, 'back on the repeat keys');
    await invokeFrom(page, 'set_backend', { backend: 'lghub' });
    await refresh();
    await page.click('#macroSubSeq');
    assert.equal(await seqShown(), true);
  });

  test('a new sequence records its trigger: a whitelisted key is refused and recording goes on; an incomplete one is never sent', async () => {
    await page.click('#seqPills [data-add]');
    assert.equal(await page.$eval('#seqTriggerKey', (c) => c.classList.contains('recording')), true);
    assert.equal(await text('#seqTriggerHint'), 'Recording… press a key, Esc cancels');
    await page.keyboard.press('F5');
    await toastIs('F5 is in the spam whitelist and cannot be a trigger key');
    assert.deepEqual(await page.$eval('#seqTriggerKey', (c) => [...c.classList].sort()), ['recording', 'seq-cap', 'shake']);
    await page.clock.runFor(400);
    assert.equal(await page.$eval('#seqTriggerKey', (c) => c.classList.contains('shake')), false);
    await page.keyboard.press('F1');
    assert.equal(await text('#seqTriggerKey'), 'F1');
    assert.equal(await text('#seqTriggerHint'), 'Record a trigger key and add at least one step first');
    await page.click('#seqTriggerKey');
    await page.keyboard.press('F5');
    await page.keyboard.press('Escape');
    assert.equal(await text('#seqTriggerKey'), 'F1', 'Escape leaves the old trigger');
    await saveQuietly();
    assert.deepEqual(saves(), []);
    assert.deepEqual(await pills(), ['F1/Not set up']);
    assert.equal(await page.isVisible('#seqNewBadge'), false);
  });

  test('edits batch into one save 350 ms after the last change', async () => {
    await page.click('#seqAddStep');
    await page.keyboard.press('KeyQ');
    await page.clock.runFor(300);
    await page.click('#seqHumanSwitch');
    await page.clock.runFor(300);
    assert.equal(saves().length, 0);
    await saveAnd(async () => (await stored()).length === 1, 'the sequence was stored');
    assert.deepEqual(saves(), [{
      seq: { enabled: true, triggerKey: 'F1', steps: [{ key: 'Q', delayMs: 150, action: 'tap' }], humanize: false, loopCount: null, name: '', triggerMode: 'hold' },
      oldName: null,
    }]);
    assert.deepEqual(await pills(), ['F1/1 steps']);
    assert.equal(await text('#seqTotalHint'), 'About 0.175 s per round');
    assert.equal(await text('#seqTriggerHint'), 'Press F1 to play');
  });

  test('a rename A → B sends oldName "A" once; a later trigger change sends null', async () => {
    const rename = async (name) => {
      await page.click('#seqNameEdit');
      assert.equal(await page.getAttribute('#smName', 'maxlength'), '24');
      await page.fill('#smName', name);
      await page.click('#smOk');
      assert.equal(await page.isVisible('#schemeModal'), false);
    };
    await rename('A');
    await saveAnd(async () => (await stored())[0].name === 'A', 'named A');
    await rename('B');
    await saveAnd(async () => (await stored())[0].name === 'B', 'named B');
    await page.click('#seqTriggerKey');
    await page.keyboard.press('F2');
    await saveAnd(async () => (await stored())[0].triggerKey === 'F2', 'triggered by F2');
    assert.deepEqual(saves().slice(1).map((s) => [s.seq.name, s.seq.triggerKey, s.oldName]), [['A', 'F1', ''], ['B', 'F1', 'A'], ['B', 'F2', null]]);
    assert.equal((await stored()).length, 1);
    assert.deepEqual(await pills(), ['B/1 steps']);
  });

  test('the save deletes what the copy no longer holds', async () => {
    await page.click('#seqPills [data-add]');
    await page.keyboard.press('F3');
    await page.click('#seqAddStep');
    await page.keyboard.press('KeyW');
    await saveAnd(async () => (await stored()).length === 2, 'the unnamed one was stored');
    // An unnamed sequence is known by its trigger: a new trigger stores it anew.
    await page.click('#seqTriggerKey');
    await page.keyboard.press('F4');
    await saveAnd(async () => (await stored()).map((s) => s.triggerKey).join() === 'F2,F4', 'the F3 one was deleted');
    assert.deepEqual(sent('delete_skill_sequence'), [{ triggerKey: 'F3', name: '' }]);
    assert.deepEqual(await pills(), ['B/1 steps', 'F4/1 steps']);
  });

  test('a refused save toasts "⚠ " and the reason, and rolls back to what the back end holds', async () => {
    await page.click('#seqTriggerKey');
    await page.keyboard.press('F10'); // the start hotkey, bound without modifiers
    assert.equal(await text('#seqTriggerKey'), 'F10');
    const refused = saves().length;
    await page.clock.runFor(350);
    await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('⚠ '));
    assert.deepEqual(saves().slice(refused).map((s) => s.seq.triggerKey), ['F2', 'F10']);
    const { err } = await invokeFrom(page, 'set_skill_sequence', lastSaveOf('F10'));
    assert.equal(await text('#toast'), `⚠ ${err}`);
    await page.waitForFunction(() => document.getElementById('seqTriggerKey').textContent === 'F4');
    assert.deepEqual(await pills(), ['B/1 steps', 'F4/1 steps']);
    assert.deepEqual((await stored()).map((s) => s.triggerKey), ['F2', 'F4']);
  });

  test('the loop field: 3000 shows 999 once left, an emptied field is continuous play', async () => {
    await page.click('#seqPills [data-seq="0"]');
    assert.equal(await page.isVisible('#seqLoopRow'), false, 'hold mode has no rounds');
    await page.click('#seqModeToggle');
    assert.equal(await page.$eval('#seqLoopHold', (o) => o.classList.contains('on')), true);
    await page.fill('#seqLoopInput', '3000');
    await page.press('#seqLoopInput', 'Enter');
    assert.equal(await page.inputValue('#seqLoopInput'), '999');
    assert.equal(await page.isDisabled('#seqLoopPlus'), true);
    await saveAnd(async () => (await stored())[0].loopCount === 999, '999 rounds stored');
    assert.equal(lastSaveOf('F2').seq.triggerMode, 'toggle');
    await page.fill('#seqLoopInput', '');
    await page.press('#seqLoopInput', 'Enter');
    assert.equal(await page.$eval('#seqLoopHold', (o) => o.classList.contains('on')), true);
    await saveAnd(async () => (await stored())[0].loopCount === null, 'continuous play stored');
    await page.click('#seqModeHold');
    assert.equal(await page.isVisible('#seqLoopRow'), false);
  });

  test('a step delay typed as 0 becomes 1, 70000 becomes 60000, and a text that is no number keeps it', async () => {
    for (const [typed, shown] of [['0', '1'], ['70000', '60000'], ['abc', '60000']]) {
      await page.fill('#seqChain .seq-delay', typed);
      await page.press('#seqChain .seq-delay', 'Enter');
      assert.equal(await page.inputValue('#seqChain .seq-delay'), shown, typed);
    }
    await saveAnd(async () => (await stored())[0].steps[0].delayMs === 60000, 'the delay stored');
  });

  test('names are drawn as text', async () => {
    const name = '<img src=x onerror=f()>'; // within the 24 characters a name keeps
    await invokeFrom(page, 'set_skill_sequence', { seq: { ...lastSaveOf('F2').seq, name }, oldName: 'B' });
    await refresh();
    assert.deepEqual(await pills(), [`${name}/1 steps`, 'F4/1 steps']);
    assert.equal(await text('#seqNameText'), name);
    assert.equal(await page.$$eval('#pageSeq img', (list) => list.length), 0);
  });

  test('a profile switch drops the unsaved edits of the old profile', async () => {
    const humanize = () => page.$eval('#seqHumanSwitch', (s) => s.classList.contains('on'));
    const before = await humanize();
    await page.click('#seqHumanSwitch');
    assert.equal(await humanize(), !before);
    const count = saves().length;
    assert.deepEqual(await invokeFrom(page, 'new_profile', { name: 'P2' }), { ok: null });
    await refresh();
    assert.deepEqual(await pills(), []);
    await page.clock.runFor(400);
    await invokeFrom(page, 'switch_profile', { index: 0 });
    await refresh();
    assert.equal(saves().length, count);
    assert.equal(await humanize(), before);
  });

  test('deleting a pill asks first and deletes it at once', async () => {
    await page.click('#seqPills [data-seq="1"] [data-del]');
    assert.equal(await text('#cfTitle'), 'Delete sequence');
    assert.equal(await text('#cfMsg'), 'Delete the sequence triggered by F4?');
    await page.click('#cfOk');
    await eventually(async () => (await stored()).length === 1, 'deleted without the clock');
    assert.deepEqual(sent('delete_skill_sequence').at(-1), { triggerKey: 'F4', name: '' });
    assert.equal(await pills().then((p) => p.length), 1);
  });
});

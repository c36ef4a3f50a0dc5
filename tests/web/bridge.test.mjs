// The bridge from a real page: commands, errors, events, window calls, reconnection, and a
// page of another origin that knows the token.

import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, startHost } from './harness.mjs';

describe('bridge.js against the real back end', () => {
  let host;
  let browser;
  let page;

  before(async () => {
    host = await startHost();
    browser = await launchBrowser();
    page = await openPage(browser, host.pageUrl('bridge.html'));
  });

  after(async () => {
    await browser?.close();
    assert.equal(await host?.stop(), 0);
  });

  test('a command answers with its value', async () => {
    const reply = await page.evaluate(() => window.bridge.invoke('echo', { n: 1, text: '伤害' }));
    assert.deepEqual(reply, { n: 1, text: '伤害' });
  });

  test('an error text arrives as a rejected promise', async () => {
    const error = await page.evaluate(() =>
      window.bridge.invoke('fail', { text: 'meter engine not ready' }).then(() => 'resolved', (e) => e),
    );
    assert.equal(error, 'meter engine not ready');
    const missing = await page.evaluate(() => window.bridge.invoke('sto').catch((e) => e));
    assert.equal(missing, 'command sto not found');
  });

  test('an event emitted from C++ reaches the listener', async () => {
    await page.evaluate(() => {
      window.unlisten = window.bridge.listen('meter-snapshot', (e) => window.received.push(e));
    });
    await page.evaluate(() =>
      window.bridge.invoke('emit_event', { event: 'meter-snapshot', payload: { totalDamage: 42 } }),
    );
    await page.waitForFunction(() => window.received.length === 1);
    assert.deepEqual(await page.evaluate(() => window.received[0]), {
      event: 'meter-snapshot',
      payload: { totalDamage: 42 },
    });
    await page.evaluate(() => window.unlisten());
    await page.evaluate(() =>
      window.bridge.invoke('emit_event', { event: 'meter-snapshot', payload: {} }),
    );
    await page.evaluate(() => window.bridge.invoke('echo'));
    assert.equal(await page.evaluate(() => window.received.length), 1, 'unlisten stops delivery');
  });

  test('an event a page emits reaches every page', async () => {
    const other = await openPage(browser, host.pageUrl('bridge.html', 'other'));
    await other.evaluate(() => {
      window.bridge.listen('meter-lock', (e) => window.received.push(e.payload));
    });
    await page.evaluate(() => window.bridge.emit('meter-lock', { locked: true }));
    await other.waitForFunction(() => window.received.length === 1);
    assert.deepEqual(await other.evaluate(() => window.received[0]), { locked: true });
    await other.close();
  });

  test('a page is sent only the events it listens for, also after it reconnects', async () => {
    // Records the name of every event frame that reaches the page's socket.
    const frames = async (p) => {
      await p.addInitScript(() => {
        window.framesSeen = [];
        const Native = window.WebSocket;
        window.WebSocket = class extends Native {
          constructor(...args) {
            super(...args);
            this.addEventListener('message', (e) => {
              const event = JSON.parse(e.data).event;
              if (event) window.framesSeen.push(event);
            });
          }
        };
      });
    };
    const other = await openPage(browser, host.pageUrl('bridge.html', 'listener'), { before: frames });
    const emitFromBackEnd = (event) =>
      page.evaluate((name) => window.bridge.invoke('emit_event', { event: name, payload: 1 }), event);
    const seen = () => other.evaluate(() => window.framesSeen);
    await other.evaluate(() => {
      window.unlisten = window.bridge.listen('meter-lock', (e) => window.received.push(e.event));
    });
    await other.evaluate(() => window.bridge.invoke('echo'));
    await emitFromBackEnd('current-key');
    await page.evaluate(() => window.bridge.emit('phase-changed', 'idle'));
    await emitFromBackEnd('meter-lock');
    await other.waitForFunction(() => window.received.length === 1);
    assert.deepEqual(await seen(), ['meter-lock']);

    await other.evaluate(() => window.bridge.invoke('drop_connections'));
    await other.waitForFunction(() => document.getElementById('state').textContent === 'closed');
    await other.waitForFunction(() => document.getElementById('state').textContent === 'open');
    await other.evaluate(() => window.bridge.invoke('echo'));
    await emitFromBackEnd('current-key');
    await emitFromBackEnd('meter-lock');
    await other.waitForFunction(() => window.received.length === 2);
    assert.deepEqual(await seen(), ['meter-lock', 'meter-lock']);

    // Once its last listener goes, the event stops coming.
    await other.evaluate(() => window.unlisten());
    await other.evaluate(() => window.bridge.invoke('echo'));
    await emitFromBackEnd('meter-lock');
    await other.evaluate(() => window.bridge.invoke('echo'));
    assert.deepEqual(await seen(), ['meter-lock', 'meter-lock']);
    await other.close();
  });

  test('an asynchronous command answers later while others are answered meanwhile', async () => {
    const order = await page.evaluate(async () => {
      const seen = [];
      const slow = window.bridge.invoke('slow', { ms: 400 }).then(() => seen.push('slow'));
      await window.bridge.invoke('echo').then(() => seen.push('echo'));
      await slow;
      return seen;
    });
    assert.deepEqual(order, ['echo', 'slow']);
  });

  test('window calls act on the page’s own window', async () => {
    const title = await page.evaluate(async () => {
      await window.bridge.currentWindow.setTitle('fixture 窗口');
      return window.bridge.currentWindow.title();
    });
    assert.equal(title, 'fixture 窗口');
    assert.equal(await page.evaluate(() => window.bridge.currentWindow.label), 'fixture');
    const flags = await page.evaluate(async () => {
      const w = window.bridge.currentWindow;
      return [
        await w.setAlwaysOnTop(true),
        await w.setIgnoreCursorEvents(false),
        await w.setAlwaysOnTop('yes').catch((e) => e),
      ];
    });
    assert.deepEqual(flags, [null, null, 'on must be true or false']);
  });

  test('the token leaves the visible address', async () => {
    assert.ok(!page.url().includes(host.token));
  });

  test('the page reconnects after the connection drops, and calls made meanwhile go through', async () => {
    await page.evaluate(() => window.bridge.invoke('drop_connections'));
    await page.waitForFunction(() => document.getElementById('state').textContent === 'closed');
    const reply = await page.evaluate(() => window.bridge.invoke('echo', { after: 'drop' }));
    assert.deepEqual(reply, { after: 'drop' });
    // The page kept its token through the reload-free reconnect; a reload also keeps it.
    await page.reload();
    await page.waitForFunction(() => document.getElementById('state')?.textContent === 'open');
    assert.deepEqual(await page.evaluate(() => window.bridge.invoke('echo', { r: 1 })), { r: 1 });
  });

  test('a page of another origin that knows the token runs nothing', async () => {
    const before = await page.evaluate(() => window.bridge.invoke('touches'));
    const bridgeUrl = `ws://127.0.0.1:${host.port}/bridge?label=evil&token=${host.token}`;
    const server = createServer((req, res) => {
      res.setHeader('content-type', 'text/html');
      res.end(`<script>
        const ws = new WebSocket(${JSON.stringify(bridgeUrl)});
        ws.onopen = () => { ws.send(JSON.stringify({ id: 1, cmd: 'touch' })); document.title = 'open'; };
        ws.onclose = () => { if (document.title !== 'open') document.title = 'refused'; };
      </script>`);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const evil = await browser.newPage();
    await evil.goto(`http://127.0.0.1:${server.address().port}/`);
    await evil.waitForFunction(() => document.title !== '');
    assert.equal(await evil.title(), 'refused');
    await evil.close();
    server.close();
    assert.equal(await page.evaluate(() => window.bridge.invoke('touches')), before);
  });
});

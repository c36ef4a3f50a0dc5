// title_bar.js - the live meter's title-bar buttons (history, reset, close) and the window
// dragged by its title bar.
import { meterReset, meterSubwindowShow } from '../api.js';
import { currentWindow } from '../bridge.js';
import { byId } from '../lib/dom.js';

/** `page` gives the debug line and `beforeReset`, what the page forgets before a reset. */
export function mountTitleBar(scope, page) {
  scope.on(byId('btnHist'), 'click', () => {
    meterSubwindowShow('history').catch((err) => page.dbg(`meter_subwindow_show history failed: ${err}`));
  });
  scope.on(byId('btnReset'), 'click', () => {
    page.beforeReset();
    // The back end answers with an empty snapshot, which clears the rows.
    meterReset(true).catch((err) => page.dbg(`meter_reset failed: ${err}`));
  });
  // The meter keeps running; the main window shows the window again.
  scope.on(byId('btnClose'), 'click', () => {
    currentWindow.hide().catch(() => {});
  });
  scope.on(byId('dragBar'), 'mousedown', (e) => {
    if (e.button !== 0 || e.target.closest('.tbtn, button')) return;
    if (document.body.classList.contains('cfg-locked')) return;
    currentWindow.startDragging().catch(() => {});
  });
}

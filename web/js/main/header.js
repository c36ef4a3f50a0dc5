// header.js - the header: dragging the window by it, the build tag, the close button (which
// only hides the window) and the language button.
import { currentWindow } from '../bridge.js';
import { byId, setText } from '../lib/dom.js';

// Screen pixels the pointer moves, on either axis, before a press becomes a window drag.
export const DRAG_AFTER_PX = 4;

/** Binds the header; gives showBuild(build). */
export function mountHeader(scope, page) {
  let press = null; // {x, y, dragging} from the last left-button press on the header

  scope.on(byId('popup-header'), 'mousedown', (e) => {
    if (e.button === 0) press = { x: e.screenX, y: e.screenY, dragging: false };
  });
  scope.on(document, 'mousemove', (e) => {
    if (!press) return;
    if ((e.buttons & 1) === 0) {
      press = null;
      return;
    }
    const moved = Math.max(Math.abs(e.screenX - press.x), Math.abs(e.screenY - press.y));
    if (press.dragging || moved <= DRAG_AFTER_PX) return;
    press.dragging = true;
    currentWindow.startDragging().catch(() => {});
  });
  scope.on(document, 'mouseup', () => {
    press = null;
  });
  scope.on(byId('closeBtn'), 'click', () => currentWindow.hide().catch(() => {}));
  scope.on(byId('langBtn'), 'click', () => page.openLangPicker());

  return {
    showBuild(build) {
      if (typeof build === 'string' && build) setText(byId('buildTag'), build);
    },
  };
}

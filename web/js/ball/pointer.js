// pointer.js - the ball under the mouse: a click opens or hides the main window, a right
// click opens the native menu, and a press that moves more than 4 px hands the window to the
// system's drag, after which the new place is remembered. A locked ball is not dragged.
import { ballContextMenu, setBallPosition, togglePanel } from '../api.js';
import { currentWindow } from '../bridge.js';
import { byId } from '../lib/dom.js';

const DRAG_PX = 4;
const RIGHT_BUTTON = 2;

/** `page` gives the shared state, whose ballLocked forbids the drag. */
export function mountPointer(scope, page) {
  const ball = byId('ball');
  let press = null; // {x, y, dragging} of the last press
  let dragEnded = false; // the click the browser sends after a drag is no click on the ball

  scope.on(ball, 'pointerdown', (e) => {
    dragEnded = false;
    if (e.button === RIGHT_BUTTON || page.state.ballLocked) return;
    press = { x: e.screenX, y: e.screenY, dragging: false };
  });
  scope.on(window, 'pointermove', (e) => {
    if (!press || press.dragging) return;
    if (Math.abs(e.screenX - press.x) + Math.abs(e.screenY - press.y) <= DRAG_PX) return;
    press.dragging = true;
    currentWindow.startDragging().catch(() => {});
  });
  scope.on(window, 'pointerup', () => {
    const dragged = press?.dragging === true;
    press = null;
    if (!dragged) return;
    dragEnded = true;
    currentWindow
      .outerPosition()
      .then((at) => setBallPosition(at.x, at.y))
      .catch(() => {});
  });
  scope.on(ball, 'click', () => {
    if (dragEnded) {
      dragEnded = false;
      return;
    }
    togglePanel().catch(() => {});
  });
  scope.on(document, 'contextmenu', (e) => {
    e.preventDefault();
    ballContextMenu().catch(() => {});
  });
}

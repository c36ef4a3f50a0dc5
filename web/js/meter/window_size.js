// window_size.js - the live meter window's size: as wide as the design width at the zoom,
// as high as what is drawn (or, with a fixed height, following the zoom), sent only when it
// changes by more than a pixel, since resizing the window on every snapshot is what the page
// must avoid.
import { currentWindow } from '../bridge.js';
import { byId } from '../lib/dom.js';
import { dropFrameWork, inNextFrame } from '../lib/frames.js';

const DESIGN_WIDTH = 344;

function designWidth() {
  const skin = Number(window.__tqSkinW);
  return Number.isFinite(skin) && skin > 0 ? skin : DESIGN_WIDTH;
}

// The rectangle is as drawn, the body's zoom included.
const drawnHeight = () => Math.round(byId('win').getBoundingClientRect().height);

/** `page` gives the settings, compact state and debug line. */
export function mountWindowSize(scope, page) {
  let lastSize = null; // {w, h} last sent to the window
  let winHeight = null; // the window's logical height as last known
  let lastScale = 100;
  const frameKeys = { auto: {}, again: {} };
  scope.hold(() => Object.values(frameKeys).forEach(dropFrameWork));

  const width = () => Math.round((designWidth() * page.settings().uiScale) / 100);
  const followsDrawing = () => page.settings().autoFit || page.compact();

  const send = (w, h, force) => {
    const prev = lastSize;
    if (!force && prev && Math.abs(prev.w - w) <= 1 && Math.abs(prev.h - h) <= 1) return;
    lastSize = { w, h };
    winHeight = h;
    page.dbg(`winSize apply ${w}x${h}${force ? ' (force)' : ''} prev=${prev ? `${prev.w}x${prev.h}` : 'none'}`);
    currentWindow.setSize(w, h, true).catch((err) => page.dbg(`setSize failed: ${err}`));
  };
  const fitToDrawing = () => {
    if (followsDrawing()) send(width(), drawnHeight(), false);
  };

  /** The height routine after drawing: one size per animation frame at most. */
  const autoHeight = () => inNextFrame(frameKeys.auto, fitToDrawing);
  window.__tqAutoHeight = autoHeight;
  scope.hold(() => {
    if (window.__tqAutoHeight === autoHeight) delete window.__tqAutoHeight;
  });

  return {
    autoHeight,
    /** Sent at once, forced, and once more at the next frame with the height measured again. */
    sizeForSettings() {
      const scale = page.settings().uiScale;
      let height;
      if (followsDrawing()) {
        height = drawnHeight();
      } else {
        const current = winHeight ?? drawnHeight();
        if (scale === lastScale) {
          height = current;
        } else {
          const base = Math.min(1200, Math.max(120, (current * 100) / lastScale));
          lastScale = scale;
          height = Math.round((base * scale) / 100);
        }
      }
      send(width(), height, true);
      inNextFrame(frameKeys.again, fitToDrawing);
    },
    async readWindowHeight() {
      try {
        const [size, scale] = await Promise.all([currentWindow.innerSize(), currentWindow.scaleFactor()]);
        winHeight = Math.round(size.height / (scale || 1));
      } catch {
        winHeight = null;
      }
    },
  };
}

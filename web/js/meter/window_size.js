// window_size.js - the live meter window's size: as wide as the design width at the zoom,
// as high as what is drawn (or, with a fixed height, following the zoom), sent only when it
// changes by more than a pixel, since resizing the window on every snapshot is what the page
// must avoid.
import { currentWindow } from '../bridge.js';
import { byId } from '../lib/dom.js';
import { dropFrameWork, inNextFrame } from '../lib/frames.js';

const DESIGN_WIDTH = 344;
const BASE_MIN = 120;
const BASE_MAX = 1200;

function designWidth() {
  const skin = Number(window.__tqSkinW);
  return Number.isFinite(skin) && skin > 0 ? skin : DESIGN_WIDTH;
}

// The rectangle is as drawn, the body's zoom included.
const drawnHeight = () => Math.round(byId('win').getBoundingClientRect().height);

/** `page` gives the settings, compact state, PvP view and debug line. */
export function mountWindowSize(scope, page) {
  let lastSize = null; // {w, h} last sent to the window
  let lastScale = 100;
  // With a fixed height: the window's height at lastScale, and whether the window has left it
  // for its drawn height (compact, or the PvP view) and goes back to it afterwards.
  let fixedHeight = null;
  let away = false;
  let applied = Promise.resolve(); // settings applications, each after the one before
  const frameKeys = { auto: {}, again: {} };
  scope.hold(() => Object.values(frameKeys).forEach(dropFrameWork));

  const width = () => Math.round((designWidth() * page.settings().uiScale) / 100);
  const drawingDrives = () => page.compact() || page.pvpView();

  const send = (w, h, force) => {
    const prev = lastSize;
    if (!force && prev && Math.abs(prev.w - w) <= 1 && Math.abs(prev.h - h) <= 1) return;
    lastSize = { w, h };
    page.dbg(`winSize apply ${w}x${h}${force ? ' (force)' : ''} prev=${prev ? `${prev.w}x${prev.h}` : 'none'}`);
    currentWindow.setSize(w, h, true).catch((err) => page.dbg(`setSize failed: ${err}`));
  };

  // The window's logical height now: a height set by hand counts, not only the last one sent.
  const windowHeight = async () => {
    try {
      const [size, scale] = await Promise.all([currentWindow.innerSize(), currentWindow.scaleFactor()]);
      return Math.round(size.height / (scale || 1));
    } catch {
      return lastSize?.h ?? drawnHeight();
    }
  };
  // The fixed height to keep: the window's own while it is at it.
  const currentFixedHeight = () => (away && fixedHeight !== null ? Promise.resolve(fixedHeight) : windowHeight());

  const fitToDrawing = () => {
    if (page.settings().autoFit) {
      send(width(), drawnHeight(), false);
    } else if (drawingDrives()) {
      if (!away) {
        away = true;
        // Asked before the resize below, so the answer is the height to come back to.
        windowHeight().then((h) => {
          if (away) fixedHeight = h;
        });
      }
      send(width(), drawnHeight(), false);
    } else if (away) {
      away = false;
      if (fixedHeight !== null) send(width(), fixedHeight, false);
    }
  };

  // One settings application, with the settings and compact state of when it was asked.
  const applySettings = async ({ autoFit, scale, compact, w }) => {
    if (scope.disposed) return;
    if (autoFit) {
      away = false;
      send(w, drawnHeight(), true);
    } else {
      const current = await currentFixedHeight();
      if (scope.disposed) return;
      if (scale === lastScale) {
        fixedHeight = current;
      } else {
        const base = Math.min(BASE_MAX, Math.max(BASE_MIN, (current * 100) / lastScale));
        lastScale = scale;
        fixedHeight = Math.round((base * scale) / 100);
      }
      away = compact;
      send(w, compact ? drawnHeight() : fixedHeight, true);
    }
    inNextFrame(frameKeys.again, fitToDrawing);
  };

  /** The height routine after drawing: one size per animation frame at most. */
  const autoHeight = () => inNextFrame(frameKeys.auto, fitToDrawing);
  window.__tqAutoHeight = autoHeight;
  scope.hold(() => {
    if (window.__tqAutoHeight === autoHeight) delete window.__tqAutoHeight;
  });

  return {
    autoHeight,
    /**
     * Sent at once, forced, and once more at the next frame with the height measured again;
     * with a fixed height once the window's height is known. Resolves when sent.
     */
    sizeForSettings() {
      const asked = { autoFit: page.settings().autoFit, scale: page.settings().uiScale, compact: page.compact(), w: width() };
      applied = applied.then(() => applySettings(asked));
      return applied;
    },
  };
}

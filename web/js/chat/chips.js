// chips.js - the quick-chat page's row of preset chips: as many as fit on its one line, the
// rest listed in the "more" chip's pop-up, and the report chip at the right end.
import { byId, make, setShown } from '../lib/dom.js';
import { oneShotTimers } from '../lib/scope.js';
import { presetLabel } from './texts.js';

const POP_GAP = 4;
const POP_MARGIN = 6;
const CLOSE_AFTER_CHIP_MS = 220;
const CLOSE_AFTER_POP_MS = 160;

/**
 * Mounts the row into `scope`. `page.fill(text)` puts a chosen preset into the input;
 * `page.report(chip)` runs the report chip. Gives draw(presets), which lays the row out anew.
 */
export function mountChips(scope, page) {
  const row = byId('chips');
  const pop = byId('presetPop');
  const timers = oneShotTimers(scope);
  const more = make('span', 'chip more', '更多 ▾');
  const report = make('span', 'chip report', '分享战报');
  report.title = '把本场战报填进输入框（你自己按回车发送）';
  let presets = [];
  let hidden = [];

  const closePop = () => {
    timers.stop('close');
    setShown(pop, false);
    pop.replaceChildren();
  };
  // Right-aligned with the chip, inside the window; below it, or above when it would reach
  // the window's bottom edge.
  const openPop = () => {
    timers.stop('close');
    pop.replaceChildren(...hidden.map((text) => {
      const item = make('div', 'pop-item', text);
      item.title = text;
      return item;
    }));
    setShown(pop, true);
    const chip = more.getBoundingClientRect();
    const { offsetWidth: width, offsetHeight: height } = pop;
    const left = Math.max(POP_MARGIN, Math.min(chip.right - width, innerWidth - width - POP_MARGIN));
    let top = chip.bottom + POP_GAP;
    if (top + height > innerHeight - POP_GAP) top = Math.max(POP_GAP, chip.top - height - POP_GAP);
    pop.style.left = `${left}px`;
    pop.style.top = `${top}px`;
  };

  scope.on(more, 'mouseenter', openPop);
  scope.on(more, 'mouseleave', () => timers.start('close', CLOSE_AFTER_CHIP_MS, closePop));
  scope.on(pop, 'mouseenter', () => timers.stop('close'));
  scope.on(pop, 'mouseleave', () => timers.start('close', CLOSE_AFTER_POP_MS, closePop));
  scope.on(pop, 'click', (e) => {
    const item = e.target.closest('.pop-item');
    if (!item) return;
    page.fill(item.title);
    closePop();
  });
  scope.on(row, 'click', (e) => {
    const chip = e.target.closest('.chip');
    if (chip === report) page.report(report);
    else if (chip?.dataset.preset !== undefined) page.fill(presets[Number(chip.dataset.preset)]);
  });

  const draw = (list) => {
    presets = list;
    const chips = list.map((text, i) => {
      const chip = make('span', 'chip', presetLabel(text));
      chip.title = text;
      chip.dataset.preset = String(i);
      return chip;
    });
    more.textContent = '更多 ▾';
    setShown(more, true);
    row.replaceChildren(...chips, more, report);
    hidden = [];
    while (chips.length > 0 && row.scrollWidth > row.clientWidth) {
      chips.pop().remove();
      hidden.unshift(list[chips.length]);
    }
    if (hidden.length > 0) more.textContent = `更多 ${hidden.length} ▾`;
    else setShown(more, false);
    closePop();
  };
  scope.hold(() => row.replaceChildren());
  return { draw };
}

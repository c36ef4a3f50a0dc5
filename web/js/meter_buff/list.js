// list.js - the buff monitor's list: own buffs, then target debuffs, each with its time bar.
import { byId, make, setLines } from '../lib/dom.js';
import { fmtMs, listName } from './entries.js';

function row(item, names) {
  const el = make('div', 'row');
  el.append(make('span', `sw ${item.kind}`));
  const name = listName(item.code, names);
  const label = make('span', name ? 'nm' : 'nm unnamed', name ?? `#${item.code}`);
  label.title = String(item.code);
  el.append(label);
  if (item.active && item.stack > 1) el.append(make('span', 'st', `×${item.stack}`));
  const bar = make('span', 'bar');
  const fill = make('i');
  const pct = item.permanent ? 100 : item.total > 0 ? Math.min(100, Math.max(0, (item.remain / item.total) * 100)) : 0;
  fill.style.width = `${pct}%`;
  bar.append(fill);
  el.append(bar);
  const time = item.permanent ? '∞' : item.active ? fmtMs(item.remain) : '--';
  el.append(make('span', item.active ? 'tm' : 'tm off', time));
  return el;
}

/** `page` gives the dictionary's `t` and the skill names. */
export function mountList(scope, page) {
  scope.hold(() => byId('list').replaceChildren());
  return {
    draw(items) {
      const list = byId('list');
      if (!items.own.length && !items.debuffs.length) {
        const empty = make('div', 'empty');
        setLines(empty, page.t('empty'));
        list.replaceChildren(empty);
        return;
      }
      const rows = [];
      if (items.own.length) rows.push(make('div', 'sec', page.t('secSelf')), ...items.own.map((i) => row(i, page.names())));
      if (items.debuffs.length) rows.push(make('div', 'sec', page.t('secDebuff')), ...items.debuffs.map((i) => row(i, page.names())));
      list.replaceChildren(...rows);
    },
  };
}

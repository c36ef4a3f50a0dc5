// rail.js - the skill breakdown's left rail: the shown player's name and sub-line, the target
// card, the total and the ranking of the players on the target, whose rows choose the player.
import { byId, make, setShown, setText, setTitle } from '../lib/dom.js';
import { fmtDur, fmtNum, fmtShare, jobName, rankedRoster } from './figures.js';

// A click this soon after the press on the same row is that press's own click.
const CLICK_AFTER_PRESS_MS = 500;

function picture(src, placeholder, cls) {
  if (!src) return make('span', `${cls} ph`, placeholder);
  const img = make('img', cls);
  img.alt = '';
  img.src = src;
  return img;
}

/** `page` gives the dictionary's `t`, the icons, the page clock and `select(id)`. */
export function mountRail(scope, page) {
  let pressed = null; // {id, at} of the last press on a ranking row
  const rank = byId('rank');
  scope.hold(() => rank.replaceChildren());

  const rowId = (e) => {
    const row = e.target.closest('.rk-row');
    return row ? Number(row.dataset.actorId) : null;
  };
  scope.on(rank, 'mousedown', (e) => {
    const id = rowId(e);
    if (id === null || e.button !== 0) return;
    pressed = { id, at: page.now() };
    page.select(id);
  });
  scope.on(rank, 'click', (e) => {
    const id = rowId(e);
    if (id === null) return;
    if (pressed?.id === id && page.now() - pressed.at < CLICK_AFTER_PRESS_MS) return;
    page.select(id);
  });

  const drawTarget = (target) => {
    const icons = page.icons();
    const card = byId('tgtCard');
    setShown(card, target !== null);
    if (!target) return;
    setText(byId('tgtName'), target.text);
    setTitle(byId('tgtName'), target.text);
    const pvp = target.pvpClass;
    byId('tgtIco').replaceChildren(
      pvp ? picture(icons.classes[pvp], '⚔', 'tgt-img') : picture(icons.boss, '☠', 'tgt-img'),
    );
    setText(byId('tgtLabel'), pvp ? jobName(pvp) : page.t('tgtBoss'));
  };

  const rankRow = (p, i, shownId) => {
    const row = make('div', p.id === shownId ? 'rk-row on' : 'rk-row');
    row.dataset.actorId = String(p.id);
    const dps = p.rankDps > 0 ? `${fmtNum(p.rankDps)}/s` : '--';
    const share = fmtShare(p.rankShare);
    const name = make('span', p.isSelf ? 'rk-name self' : 'rk-name', p.name);
    const bar = make('i');
    const barWrap = make('span', 'rk-bar');
    barWrap.append(bar);
    row.append(
      make('span', 'rk-pos', String(i + 1)),
      picture(page.icons().classes[p.cls], '', 'rk-ico'),
      name,
      make('span', 'rk-dps', dps),
      barWrap,
      make('span', 'rk-share', share),
    );
    row.title = [p.name, jobName(p.cls), `${fmtNum(p.rankDps)}/s`, share].filter(Boolean).join(' · ');
    return { row, bar, width: `${Math.min(100, Math.max(0, p.rankShare * 100)).toFixed(1)}%` };
  };

  return {
    /** Name, sub-line, target card, total and ranking of a view. */
    draw(view) {
      setText(byId('who'), view.name);
      setTitle(byId('who'), view.name);
      const job = jobName(view.cls);
      setText(byId('jobBadge'), job);
      setShown(byId('jobBadge'), job !== '');
      setText(byId('hitsText'), page.t('hits', { n: view.counts }));
      setText(byId('durText'), view.currentDur > 0 ? ` · ${page.t('dur', { t: fmtDur(view.currentDur) })}` : '');
      drawTarget(view.target);
      setText(byId('totalVal'), fmtNum(view.total));
      const rows = rankedRoster(view).map((p, i) => rankRow(p, i, view.shownId));
      rank.replaceChildren(...rows.map((r) => r.row));
      for (const r of rows) r.bar.style.width = r.width;
    },
    /** The state without a main actor: "--" for name and total, no card, no ranking. */
    clear() {
      setText(byId('who'), '--');
      setTitle(byId('who'), '');
      setShown(byId('jobBadge'), false);
      setText(byId('hitsText'), '');
      setText(byId('durText'), '');
      drawTarget(null);
      setText(byId('totalVal'), '--');
      rank.replaceChildren();
    },
  };
}

// table.js - the skill breakdown's table: one row per skill of the shown player, largest total
// first, in 15 columns, and the hint that shows while columns lie right of the visible part.
import { byId, make, setLines, setShown } from '../lib/dom.js';
import { fmtMin, fmtNum, hitPct, RATE_KINDS, skillIcon, skillName } from './figures.js';

const HEADINGS = [
  'cSkill', 'cSpec', 'cCount', ...RATE_KINDS.map((k) => k.column), 'cMultiDmg', 'cMin', 'cMax', 'cAvg', 'cTotal',
];
const SPEC_SLOTS = [1, 2, 3, 4, 5];
const HINT_SLACK_PX = 4;
const MULTIHIT_STAGE = /^MULTIHIT(\d+)$/;

/** `page` gives the dictionary's `t`, the skill names and the icons. */
export function mountTable(scope, page) {
  const scroller = byId('tblScroll');
  const table = byId('tbl');
  scope.hold(() => table.replaceChildren());

  const updateHint = () => {
    const hidden = scroller.scrollWidth - scroller.clientWidth - scroller.scrollLeft;
    setShown(byId('hscroll'), hidden > HINT_SLACK_PX);
  };
  scope.on(scroller, 'scroll', updateHint);
  scope.on(window, 'resize', updateHint);

  const skillCell = (code) => {
    const el = make('span', 'c-skill');
    const icon = skillIcon(code, page.icons().skills);
    if (icon) {
      const img = make('img', 'sk-ico');
      img.alt = '';
      img.src = icon;
      el.append(img);
    } else {
      el.append(make('span', 'sk-ico ph', String(code).slice(0, 2)));
    }
    const name = skillName(code, page.names());
    const label = make('span', name.known ? 'sk-name' : 'sk-name unnamed', name.text);
    label.title = String(code);
    el.append(label);
    return el;
  };

  const specCell = (code, specMap) => {
    const lit = specMap[code] ?? [];
    const el = make('span', 'c-spec');
    for (const slot of SPEC_SLOTS) el.append(make('i', lit.includes(slot) ? 'on' : ''));
    return el;
  };

  const multiCell = (s) => {
    const dmg = s.specialCounts?.MULTIHITDMG ?? 0;
    const el = make('span', 'c-num', dmg > 0 ? fmtNum(dmg) : '--');
    const stages = Object.entries(s.specialCounts ?? {})
      .map(([key, v]) => [Number(MULTIHIT_STAGE.exec(key)?.[1]), v])
      .filter(([n, v]) => n > 0 && v > 0)
      .sort((a, b) => a[0] - b[0])
      .map(([n, v]) => `${n} ${page.t('hitsWord')}: ${v} (${hitPct(v, s.counts)})`);
    if (stages.length) el.title = [page.t('multiHits'), ...stages].join('\n');
    return el;
  };

  const skillRow = (code, s, specMap, sum, top) => {
    const row = make('div', 'tr');
    const counts = s.counts ?? 0;
    const total = s.totalDamage ?? 0;
    const totalCell = make('span', 'c-total');
    const bar = make('i', 'tt-bar');
    const share = sum > 0 ? ((total / sum) * 100).toFixed(1) : '0.0';
    totalCell.append(make('span', 'tt-text', `${fmtNum(total)} (${share}%)`), bar);
    row.append(
      skillCell(code),
      specCell(code, specMap),
      make('span', 'c-num', String(counts)),
      ...RATE_KINDS.map(({ key }) => make('span', 'c-pct', hitPct(s.specialCounts?.[key], counts))),
      multiCell(s),
      make('span', 'c-num', fmtMin(s.minDamage)),
      make('span', 'c-num', fmtNum(s.maxDamage ?? 0)),
      make('span', 'c-num', fmtNum(counts > 0 ? Math.floor(total / counts) : 0)),
      totalCell,
    );
    return { row, bar, width: `${top > 0 ? Math.min(100, (total / top) * 100).toFixed(1) : 0}%` };
  };

  const showEmpty = () => {
    const empty = make('div', 'tbl-empty');
    setLines(empty, page.t('empty'));
    table.replaceChildren(empty);
    updateHint();
  };

  return {
    /** The rows of the view's skills, or the empty text when it has none. */
    draw(view) {
      const head = make('div', 'tr th');
      for (const key of HEADINGS) head.append(make('span', '', page.t(key)));
      const skills = Object.entries(view.skills).sort((a, b) => (b[1]?.totalDamage ?? 0) - (a[1]?.totalDamage ?? 0));
      if (!skills.length) {
        showEmpty();
        return;
      }
      const sum = skills.reduce((acc, [, s]) => acc + (s?.totalDamage ?? 0), 0);
      const top = skills[0][1]?.totalDamage ?? 0;
      const rows = skills.map(([code, s]) => skillRow(code, s ?? {}, view.specMap, sum, top));
      table.replaceChildren(head, ...rows.map((r) => r.row));
      // After insertion, through the style object: the page's policy drops inline styles.
      for (const r of rows) r.bar.style.width = r.width;
      updateHint();
    },
    empty: showEmpty,
  };
}

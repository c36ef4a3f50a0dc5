// summary.js - the skill breakdown's rows above the table: the summary cells, the rates of
// the hit kinds and the badges of the kinds that make no damage (blocks, misses, resists).
import { byId, make, setShown } from '../lib/dom.js';
import { BADGE_KINDS, fmtDur, fmtNum, fmtShare, hitPct, RATE_KINDS, skillName, teamDuration } from './figures.js';

const BADGE_SKILL_LINES = 5;

function cell(label, value, cls = '') {
  const el = make('div', cls ? `cell ${cls}` : 'cell');
  el.append(make('span', 'lb', label), make('span', 'v', value));
  return el;
}

/** `page` gives the dictionary's `t`, the skill names and the debug line. */
export function mountSummary(scope, page) {
  const rows = ['sumRow', 'rateRow', 'badgeRow'].map(byId);
  let lastRates = null;
  scope.hold(() => rows.forEach((row) => row.replaceChildren()));

  const summaryCells = (view) => {
    const { t } = page;
    const entry = view.roster.find((p) => p.id === view.shownId);
    const dur = teamDuration(view, view.shownId);
    const dps = entry?.dps ?? (dur > 0 ? view.total / dur : 0);
    const rosterTotal = view.roster.reduce((sum, p) => sum + p.total, 0);
    const share = entry?.share ?? (rosterTotal > 0 ? view.total / rosterTotal : null);
    const amount = (v) => (v === undefined || v === null ? '--' : fmtNum(v));
    return [
      cell(t('sDps'), dps > 0 ? fmtNum(dps) : '--', 'dps'),
      cell(t('sShare'), share === null ? '--' : fmtShare(share)),
      cell(t('sDur'), view.currentDur > 0 ? fmtDur(view.currentDur) : '--'),
      cell(t('sHits'), String(view.counts)),
      cell(t('sHeal'), amount(entry?.heal), 'heal'),
      cell(t('sTaken'), amount(entry?.taken), 'taken'),
    ];
  };

  const rateCells = (view) => {
    const { t } = page;
    const cells = RATE_KINDS.map(({ key, rate }) => {
      const count = view.specials[key] ?? 0;
      const pct = hitPct(count, view.counts);
      const el = cell(t(rate), pct, count > 0 ? '' : 'zero');
      el.title = `${t(rate)}：${count}/${view.counts}${t('times')}（${pct}）\n${t('rateTip')}`;
      return el;
    });
    return [...cells, make('span', 'rate-note', t('rateNote'))];
  };

  const badges = (view, denominator) => {
    const { t } = page;
    const out = [];
    for (const { key, label } of BADGE_KINDS) {
      const count = view.specials[key] ?? 0;
      if (count <= 0) continue;
      const pct = hitPct(count, denominator);
      const el = make('span', 'badge', `${t(label)} ${pct}`);
      const lines = Object.entries(view.skills)
        .map(([code, s]) => ({ code, s, v: s?.specialCounts?.[key] ?? 0 }))
        .filter((x) => x.v > 0)
        .sort((a, b) => b.v - a.v)
        .slice(0, BADGE_SKILL_LINES)
        .map(({ code, s, v }) => {
          const of = s.counts > 0 ? `（${t('ofSkill')}${hitPct(v, s.counts)}）` : '';
          return `${skillName(code, page.names()).text}：${v}${t('times')}${of}`;
        });
      el.title = [`${t(label)} ${pct}（${count}/${denominator}${t('times')}）`, ...lines].join('\n');
      out.push(el);
    }
    return out;
  };

  const logRates = (view, denominator) => {
    const counts = [...RATE_KINDS, ...BADGE_KINDS].map(({ key }) => `${key}=${view.specials[key] ?? 0}`);
    const line = `rates denom=${denominator} ${counts.join(' ')}`;
    if (line === lastRates) return;
    lastRates = line;
    page.dbg(line);
  };

  return {
    /** The three rows of a view; summary and rates only with hits, badges only with a kind. */
    draw(view) {
      const [sum, rate, badge] = rows;
      const hits = view.counts > 0;
      const denominator = Math.max(1, view.counts + (view.specials.MISS ?? 0) + (view.specials.RESIST ?? 0));
      sum.replaceChildren(...(hits ? summaryCells(view) : []));
      rate.replaceChildren(...(hits ? rateCells(view) : []));
      badge.replaceChildren(...badges(view, denominator));
      setShown(sum, hits);
      setShown(rate, hits);
      setShown(badge, badge.childElementCount > 0);
      logRates(view, denominator);
    },
    hide() {
      for (const row of rows) {
        row.replaceChildren();
        setShown(row, false);
      }
    },
  };
}

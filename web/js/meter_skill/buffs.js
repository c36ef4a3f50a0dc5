// buffs.js - the skill breakdown's two buff panels: each roster player's buff coverage, and
// the debuffs on the target. Redrawn only when what they show changed (their signature).
import { byId, make, setLines, setText } from '../lib/dom.js';
import { buffIcon, coverageGrade, fmtDur, pct1, skillName } from './figures.js';

const CARDS_PER_PLAYER = 6;
const CARD_NAME_CHARS = 6;

const percentWidth = (coverage, least) => `${Math.max(least, Math.min(100, coverage * 100))}%`;

/** `page` gives the dictionary's `t`, the skill names and the skill and buff icons. */
export function mountBuffPanels(scope, page) {
  const boxes = { team: byId('bfTeamBox'), target: byId('bfTgtBox') };
  const bodies = { team: byId('bfTeamBody'), target: byId('bfTgtBody') };
  const counters = { team: byId('bfTeamCount'), target: byId('bfTgtCount') };
  let signature = null;
  let drawnShownId = null;
  let bars = []; // [element, width] of every bar drawn

  const applyBars = () => {
    for (const [el, width] of bars) el.style.width = width;
  };
  const onlyOneOpen = (open, other) => () => {
    if (!open.open) return;
    other.open = false;
    applyBars();
  };
  scope.on(boxes.team, 'toggle', onlyOneOpen(boxes.team, boxes.target));
  scope.on(boxes.target, 'toggle', onlyOneOpen(boxes.target, boxes.team));
  scope.on(window, 'resize', applyBars);
  scope.hold(() => Object.values(bodies).forEach((b) => b.replaceChildren()));

  const note = (key) => {
    const el = make('div', 'bf-note');
    setLines(el, page.t(key));
    return el;
  };
  const icon = (code) => {
    const src = buffIcon(code, page.buffIcons(), page.icons().skills);
    if (!src) return make('span', 'bf-ico ph', String(code).slice(0, 2));
    const img = make('img', 'bf-ico');
    img.alt = '';
    img.src = src;
    return img;
  };
  const bar = (cls, width) => {
    const el = make('i', cls);
    bars.push([el, width]);
    return el;
  };

  const card = (b, label) => {
    const name = skillName(b.skillCode, page.names()).text;
    const pct = pct1(b.coverage);
    const el = make('div', `bf-card ${coverageGrade(b.coverage)}`);
    const short = Array.from(name).slice(0, CARD_NAME_CHARS).join('');
    el.append(icon(b.skillCode), make('span', 'bf-nm', short), make('span', 'bf-pct', pct));
    el.append(bar('bf-bar', percentWidth(b.coverage, 2)));
    if (b.active) el.append(make('span', 'bf-dot'));
    let title = [name, pct, page.t('bfBy', { n: label(b.actorId) })].join(' · ');
    if (b.active) title += ` · ${page.t('bfOn')}`;
    if (typeof b.coveredMs === 'number') title += `\n${fmtDur(b.coveredMs / 1000)}`;
    el.title = title;
    return el;
  };

  const drawTeam = (view, source, label) => {
    const body = bodies.team;
    const scrolled = body.scrollTop;
    const withBuffs = view.roster.filter((p) => source[p.id]?.length);
    if (!withBuffs.length) {
      body.replaceChildren(note('bfNone'));
      setText(counters.team, '');
      return;
    }
    let cards = 0;
    let shownRow = null;
    const rows = view.roster.map((p) => {
      const list = source[p.id] ?? [];
      const row = make('div', p.id === view.shownId ? 'bf-row on' : 'bf-row');
      row.append(make('span', p.isSelf ? 'bf-who self' : 'bf-who', label(p.id)));
      if (!list.length) {
        row.append(make('span', 'bf-dash', '-'));
      } else {
        const avg = list.reduce((sum, b) => sum + (b.coverage ?? 0), 0) / list.length;
        row.append(make('span', `bf-avg ${coverageGrade(avg)}`, `${page.t('bfAvg')} ${pct1(avg)}`));
        const shown = list.slice(0, CARDS_PER_PLAYER);
        cards += shown.length;
        const strip = make('div', 'bf-cards');
        strip.append(...shown.map((b) => card(b, label)));
        if (list.length > shown.length) strip.append(make('span', 'bf-more', `+${list.length - shown.length}`));
        row.append(strip);
      }
      if (p.id === view.shownId) shownRow = row;
      return row;
    });
    body.replaceChildren(...rows);
    setText(counters.team, page.t('bfCount', { p: withBuffs.length, b: cards }));
    if (shownRow && view.shownId !== drawnShownId && body.scrollHeight > body.clientHeight)
      shownRow.scrollIntoView({ block: 'nearest' });
    else body.scrollTop = scrolled;
  };

  const drawTarget = (list, label) => {
    const body = bodies.target;
    setText(counters.target, String(list.length));
    if (!list.length) {
      body.replaceChildren(note('bfNoTgt'));
      return;
    }
    body.replaceChildren(
      ...list.map((b) => {
        const name = skillName(b.skillCode, page.names()).text;
        const row = make('div', 'bf-trow');
        const nm = make('span', 'bf-nm', name);
        nm.title = `${name} ${b.skillCode}`;
        const track = make('span', 'bf-track');
        track.append(bar(`bf-fill ${coverageGrade(b.coverage)}`, percentWidth(b.coverage, 1)));
        const by = make('span', 'bf-by', page.t('bfBy', { n: label(b.actorId) }));
        row.append(icon(b.skillCode), nm, track, make('span', 'bf-pct', pct1(b.coverage)), by);
        return row;
      }),
    );
  };

  // Both bodies with one note (bfOld, bfEmpty), the counters cleared.
  const showEmpty = (key) => {
    signature = null;
    bars = [];
    bodies.team.replaceChildren(note(key));
    bodies.target.replaceChildren(note(key));
    setText(counters.team, '');
    setText(counters.target, '');
  };

  return {
    /** Both panels for a view; an unchanged signature only sets the bars again. */
    draw(view) {
      const source = view.buffs;
      if (!source || typeof source !== 'object') {
        showEmpty(view.replay ? 'bfOld' : 'bfEmpty');
        return;
      }
      const targetId = view.target?.id ?? null;
      const listSig = (list) =>
        (list ?? []).map((b) => [b.skillCode, b.actorId, Math.round((b.coverage ?? 0) * 100), b.active ? 1 : 0]);
      const ids = view.roster.map((p) => p.id).sort((a, b) => a - b);
      const players = ids.map((id) => [id, listSig(source[id])]);
      const next = JSON.stringify([view.shownId, targetId, players, listSig(source[targetId])]);
      if (next === signature) {
        applyBars();
        return;
      }
      signature = next;
      bars = [];
      const rosterNames = new Map(view.roster.map((p) => [p.id, p.name]));
      const label = (id) => view.actorInfos[id]?.actorName || rosterNames.get(id) || `#${id}`;
      drawTeam(view, source, label);
      drawTarget(targetId === null ? [] : (source[targetId] ?? []), label);
      drawnShownId = view.shownId;
      applyBars();
    },
    empty: showEmpty,
    /** The next drawing draws anew (a new language, names or icons). */
    forget() {
      signature = null;
    },
  };
}

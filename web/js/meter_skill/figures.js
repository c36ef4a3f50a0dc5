// figures.js - the skill breakdown's rules without the page: the texts of its numbers, the
// names and icons of codes, and the view of one player on one target, made from a live
// snapshot or from a stored fight, that the page's parts draw.
import { fmtNumUncarried, fmtPct, fmtTime } from '../lib/format.js';

export const fmtNum = fmtNumUncarried;
export const fmtDur = fmtTime;

/** The percentage columns of the table and the cells of the rate row, in their order. */
export const RATE_KINDS = [
  { key: 'CRITICAL', column: 'cCrit', rate: 'sCrit' },
  { key: 'PERFECT', column: 'cPerfect', rate: 'sPerfect' },
  { key: 'DOUBLE', column: 'cDouble', rate: 'sDouble' },
  { key: 'FRONT', column: 'cFront', rate: 'sFront' },
  { key: 'BACK', column: 'cBack', rate: 'sBack' },
  { key: 'PARRY', column: 'cParry', rate: 'sParry' },
  { key: 'MULTIHIT', column: 'cMulti', rate: 'sMulti' },
];

/** The hit kinds of the badge row; misses and resists make no damage record of their own. */
export const BADGE_KINDS = [
  { key: 'SHIELD_BLOCK', label: 'cShieldBlock' },
  { key: 'IRON_WALL', label: 'cIronWall' },
  { key: 'PERFECT_BLOCK', label: 'cPBlock' },
  { key: 'MISS', label: 'cMiss' },
  { key: 'RESIST', label: 'cResist' },
];

const JOB_NAMES = {
  gladiator: '剑星', templar: '守护', ranger: '弓星', assassin: '杀星', elementalist: '精灵星',
  sorcerer: '魔道', cleric: '治愈', chanter: '护法', fighter: '枪炮',
};

// A skill's minDamage before its first hit is the largest u64; any real hit is far below.
const UNTOUCHED_MIN = 9e15;

export const jobName = (cls) => (cls ? (JOB_NAMES[cls] ?? cls) : '');
export const playerLabel = (id) => `玩家#${id}`;

/** A ratio as a share: "0.0%" up to 0, two decimals below 1 %, "<0.01%" below 0.01 %. */
export function fmtShare(ratio) {
  if (!(ratio > 0)) return '0.0%';
  const pct = ratio * 100;
  if (pct >= 1) return `${pct.toFixed(1)}%`;
  if (pct >= 0.01) return `${pct.toFixed(2)}%`;
  return '<0.01%';
}

/** A coverage ratio: "0%" up to 0, "100%" from 99.95 %, else one decimal. */
export const pct1 = (ratio) => (ratio > 0 ? fmtPct(ratio) : '0%');

/** `part` of `whole` hits as a percentage with one decimal; "--" without hits. */
export const hitPct = (part, whole) => (whole > 0 ? `${(((part ?? 0) / whole) * 100).toFixed(1)}%` : '--');

/** The min column: "--" for a missing or untouched minimum. */
export const fmtMin = (min) => (typeof min === 'number' && min <= UNTOUCHED_MIN ? fmtNum(min) : '--');

/** {text, known}: the name of a code, trying its shorter family codes; "#code" when none. */
export function skillName(code, names) {
  const text = String(code);
  const tries = [text];
  if (text.length > 8) tries.push(text.slice(0, 8), `${text.slice(0, 7)}0`);
  if (text.length > 6) tries.push(`${text.slice(0, 6)}00`);
  const hit = tries.find((key) => typeof names[key] === 'string');
  return hit ? { text: names[hit], known: true } : { text: `#${text}`, known: false };
}

/** The skill icon of a code (the code, then its first 4, then its first 6 digits), or null. */
export function skillIcon(code, icons) {
  const text = String(code);
  const tries = [text];
  if (text.length > 4) tries.push(text.slice(0, 4));
  if (text.length > 6) tries.push(text.slice(0, 6));
  const hit = tries.find((key) => typeof icons[key] === 'string');
  return hit ? icons[hit] : null;
}

/** The buff icon of a code (the code, then its first 4 digits), else its skill icon. */
export function buffIcon(code, buffIcons, skillIcons) {
  const text = String(code);
  const own = buffIcons[text] ?? (text.length > 4 ? buffIcons[text.slice(0, 4)] : undefined);
  return typeof own === 'string' ? own : skillIcon(code, skillIcons);
}

/** Coverage colour grade of the buff panels. */
export const coverageGrade = (c) => (c >= 0.9 ? 'hi' : c >= 0.75 ? 'mid' : c >= 0.55 ? 'low' : 'bad');

/** Counts, total and every special count summed over skills; entries without counts skipped. */
export function sumSkills(skills) {
  const sum = { counts: 0, total: 0, specials: {} };
  for (const s of Object.values(skills)) {
    if (typeof s?.counts !== 'number') continue;
    sum.counts += s.counts;
    sum.total += s.totalDamage ?? 0;
    for (const [key, v] of Object.entries(s.specialCounts ?? {})) sum.specials[key] = (sum.specials[key] ?? 0) + v;
  }
  return sum;
}

const latest = (times) => Math.max(0, ...Object.values(times ?? {}).filter(Number.isFinite));

// The player's own span on the target: max(1, last - first) seconds, 0 without both hits.
function spanOf(starts, lasts, id) {
  const first = starts?.[id];
  const last = lasts?.[id];
  return first > 0 && last > 0 ? Math.max(1, last - first) : 0;
}

/** Seconds from the player's first hit to the team's last; 0 when either is unknown. */
export function teamDuration(view, id) {
  const start = view.starts?.[id];
  return view.teamLastSec > 0 && start > 0 ? Math.max(1, view.teamLastSec - start) : 0;
}

/** The ranking: dps (given, else from the team duration) descending, then total. */
export function rankedRoster(view) {
  const rows = view.roster.map((p) => {
    const dur = teamDuration(view, p.id);
    return { ...p, rankDps: p.dps ?? (dur > 0 ? p.total / dur : 0) };
  });
  const dpsSum = rows.reduce((sum, p) => sum + p.rankDps, 0);
  for (const p of rows) p.rankShare = p.share ?? (dpsSum > 0 ? p.rankDps / dpsSum : 0);
  return rows.sort((a, b) => b.rankDps - a.rankDps || b.total - a.total);
}

// What a view holds of the target, the shown player and the buffs, from either source.
function finish(view, { targetInfo, actorInfos, skills }) {
  const sum = sumSkills(skills);
  view.skills = skills;
  view.counts = sum.counts;
  view.total = sum.total;
  view.specials = sum.specials;
  view.starts = targetInfo?.targetStartTime ?? {};
  view.currentDur = spanOf(view.starts, targetInfo?.targetLastTime, view.shownId);
  view.teamLastSec = latest(targetInfo?.targetLastTime);
  view.specMap = actorInfos?.[view.shownId]?.actorSkillSpec ?? {};
  view.actorInfos = actorInfos ?? {};
  return view;
}

/**
 * The live view of `snapshot` for the chosen player, or null while the main actor is unknown.
 * The choice is dropped when a roster of two or more players lacks it (view.viewActorId).
 */
export function liveView(snapshot, viewActorId) {
  const infos = snapshot?.combatInfos ?? {};
  const mainId = infos.mainActorId;
  if (mainId === null || mainId === undefined) return null;
  const targetId = infos.lastTargetByMainActor ?? infos.lastTarget ?? null;
  const list = snapshot.lastTargetAllPlayersOverviewStats ?? [];
  const roster = list.map((s) => ({
    id: s.actorId,
    name: s.actorName || playerLabel(s.actorId),
    cls: s.actorClass ?? null,
    isSelf: s.actorId === mainId,
    total: s.totalDamage ?? 0,
    dps: s.dps,
    share: s.damageShare,
    heal: s.healingTotal ?? 0,
    taken: s.damageTaken ?? 0,
  }));
  let choice = viewActorId;
  if (choice !== null && roster.length >= 2 && !roster.some((p) => p.id === choice)) choice = null;
  const shownId = choice ?? mainId;
  const targetInfo = targetId !== null ? infos.targetInfos?.[targetId] : undefined;
  const skills = (targetId !== null && snapshot.byTargetPlayerSkillStats?.[targetId]?.[shownId]) || {};
  const actorInfos = infos.actorInfos ?? {};
  const signature = JSON.stringify([
    mainId, shownId, targetId, choice, infos.mainActorName ?? null, targetInfo?.targetName ?? null,
    targetInfo?.targetStartTime?.[shownId] ?? null, targetInfo?.targetLastTime?.[shownId] ?? null,
    list, skills, actorInfos[shownId]?.actorSkillSpec ?? null,
  ]);
  const entry = roster.find((p) => p.id === shownId);
  const view = {
    replay: false,
    signature,
    mainId,
    viewActorId: choice,
    shownId,
    name: entry?.name ?? (infos.mainActorName || playerLabel(shownId)),
    cls: entry?.cls ?? null,
    roster,
    target: targetId === null ? null : { id: targetId, text: targetInfo?.targetName || `#${targetId}`, pvpClass: null },
    buffs: snapshot.useBuffsByTarget ?? null,
  };
  return finish(view, { targetInfo, actorInfos, skills });
}

/** The view of a stored fight for the chosen player (view.viewActorId: the choice kept). */
export function replayView(record, viewActorId) {
  const infos = record.combatInfos ?? {};
  const stats = record.playerStats ?? {};
  const skillStats = record.playerSkillStats ?? {};
  const mainId = infos.mainActorId ?? null;
  const ids = [...Object.keys(stats), ...Object.keys(skillStats)]
    .map(Number)
    .filter((id, i, all) => Number.isInteger(id) && all.indexOf(id) === i);
  const roster = ids.map((id) => {
    const s = stats[id];
    return {
      id,
      name: s?.actorName || infos.actorInfos?.[id]?.actorName || record.playerNames?.[id] || playerLabel(id),
      cls: s?.actorClass ?? null,
      isSelf: id === mainId,
      total: s?.totalDamage ?? record.playerStatsTotal?.[id]?.totalDamage ?? sumSkills(skillStats[id] ?? {}).total,
      dps: s?.dps,
      share: s?.damageShare,
      heal: s?.healingTotal,
      taken: s?.damageTaken,
    };
  });
  const inRoster = (id) => roster.some((p) => p.id === id);
  const choice = viewActorId !== null && inRoster(viewActorId) ? viewActorId : null;
  let shownId = choice ?? mainId;
  if (choice === null && roster.length && !inRoster(shownId))
    shownId = roster.reduce((best, p) => (p.total > best.total ? p : best)).id;
  if (!roster.some((p) => p.isSelf)) for (const p of roster) p.isSelf = p.id === shownId;
  const info = record.targetInfo ?? null;
  const pvpClass = record.pvp === true && record.pvpJob ? record.pvpJob : null;
  const entry = roster.find((p) => p.id === shownId);
  const view = finish(
    {
      replay: true,
      mainId,
      viewActorId: choice,
      shownId,
      name: entry?.name ?? playerLabel(shownId),
      cls: entry?.cls ?? null,
      roster,
      target: {
        id: record.targetId,
        text: info?.targetName || `#${info?.targetMobCode ?? record.targetId}`,
        pvpClass,
      },
      buffs: record.useBuffsByTarget ?? null,
    },
    { targetInfo: info, actorInfos: infos.actorInfos, skills: skillStats[shownId] ?? {} },
  );
  if (stats[shownId]) {
    view.total = stats[shownId].totalDamage ?? view.total;
    view.counts = stats[shownId].counts ?? view.counts;
  }
  return view;
}

// rows.js - the player rows of the live meter: one row per actor, kept between snapshots and
// updated in place (only changed texts and attributes are written), moved to its rank, and
// removed when its actor drops out of the first maxPlayers.
import { byId, make, setText, setTitle } from '../lib/dom.js';
import { fmtDps, fmtPct, fmtPower } from '../lib/format.js';
import { classKeyForJob } from './settings.js';

function newRow(actorId) {
  const el = make('div', 'p-row');
  el.dataset.actorId = String(actorId);
  const row = {
    el, rank: make('span', 'p-rank'), ico: null, name: make('span', 'p-name'),
    power: make('span', 'p-power'), gap: make('span', 'p-gap'), barWrap: make('span', 'p-bar-wrap'),
    bar: make('span', 'p-bar lit'), dmg: make('span', 'p-dmg'), dps: make('span', 'p-dps'),
    share: make('span', 'p-share'), icoSrc: null, barWidth: null,
  };
  row.barWrap.append(row.bar);
  el.append(row.rank, row.name, row.power, row.gap, row.barWrap, row.dmg, row.dps, row.share);
  return row;
}

function setIcon(row, src) {
  if (src === row.icoSrc) return;
  row.icoSrc = src;
  if (!src) {
    row.ico?.remove();
    row.ico = null;
    return;
  }
  if (!row.ico) {
    row.ico = make('img', 'p-job-ico');
    row.ico.alt = '';
    row.rank.after(row.ico);
  }
  row.ico.src = src;
}

/**
 * Mounts the rows into #playerList; `page` gives the settings, the class icons, the
 * dictionary and the debug line. The rows go with the scope.
 */
export function mountRows(scope, page) {
  const rows = new Map(); // actor id -> the row's elements and the texts last written
  let pctFallbackLogged = false;

  const remove = (keep = new Set()) => {
    for (const [id, row] of rows) {
      if (keep.has(id)) continue;
      row.el.remove();
      rows.delete(id);
    }
  };
  scope.hold(() => remove());

  const displayName = (stat, self) => {
    if (stat.actorName) return stat.actorName;
    return self ? page.t('me') : page.t('playerHash') + stat.actorId;
  };

  const lastColumn = (stat, target) => {
    if (page.settings().pctMode === 'share') return stat.damageShare;
    if (target && target.maxHp) return stat.damageContribution;
    if (!pctFallbackLogged) {
      pctFallbackLogged = true;
      page.dbg('pct fallback -> share (target max_hp unknown; 00 8D hp packet not captured)');
    }
    return stat.damageShare;
  };

  const draw = (list, infos, target) => {
    const { maxPlayers, dmgFormat, maskPlayerName } = page.settings();
    const shown = list.slice(0, maxPlayers);
    const maxDmg = Math.max(0, ...list.map((s) => s.totalDamage ?? 0));
    remove(new Set(shown.map((s) => s.actorId)));
    const listEl = byId('playerList');
    let before = listEl.firstElementChild;
    shown.forEach((stat, i) => {
      let row = rows.get(stat.actorId);
      if (!row) {
        row = newRow(stat.actorId);
        rows.set(stat.actorId, row);
      }
      const self = stat.actorId === infos.mainActorId;
      row.el.classList.toggle('self', self);
      const name = displayName(stat, self);
      setText(row.name, maskPlayerName ? `${Array.from(name)[0] ?? ''}**` : name);
      setTitle(row.name, maskPlayerName ? '' : name);
      const classKey = self ? classKeyForJob(infos.mainActorJob) : stat.actorClass;
      setIcon(row, (classKey && page.icons().classes[classKey]) || null);
      setText(row.rank, String(i + 1));
      const power = fmtPower(stat.combatPower);
      setText(row.dmg, power);
      setText(row.power, power);
      setText(row.dps, fmtDps(stat.dps, dmgFormat));
      setText(row.share, fmtPct(lastColumn(stat, target)));
      const width = maxDmg > 0 ? `${(((stat.totalDamage ?? 0) / maxDmg) * 100).toFixed(1)}%` : '0%';
      if (row.barWidth !== width) {
        row.barWidth = width;
        row.bar.style.width = width;
      }
      // Only a row out of place moves, so rows that keep their rank are not touched.
      if (before !== row.el) listEl.insertBefore(row.el, before);
      before = row.el.nextElementSibling;
    });
  };

  return {
    draw,
    clear: () => remove(),
    /** A new settings application may fall back to the share once more, and says so. */
    settingsApplied: () => {
      pctFallbackLogged = false;
    },
  };
}

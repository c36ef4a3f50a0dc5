// header.js - the live meter's title bar, boss row and status bar: the shown target, its
// hit points, fight time, party damage per second, latency and aether energy (polled).
import { meterAether, meterPing, meterSubwindowShow } from '../api.js';
import { byId, make, setShown, setText, setTitle } from '../lib/dom.js';
import { fmtDps, fmtNum, fmtPing, fmtTime } from '../lib/format.js';

const POLL_MS = 1000;

function setPing(el, ms) {
  const ping = fmtPing(ms);
  setText(el, ping.text);
  for (const cls of ['ping-ok', 'ping-mid', 'ping-bad']) el.classList.toggle(cls, cls === ping.cls);
}

// Seconds from the first hit on the target to its latest; null without both.
function spanOf(target) {
  const values = (m) => Object.values(m ?? {}).filter(Number.isFinite);
  const starts = values(target?.targetStartTime);
  const ends = values(target?.targetLastTime);
  if (!starts.length || !ends.length) return null;
  return Math.max(0, Math.max(...ends) - Math.min(...starts));
}

function iconImage(src, cls) {
  const img = make('img', cls);
  img.alt = '';
  img.src = src;
  return img;
}

function drawBoss(target, style) {
  setShown(byId('bossRow'), target?.isBoss === true);
  const fill = byId('bossHpFill');
  if (target && target.maxHp && target.currentHp !== null && target.currentHp !== undefined) {
    const cur = Math.min(target.currentHp, target.maxHp);
    const pct = Math.min(100, Math.max(0, (cur / target.maxHp) * 100));
    fill.style.width = `${pct.toFixed(1)}%`;
    setText(byId('bossHpPct'), `${pct.toFixed(1)}%`);
    setText(byId('bossHpNum'), `${fmtNum(cur, style)}/${fmtNum(target.maxHp, style)}`);
  } else {
    fill.style.width = '0%';
    setText(byId('bossHpPct'), '');
    setText(byId('bossHpNum'), '');
  }
}

/** Mounts the polls and the aether buttons; `page` gives the settings, compact state, PvP
 * view and debug line. */
export function mountHeader(scope, page) {
  const pollPing = () =>
    meterPing().then(
      (reply) => setPing(byId('ovPingVal'), reply?.pingMs),
      (err) => page.dbg(`meter_ping failed: ${err}`),
    );
  const pollAether = () =>
    meterAether().then(
      (reply) => {
        const ready = reply?.ready === true;
        const text = ready ? String(Math.round(reply.total)) : '--';
        setText(byId('stAether'), text);
        setText(byId('ovAetherVal'), text);
        byId('stAetherItem').classList.toggle('has-aether', ready);
        byId('ovAether').classList.toggle('has-aether', ready);
      },
      (err) => page.dbg(`meter_aether failed: ${err}`),
    );
  const openAether = (e) => {
    e.stopPropagation();
    meterSubwindowShow('aether').catch((err) => page.dbg(`meter_subwindow_show failed: ${err}`));
  };

  // Outside the compact state the latency comes with the snapshots. Both only keep what the
  // window shows up to date, so they rest while it is hidden.
  scope.everyWhileShown(POLL_MS, () => {
    if (page.compact()) pollPing();
  });
  scope.everyWhileShown(POLL_MS, pollAether);
  pollAether();
  scope.on(byId('stAetherItem'), 'click', openAether);
  // A press on the aether item must not start dragging the window by its title bar.
  scope.on(byId('ovAether'), 'mousedown', (e) => e.stopPropagation());
  scope.on(byId('ovAether'), 'click', openAether);

  return {
    pollPing,
    /** The boss and aether pictures in place of their characters. */
    applyIcons(icons) {
      if (icons.boss) byId('bossIco').replaceChildren(iconImage(icons.boss, 'boss-ico'));
      if (icons.aether)
        for (const id of ['stAetherIco', 'ovAetherIco'])
          byId(id).replaceChildren(iconImage(icons.aether, 'aether-img'));
    },
    /** Title and boss row of the shown target; the PvP view shows no target. */
    drawTarget(target) {
      const name = page.pvpView() ? '' : target?.targetName || '--';
      setText(byId('winTarget'), name);
      setTitle(byId('winTarget'), name === '--' ? '' : name);
      drawBoss(target, page.settings().dmgFormat);
    },
    /** Fight time, party damage per second over every row, latency. */
    drawStatus(list, infos, target) {
      setText(byId('stTime'), fmtTime(spanOf(target)));
      const partyDps = list.reduce((sum, s) => sum + (Number.isFinite(s.dps) ? s.dps : 0), 0);
      setText(byId('stDps'), fmtDps(partyDps, page.settings().dmgFormat));
      setPing(byId('stPing'), infos.pingMs);
    },
  };
}

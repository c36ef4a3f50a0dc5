// tabs.js - the five tab indexes of the main page, the regions each one shows, and the tab
// kept when a snapshot arrives.
//
//   0 macro tab, repeat keys    1 macro tab, skill sequences    2 combat data (at start)
//   3 events                    4 combat assist
import { byId } from '../lib/dom.js';
import { currentBackend } from './macro_state.js';

export const TAB = { spam: 0, seq: 1, meter: 2, events: 3, assist: 4 };

/** Skill sequences need the G HUB output and its device. */
export const sequencesAvailable = (snapshot) =>
  currentBackend(snapshot) === 'lghub' && snapshot?.lghubAvailable === true;

const isOn = (id) => byId(id).classList.contains('on');
const setOn = (id, on) => byId(id).classList.toggle('on', on);
const setVisible = (ids, visible) => {
  for (const id of ids) byId(id).classList.toggle('tab-hidden', !visible);
};

/** Binds the tabs; gives switchTabIdx and the re-assertion that ends each applied snapshot. */
export function mountTabs(scope, page) {
  let macroLastSub = TAB.spam;

  const switchTabIdx = (index) => {
    if (!Object.values(TAB).includes(index)) return;
    const macro = index === TAB.spam || index === TAB.seq;
    if (macro) macroLastSub = index;
    setVisible(['pageMacroCommon', 'macroLeftWrap'], macro);
    setOn('tabSpam', index === TAB.spam);
    setOn('tabSeq', index === TAB.seq);
    setVisible(['pageSpam', 'pageSpamRight'], index === TAB.spam);
    setVisible(['pageSeq', 'pageSeqRight'], index === TAB.seq);
    setOn('tabMeter', index === TAB.meter);
    setVisible(['pageMeter', 'pageMeterRight'], index === TAB.meter);
    setOn('tabEvents', index === TAB.events);
    setVisible(['pageEvents'], index === TAB.events);
    setOn('tabAssist', index === TAB.assist);
    setVisible(['pageAssist'], index === TAB.assist);
    setOn('tabMacro', isOn('tabSpam') || isOn('tabSeq'));
    setOn('macroSubSpam', !isOn('tabSeq'));
    setOn('macroSubSeq', isOn('tabSeq'));
  };

  // The tab that is on stays; the sequence sub-page only while sequences can run.
  const reassert = (snapshot) => {
    if (isOn('tabAssist')) return switchTabIdx(TAB.assist);
    if (isOn('tabEvents')) return switchTabIdx(TAB.events);
    if (isOn('tabMeter')) return switchTabIdx(TAB.meter);
    if (isOn('tabSeq') && !sequencesAvailable(snapshot)) return switchTabIdx(TAB.spam);
    return switchTabIdx(isOn('tabSeq') ? TAB.seq : TAB.spam);
  };

  scope.on(byId('tabMeter'), 'click', () => switchTabIdx(TAB.meter));
  scope.on(byId('tabMacro'), 'click', () => switchTabIdx(macroLastSub));
  scope.on(byId('tabEvents'), 'click', () => switchTabIdx(TAB.events));
  scope.on(byId('tabAssist'), 'click', () => switchTabIdx(TAB.assist));
  scope.on(byId('macroSubSpam'), 'click', () => {
    if (isOn('tabSeq')) switchTabIdx(TAB.spam);
  });
  // The sequence editor refuses while sequences cannot run (and shows why).
  const openSequences = () => {
    if (page.sequences.open()) switchTabIdx(TAB.seq);
  };
  scope.on(byId('macroSubSeq'), 'click', openSequences);
  scope.on(byId('tabSeq'), 'click', openSequences);

  return { switchTabIdx, reassert };
}

// dictionary.js - the PvP board's texts in its four languages; keys without a text in a
// language fall back to zh-CN.

export const PVP_TEXTS = {
  'zh-CN': {
    title: 'PVP 战况',
    empty: '暂无 PVP 数据<br>击杀/助攻在玩家死亡时结算；<br>伤害持续累计，重置按钮同步清零。',
    cName: '玩家', cKill: '击杀', cAssist: '助攻', cDeath: '阵亡', cDmg: '伤害',
    killer: '击杀者', feedKill: '{k} 击倒了 {v}', totalKills: '总击杀', stats: '结算榜',
    sortByDmg: '伤害', sortByKill: '击杀',
    foot: '仅本地解析 · 最后一击记击杀 · 同场伤害计助攻',
  },
  'zh-TW': {
    title: 'PVP 戰況',
    empty: '暫無 PVP 資料<br>擊殺/助攻在玩家死亡時結算；<br>傷害持續累計，重置按鈕同步清零。',
    cName: '玩家', cKill: '擊殺', cAssist: '助攻', cDeath: '陣亡', cDmg: '傷害',
    killer: '擊殺者', feedKill: '{k} 擊倒了 {v}', totalKills: '總擊殺', stats: '結算榜',
    sortByDmg: '傷害', sortByKill: '擊殺',
    foot: '僅本地解析 · 最後一擊記擊殺 · 同場傷害計助攻',
  },
  ko: {
    title: 'PVP 전황',
    empty: 'PVP 데이터 없음<br>킬/어시스트는 플레이어 사망 시 정산됩니다.<br>피해는 계속 누적되며 초기화 버튼으로 함께 지워집니다.',
    cName: '플레이어', cKill: '킬', cAssist: '어시', cDeath: '데스', cDmg: '피해',
    killer: '처치자', feedKill: '{k} 님이 {v} 처치', totalKills: '총 킬', stats: '정산표',
    sortByDmg: '피해', sortByKill: '킬',
    foot: '로컬 분석만 · 마지막 일격이 킬 · 같은 전투의 피해는 어시스트',
  },
  en: {
    title: 'PVP Board',
    empty: 'No PvP data yet<br>Kills and assists are settled when a player dies;<br>damage keeps adding up and the reset button clears it.',
    cName: 'Player', cKill: 'K', cAssist: 'A', cDeath: 'D', cDmg: 'Dmg',
    killer: 'Killer', feedKill: '{k} took down {v}', totalKills: 'Total kills', stats: 'Scoreboard',
    sortByDmg: 'Dmg', sortByKill: 'Kills',
    foot: 'Local parsing only · last hit counts the kill · damage in the fight counts an assist',
  },
};

// dictionary.js - the buff monitor's texts in its four languages; keys without a text in a
// language fall back to zh-CN.

export const BUFF_TEXTS = {
  'zh-CN': {
    title: 'Buff 监控',
    empty: '暂无 Buff 数据<br>战斗中会自动显示主角 buff 与当前目标 debuff；<br>需战斗状态运行中。',
    secSelf: '自身增益', secDebuff: '目标减益', active: '生效中', self: '自身', tgt: '目标',
    foot: '仅本地解析 · 永久型 buff 只亮灭不倒计时 · 未名码=名表未收录',
  },
  'zh-TW': {
    title: 'Buff 監控',
    empty: '暫無 Buff 資料<br>戰鬥中會自動顯示主角 buff 與當前目標 debuff；<br>需戰鬥狀態執行中。',
    secSelf: '自身增益', secDebuff: '目標減益', active: '生效中', self: '自身', tgt: '目標',
    foot: '僅本地解析 · 永久型 buff 只亮滅不倒數 · 未名碼=名表未收錄',
  },
  ko: {
    title: '버프 모니터',
    empty: '버프 데이터 없음<br>전투 중 캐릭터 버프와 현재 대상 디버프가 자동으로 표시됩니다;<br>전투 상태에서 실행 중이어야 합니다.',
    secSelf: '자신 버프', secDebuff: '대상 디버프', active: '적용 중', self: '자신', tgt: '대상',
    foot: '로컬 분석만 · 영구 버프는 켜짐/꺼짐만 표시 · 이름 없는 코드=이름표에 없음',
  },
  en: {
    title: 'Buff monitor',
    empty: 'No buff data yet<br>In combat your buffs and your target\u2019s debuffs show here;<br>the meter must be running.',
    secSelf: 'Own buffs', secDebuff: 'Target debuffs', active: 'active', self: 'Self', tgt: 'Target',
    foot: 'Parsed locally · permanent buffs only light up, no countdown · unnamed code = not in the name table',
  },
};

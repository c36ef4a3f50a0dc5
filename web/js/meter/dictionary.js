// dictionary.js - the live meter's texts in its four languages; keys without a text in a
// language fall back to zh-CN.

export const METER_TEXTS = {
  'zh-CN': {
    btnHist: '战斗记录', btnReset: '重置统计', btnClose: '关闭（可在主界面重新打开）',
    tipTime: '本场战斗时长（当前目标从第一次被打到最近一次被打）',
    tipDps: '全队每秒伤害（各玩家秒伤之和，按当前目标统计）',
    tipPing: '游戏网络延迟（≤80ms 绿 / ≤150ms 黄 / 更高 红）',
    tipCopy: '复制本场 DPS 文本，粘贴到游戏/QQ/微信群发给队友（后台同时生成战报图）',
    tipAether: '奥德能量（开副本奖励箱的资源）· 点击查看全部角色',
    copyLabel: '发给队友', copyOk: '已复制', copyFail: '复制失败',
    emptyHint: '等待战斗数据…', waitIdent: '进入战斗前先传送一次地图（认主）…',
    playerHash: '玩家#', me: '我',
  },
  'zh-TW': {
    btnHist: '戰鬥記錄', btnReset: '重置統計', btnClose: '關閉（可在主介面重新開啟）',
    tipTime: '本場戰鬥時長（當前目標從第一次被打到最近一次被打）',
    tipDps: '全隊每秒傷害（各玩家秒傷之和，按當前目標統計）',
    tipPing: '遊戲網路延遲（≤80ms 綠 / ≤150ms 黃 / 更高 紅）',
    tipCopy: '複製本場 DPS 文字，貼到遊戲/群組發給隊友（後台同時生成戰報圖）',
    tipAether: '奧德能量（開副本獎勵箱的資源）· 點擊查看全部角色',
    copyLabel: '發給隊友', copyOk: '已複製', copyFail: '複製失敗',
    emptyHint: '等待戰鬥資料…', waitIdent: '進入戰鬥前先傳送一次地圖（認主）…',
    playerHash: '玩家#', me: '我',
  },
  ko: {
    btnHist: '전투 기록', btnReset: '통계 초기화', btnClose: '닫기 (메인 화면에서 다시 열 수 있음)',
    tipTime: '이번 전투 시간 (현재 대상이 처음 맞은 때부터 마지막으로 맞은 때까지)',
    tipDps: '파티 초당 피해 (플레이어 초당 피해의 합, 현재 대상 기준)',
    tipPing: '게임 네트워크 지연 (≤80ms 초록 / ≤150ms 노랑 / 그 이상 빨강)',
    tipCopy: '이번 전투 DPS 글을 복사해 게임이나 메신저로 파티원에게 보내기',
    tipAether: '에테르 에너지 (던전 보상 상자 자원) · 클릭하면 모든 캐릭터 보기',
    copyLabel: '파티에 보내기', copyOk: '복사됨', copyFail: '복사 실패',
    emptyHint: '전투 데이터 기다리는 중…', waitIdent: '전투 전에 한 번 순간이동하세요 (캐릭터 인식)…',
    playerHash: '플레이어#', me: '나',
  },
  en: {
    btnHist: 'Fight history', btnReset: 'Reset statistics', btnClose: 'Close (reopen from the main window)',
    tipTime: 'Fight time (from the first to the latest hit on the current target)',
    tipDps: 'Party damage per second (sum of the players on the current target)',
    tipPing: 'Game latency (≤80ms green / ≤150ms yellow / above red)',
    tipCopy: 'Copy this fight\'s DPS text to paste into the game or a chat',
    tipAether: 'Aether energy (dungeon reward chests) · click to see every character',
    copyLabel: 'Send to party', copyOk: 'Copied', copyFail: 'Copy failed',
    emptyHint: 'Waiting for combat data…', waitIdent: 'Teleport once before fighting (identification)…',
    playerHash: 'Player#', me: 'Me',
  },
};

// pvp-buff-data.js - the buffs that matter in PvP, by class: a small stand-in of our own in
// the table's format (generated data, version 1). Each item: n name, c match codes, e effect,
// flags b burst, i true immunity, m control immunity (ticked by default), r near control
// immunity, v invincibility, p passive; x code prefixes of the family that must not match.
// The pages that classify buffs read the global PV_BUFF_DATA.
var PV_BUFF_DATA = {
  v: 1,
  groups: [
    {
      k: 'gladiator', t: '剑星', items: [
        { n: '毅力', c: ['11380000', '11380010', '11380020', '11380030', '11380040', '11380050'], e: '短時間內不受傷害並提高攻擊力', b: 1, i: 0, m: 0, r: 0, v: 1, p: 0, x: ['11380008'] },
        { n: '狂怒斬擊', c: ['11100007'], e: '攻擊力提高', b: 1, i: 0, m: 0, r: 0, v: 0, p: 0 },
        { n: '戰意爆發', c: ['11250000', '11250010', '11250020', '11250030', '11250040', '11250050'], e: '物理攻擊力大幅提高', b: 1, i: 0, m: 0, r: 0, v: 0, p: 0 },
      ],
    },
    {
      k: 'templar', t: '守护星', items: [
        { n: '守護誓約', c: ['12240000'], e: '受到的傷害減少', b: 0, i: 0, m: 0, r: 1, v: 0, p: 0 },
      ],
    },
    {
      k: 'assassin', t: '杀星', items: [
        { n: '幻影迴避', c: ['13080000', '13080037', '13080040'], e: '迴避所有攻擊', b: 0, i: 0, m: 0, r: 0, v: 1, p: 0 },
        { n: '暗殺本能', c: ['13150000'], e: '暴擊提高', b: 1, i: 0, m: 0, r: 0, v: 0, p: 0 },
      ],
    },
    {
      k: 'ranger', t: '弓星', items: [
        { n: '鷹眼', c: ['14110000'], e: '命中提高', b: 1, i: 0, m: 0, r: 0, v: 0, p: 0 },
        { n: '獵人直覺', c: ['14990000'], e: '常駐：攻擊力小幅提高', b: 1, i: 0, m: 0, r: 0, v: 0, p: 1 },
      ],
    },
    {
      k: 'sorcerer', t: '魔道星', items: [
        { n: '冰霜護甲', c: ['15200000'], e: '無法被攻擊，無法行動', b: 0, i: 0, m: 0, r: 0, v: 1, p: 0 },
        { n: '魔力增幅', c: ['15120000'], e: '魔法攻擊力提高', b: 1, i: 0, m: 0, r: 0, v: 0, p: 0 },
      ],
    },
    {
      k: 'elementalist', t: '精灵星', items: [
        { n: '元素共鳴', c: ['16130000'], e: '精靈攻擊力提高', b: 1, i: 0, m: 0, r: 0, v: 0, p: 0 },
      ],
    },
    {
      k: 'cleric', t: '治愈星', items: [
        { n: '神聖庇護', c: ['17090000'], e: '短時間內不受傷害', b: 0, i: 0, m: 0, r: 0, v: 1, p: 0 },
      ],
    },
    {
      k: 'chanter', t: '护法星', items: [
        { n: '戰鬥咒語', c: ['19330050'], e: '全隊攻擊力提高', b: 1, i: 0, m: 0, r: 0, v: 0, p: 0 },
        { n: '守護咒語', c: ['19360040'], e: '短時間內不受傷害', b: 0, i: 0, m: 0, r: 0, v: 1, p: 0 },
      ],
    },
    {
      k: 'fighter', t: '拳星', items: [
        { n: '鬥氣爆發', c: ['18210000'], e: '攻擊速度提高', b: 1, i: 0, m: 0, r: 0, v: 0, p: 0 },
      ],
    },
    {
      k: 'common', t: '通用', items: [
        { n: '強韌', c: ['10020000'], e: '異常狀態免疫', b: 0, i: 1, m: 1, r: 0, v: 0, p: 0 },
        { n: '技能免疫', c: ['16004901'], e: '技能免疫', b: 0, i: 1, m: 0, r: 0, v: 0, p: 0 },
        { n: '魔力超載', c: ['16015401'], e: '技能免疫', b: 0, i: 1, m: 0, r: 0, v: 0, p: 0 },
      ],
    },
  ],
};

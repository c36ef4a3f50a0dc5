// code_lists.js - the target window's own built-in code sets, taken from the PvP buff table
// (pvp-buff-data.js, which this page does not load): burst the codes of the burst items, inv
// those of the invincibility items, both without the passive ones; imm is 強韌 alone. A page
// test keeps them in step with the table.

export const BUILT_IN_CODES = {
  burst: [
    '11380000', '11380010', '11380020', '11380030', '11380040', '11380050', '11100007', '11250000',
    '11250010', '11250020', '11250030', '11250040', '11250050', '13150000', '14110000', '15120000',
    '16130000', '19330050', '18210000',
  ],
  imm: ['10020000'],
  inv: [
    '11380000', '11380010', '11380020', '11380030', '11380040', '11380050', '13080000', '13080037',
    '13080040', '15200000', '17090000', '19360040',
  ],
};

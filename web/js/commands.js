// commands.js - the back-end commands the pages call, each with its argument keys in the
// order api.js takes them, and the events the pages subscribe to or send. The page tests
// check this table against the commands the back end registers, so a misspelt name fails
// there.

export const COMMANDS = {
  meter_aether: [],
  meter_buff_candidates: [],
  meter_buff_context: [],
  meter_buff_icons: [],
  meter_buff_snapshot: [],
  meter_copy_report: [],
  meter_current_focus_actor: [],
  meter_cursor_over_area: [],
  meter_dbg_log: ['msg'],
  meter_focus_actor: ['actorId'],
  meter_minute_arm: [],
  meter_minute_cancel: [],
  meter_minute_state: [],
  meter_ping: [],
  meter_reset: ['emitEmpty'],
  meter_skill_names: [],
  meter_snapshot: [],
  meter_status: [],
  meter_subwindow_hide: ['kind'],
  meter_subwindow_show: ['kind'],
  meter_ui_icons: [],
  pv_diag: ['msg'],
  repair_windivert_driver: [],
  set_window_click_through: ['target', 'on'],
};

export const EVENTS = [
  'dps-main-actor-detected',
  'meter-buff',
  'meter-diag',
  'meter-focus-actor',
  'meter-minute-state',
  'meter-pvp-mode',
  'meter-settings-changed',
  'meter-skill-closed',
  'meter-snapshot',
  'meter-subwindow-hidden',
  'meter-subwindow-shown',
  'pvp-snapshot',
];

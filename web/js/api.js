// api.js - one function per back-end command and one subscription per event; the pages call
// the back end only through these.
import { emit, invoke, listen } from './bridge.js';
import { COMMANDS, EVENTS } from './commands.js';

// The command's function: its parameters are the command's argument keys, in table order.
function command(name) {
  const keys = COMMANDS[name];
  if (!keys) throw new Error(`no such command in commands.js: ${name}`);
  return (...values) => invoke(name, Object.fromEntries(keys.map((key, i) => [key, values[i]])));
}

// Subscribes `handler(payload)`; gives the stop function (for a scope's hold()).
function event(name) {
  if (!EVENTS.includes(name)) throw new Error(`no such event in commands.js: ${name}`);
  return (handler) => listen(name, (e) => handler(e.payload));
}

// Sends `payload` as the event to every page; gives the promise of the bridge's answer.
function announcement(name) {
  if (!EVENTS.includes(name)) throw new Error(`no such event in commands.js: ${name}`);
  return (payload) => emit(name, payload);
}

export const addKey = command('add_key');
export const ballContextMenu = command('ball_context_menu');
export const chatConfig = command('chat_config');
export const chatDebug = command('chat_debug');
export const chatHide = command('chat_hide');
export const chatSend = command('chat_send');
export const chatSetEnabled = command('chat_set_enabled');
export const chatSetPresets = command('chat_set_presets');
export const chatSetSendMode = command('chat_set_send_mode');
export const chatSetTiming = command('chat_set_timing');
export const chatShow = command('chat_show');
export const deleteProfile = command('delete_profile');
export const deleteSkillSequence = command('delete_skill_sequence');
export const eventsDataJson = command('events_data_json');
export const eventsRevision = command('events_revision');
export const evtDiag = command('evt_diag');
export const exportProfile = command('export_profile');
export const getHotkeyBindings = command('get_hotkey_bindings');
export const getSnapshot = command('get_snapshot');
export const importProfile = command('import_profile');
export const lghubDownloadAddress = command('lghub_download_address');
export const meterAether = command('meter_aether');
export const meterBuffCandidates = command('meter_buff_candidates');
export const meterBuffContext = command('meter_buff_context');
export const meterBuffIcons = command('meter_buff_icons');
export const meterBuffSnapshot = command('meter_buff_snapshot');
export const meterChatReportText = command('meter_chat_report_text');
export const meterCopyReport = command('meter_copy_report');
export const meterCurrentFocusActor = command('meter_current_focus_actor');
export const meterCursorOverArea = command('meter_cursor_over_area');
export const meterDbgLog = command('meter_dbg_log');
export const meterDiagCheck = command('meter_diag_check');
export const meterFocusActor = command('meter_focus_actor');
export const meterMinuteArm = command('meter_minute_arm');
export const meterMinuteCancel = command('meter_minute_cancel');
export const meterMinuteState = command('meter_minute_state');
export const meterOverlayShow = command('meter_overlay_show');
export const meterOverlayShowPassive = command('meter_overlay_show_passive');
export const meterPing = command('meter_ping');
export const meterPvpStats = command('meter_pvp_stats');
export const meterReset = command('meter_reset');
export const meterSetFilters = command('meter_set_filters');
export const meterSkillNames = command('meter_skill_names');
export const meterSnapshot = command('meter_snapshot');
export const meterStart = command('meter_start');
export const meterStatus = command('meter_status');
export const meterStop = command('meter_stop');
export const meterSubwindowHide = command('meter_subwindow_hide');
export const meterSubwindowShow = command('meter_subwindow_show');
export const meterTargetStatus = command('meter_target_status');
export const meterUiIcons = command('meter_ui_icons');
export const newProfile = command('new_profile');
export const pvDiag = command('pv_diag');
export const removeKey = command('remove_key');
export const renameProfile = command('rename_profile');
export const repairWindivertDriver = command('repair_windivert_driver');
export const resetHotkeys = command('reset_hotkeys');
export const resetOverlayPositions = command('reset_overlay_positions');
export const saveProfile = command('save_profile');
export const serverClockOffsetMs = command('server_clock_offset_ms');
export const setBackend = command('set_backend');
export const setBallLock = command('set_ball_lock');
export const setBallPosition = command('set_ball_position');
export const setBallSize = command('set_ball_size');
export const setDebugMode = command('set_debug_mode');
export const setDirectionMonitor = command('set_direction_monitor');
export const setHotkey = command('set_hotkey');
export const setLang = command('set_lang');
export const setSkillSequence = command('set_skill_sequence');
export const setWindowClickThrough = command('set_window_click_through');
export const switchProfile = command('switch_profile');
export const tickClock = command('tick_clock');
export const toggle = command('toggle');
export const togglePanel = command('toggle_panel');
export const uiDbgLog = command('ui_dbg_log');
export const updateKey = command('update_key');
export const webServiceOrigins = command('web_service_origins');
export const websiteAddress = command('website_address');

export const onAttackDirection = event('attack-direction');
export const onCharacterIdentified = event('character-identified');
export const onChatError = event('chat-error');
export const onChatShown = event('chat-shown');
export const onConfigChanged = event('config-changed');
export const onCurrentKey = event('current-key');
export const onDpsMainActorDetected = event('dps-main-actor-detected');
export const onMeterBuff = event('meter-buff');
export const onMeterDiag = event('meter-diag');
export const onMeterFocusActor = event('meter-focus-actor');
export const onMeterHotkeyLock = event('meter-hotkey-lock');
export const onMeterMinuteState = event('meter-minute-state');
export const onMeterPvpDeath = event('meter-pvp-death');
export const onMeterPvpMode = event('meter-pvp-mode');
export const onMeterSettingsChanged = event('meter-settings-changed');
export const onMeterSkillClosed = event('meter-skill-closed');
export const onMeterSnapshot = event('meter-snapshot');
export const onMeterSubwindowHidden = event('meter-subwindow-hidden');
export const onMeterSubwindowShown = event('meter-subwindow-shown');
export const onMeterTargetPlace = event('meter-target-place');
export const onPhaseChanged = event('phase-changed');
export const onPvpSnapshot = event('pvp-snapshot');
export const onSeqFinished = event('seq-finished');
export const onSkinChanged = event('tq-skin-changed');
export const onUpdateAvailable = event('update-available');

export const announceMeterSettingsChanged = announcement('meter-settings-changed');
export const announceMeterSkillClosed = announcement('meter-skill-closed');
export const announceMeterTargetPlace = announcement('meter-target-place');
export const announceSkinChanged = announcement('tq-skin-changed');

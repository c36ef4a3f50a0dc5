// chat_commands.h - the page commands of quick chat: the window, its debug line, the chat
// settings and the send.
//
//   chat_show          {}                    the window shown with "chat-shown"
//   chat_hide          {}                    hidden; repeating resumes
//   chat_debug         {msg}                 "[CHAT-UI] {msg}" in debug mode, one line
//   chat_config        {}                    {enabled, presets, maxLen, sendMode}
//   chat_set_enabled   {enabled}             the chat bar, its hotkey armed or not at once
//   chat_set_send_mode {mode}                "char" exactly, or "paste"
//   chat_set_presets   {presets}             trimmed, cut, each once, at most 16
//   chat_set_timing    {activateMs, imeWaitMs, stepMs, enterHoldMs}   each held in its range
//   chat_send          {text}                on the blocking pool; a failure shows the window
//                                            again and sends "chat-error" with its text
// The settings commands save and announce "config-changed" as every settings change does,
// or reply the save's error text (the change then stays in memory).
#pragma once

#include <cstdint>
#include <span>

#include "platform/status.h"
#include "web_host/command_table.h"

namespace qnvx::input {

struct ChatTiming {
  std::uint64_t activate_ms = 0;
  std::uint64_t ime_wait_ms = 0;
  std::uint64_t step_ms = 0;
  std::uint64_t enter_hold_ms = 0;
};
// The body of chat_set_timing: each timing held within its range, stored, saved, announced.
Status store_chat_timing(platform::AppShell& shell, const ChatTiming& timing);

std::span<const web_host::CommandSpec> chat_commands();

} // namespace qnvx::input

// engine_context.h - the parts of the application state that the key engine works on.
//
// The application state (APP_STATE) belongs to the composition root, which this subsystem
// does not include. The root defines engine_context() beside it, so the engine reaches the
// one state of the process from any thread, made on first use as APP_STATE always is.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/settings_record.h"
#include "input/engine_state.h"
#include "platform/app_shell.h"

namespace qnvx::input {

// A settings change that checks the settings first: its refusal (a message text), which it
// gives before changing anything, or whether it changed anything.
using CheckedChange = std::function<std::expected<bool, std::string>(base::AppConfig&)>;
// Whether a checked change saved anything, or its refusal or the save's error text.
using CheckedSave = std::expected<bool, std::string>;

struct EngineContext {
  EngineState& engine;
  KeySlot& current_key; // the key being repeated
  std::shared_mutex& config_mutex;
  const base::AppConfig& config; // read under config_mutex, shared
  // Raised by every settings change; the repeat workers reload their key's settings on a move.
  const std::atomic<std::uint64_t>& config_generation;
  // The back end's text of a message key in the current interface language.
  std::string (*message_text)(std::string_view key);
  // The same with its placeholders ("{k}") filled, pair by pair.
  std::string (*message_format)(
      std::string_view key,
      std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);
  // A settings change as every command makes one: under the write lock with the generation
  // raised, then saved and announced with "config-changed"; gives the save's error text.
  Status (*change_and_save_settings)(platform::AppShell& shell,
                                     const std::function<void(base::AppConfig&)>& change);
  // A checked change under the write lock with the generation raised (also when it refuses);
  // the copy is saved only when it changed something, and nothing is announced.
  CheckedSave (*change_and_save_checked)(const CheckedChange& change);
};

EngineContext engine_context();

} // namespace qnvx::input

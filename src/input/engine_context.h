// engine_context.h - the parts of the application state that the key engine works on.
//
// The application state (APP_STATE) belongs to the composition root, which this subsystem
// does not include. The root defines engine_context() beside it, so the engine reaches the
// one state of the process from any thread, made on first use as APP_STATE always is.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/settings_record.h"
#include "input/engine_state.h"
#include "platform/app_shell.h"

namespace qnvx::input {

struct EngineContext {
  EngineState& engine;
  KeySlot& current_key; // the key being repeated
  std::shared_mutex& config_mutex;
  const base::AppConfig& config; // read under config_mutex, shared
  // Raised by every settings change; the repeat workers reload their key's settings on a move.
  const std::atomic<std::uint64_t>& config_generation;
  // The back end's text of a message key in the current interface language.
  std::string (*message_text)(std::string_view key);
  // A settings change as every command makes one: under the write lock with the generation
  // raised, then saved and announced with "config-changed"; gives the save's error text.
  Status (*change_and_save_settings)(platform::AppShell& shell,
                                     const std::function<void(base::AppConfig&)>& change);
};

EngineContext engine_context();

} // namespace qnvx::input

// engine_context.h - the parts of the application state that the key engine works on.
//
// The application state (APP_STATE) belongs to the composition root, which this subsystem
// does not include. The root defines engine_context() beside it, so the engine reaches the
// one state of the process from any thread, made on first use as APP_STATE always is.
#pragma once

#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/settings_record.h"
#include "input/engine_state.h"

namespace qnvx::input {

struct EngineContext {
  EngineState& engine;
  KeySlot& current_key; // the key being repeated
  std::shared_mutex& config_mutex;
  const base::AppConfig& config; // read under config_mutex, shared
  // The back end's text of a message key in the current interface language.
  std::string (*message_text)(std::string_view key);
};

EngineContext engine_context();

} // namespace qnvx::input

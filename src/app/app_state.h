// app_state.h - the process-wide application state.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "input/engine_state.h"

namespace qnvx::app {

struct AppState {
  std::mutex current_key_mutex;
  std::optional<std::string> current_key; // the key the engine is repeating now
  input::EngineState engine;
};

// APP_STATE: created once, on first use, by whichever thread comes first.
AppState& app_state();

} // namespace qnvx::app

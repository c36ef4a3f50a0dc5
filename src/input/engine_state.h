// engine_state.h - the key engine's run state as the rest of the program sees it.
#pragma once

#include <atomic>
#include <cstdint>

namespace qnvx::input {

enum class EnginePhase : std::uint8_t { idle = 0, running = 1, stopping = 2, error = 3 };

struct EngineState {
  // Changed with one atomic exchange, without a lock.
  std::atomic<EnginePhase> phase{EnginePhase::idle};
};

} // namespace qnvx::input

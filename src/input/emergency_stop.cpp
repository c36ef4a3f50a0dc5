#include "input/emergency_stop.h"

#include <memory>

#include "base/crash_log.h"
#include "input/engine_context.h"
#include "input/key_output.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::input {
namespace {

constexpr std::chrono::milliseconds kGraceStep{50};
// The release of held keys waits on the key output, which is what may be stuck.
constexpr std::chrono::milliseconds kReleaseWait{100};
constexpr std::chrono::milliseconds kReleaseStep{10};

// Lets go of the held keys on a thread of its own; waits for it at most kReleaseWait.
void release_keys_briefly(const platform::Clock& clock) {
  auto released = std::make_shared<std::atomic<bool>>(false);
  auto started = platform::start_detached("key-release", [released] {
    release_pressed_keys();
    *released = true;
  });
  if (!started) return;
  for (auto waited = std::chrono::milliseconds(0); !*released && waited < kReleaseWait;
       waited += kReleaseStep)
    clock.sleep_for(kReleaseStep);
}

void emergency_killer() {
  const EngineContext context = engine_context();
  EngineState& engine = context.engine;
  engine.phase = EnginePhase::idle;
  context.current_key.set(std::nullopt);
  engine.seq_holding = false;
  platform::input_hooks().renew_swallowing();

  const platform::Clock& clock = platform::clock();
  const auto deadline = clock.monotonic() + kEmergencyGrace;
  while (clock.monotonic() < deadline) {
    clock.sleep_for(kGraceStep);
    if (engine.phase == EnginePhase::idle) {
      base::append_crash_log(
          "[EMERGENCY] graceful stop succeeded within 800ms, process kept alive\n");
      EMERGENCY_ARMED = false;
      return;
    }
  }
  base::append_crash_log(
      "[EMERGENCY] graceful stop FAILED (still stuck) -> TerminateProcess(42)\n");
  // No key may stay pressed in the game once the process is gone.
  release_keys_briefly(clock);
  platform::process_terminator().terminate(kEmergencyExitCode);
}

} // namespace

void arm_emergency_stop() {
  bool armed = false;
  if (!EMERGENCY_ARMED.compare_exchange_strong(armed, true)) return;
  base::append_crash_log(
      "[EMERGENCY] Ctrl+Alt+F12 pressed -> arming emergency kill (grace 800ms then terminate)\n");
  // A killer that cannot start leaves the stop armed, and a later press does not try again.
  (void)platform::start_detached("emergency-killer", emergency_killer);
}

} // namespace qnvx::input

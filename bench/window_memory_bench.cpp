// What a drag costs the main thread: each move event the user makes raises the window's
// generation and puts its save in place of the one still waiting.

#include <benchmark/benchmark.h>

#include "platform/headless_shell.h"
#include "shell/window_placement.h"

namespace {

using qnvx::platform::WindowEvent;

void BM_OverlayMoveEvent(benchmark::State& state) {
  qnvx::platform::HeadlessShell shell({});
  qnvx::platform::WindowSpec meter;
  meter.label = "meter";
  (void)shell.create_window(meter);
  qnvx::shell::PlacementStore nowhere; // a save that comes due writes nothing
  nowhere.save_overlay_pos = [](std::string_view, double, double) -> qnvx::Status { return {}; };
  qnvx::shell::start_window_memory(shell, nowhere);
  const WindowEvent moved{"meter", WindowEvent::Kind::moved, {100, 100}, {}};
  for (auto _ : state)
    benchmark::DoNotOptimize(qnvx::shell::on_window_event(shell, moved));
  qnvx::shell::stop_window_memory();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OverlayMoveEvent);

} // namespace

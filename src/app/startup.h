// startup.h - the program from the process entry to its running event loop, and every way
// it ends.
//
//   main_entry   "--cleanup-hosts" runs the hosts clean-up and ends with 0; else run().
//   run          stop signals (SIGTERM, SIGINT, SIGHUP: the quit sequence), panic hook,
//                crash self-test, memory watch (all ended when run returns);
//                the web-view runtime check
//                (a message box and 1 without it); the application context on an 8 MiB
//                stack (101 when it fails); the host with its configured windows; the
//                event loop with setup_app and on_run_event.
//   setup_app    the 24 setup steps on the main thread.
//   quit         quit_sequence: engine idle, current key cleared, exit 0 through the shell.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "base/build_version.h"
#include "capture/capture_supervisor.h"
#include "capture/game_events.h"
#include "platform/app_shell.h"
#include "platform/thread.h"
#include "sense/sense_settings.h"
#include "shell/window_placement.h"

namespace qnvx::app {

using base::BUILD_VERSION;

// The web-view runtime's client keys, tried in this order.
inline constexpr std::string_view kWebViewRuntimeKeys[] = {
    "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"
    "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    "HKCU\\SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
};

// What the application is built from: the windows of the configuration.
struct AppContext {
  std::vector<platform::WindowSpec> windows;
};
AppContext build_app_context();

// What the process entry hands over to; tests replace them.
struct EntryPoints {
  std::function<void()> cleanup_hosts;
  std::function<int(const RunOptions&)> run;
};
EntryPoints default_entry_points();

// `args` are all process arguments, the program's own path first. Gives the exit code.
int main_entry(std::span<const std::string_view> args,
               const EntryPoints& entry = default_entry_points());

struct RunHooks {
  std::function<AppContext()> build_context = build_app_context;
};
int run(const RunOptions& options, const RunHooks& hooks = {});

// The decoders' sink as start-up wires it: the meter, reading the setting direction_monitor
// at each directional hit.
std::shared_ptr<capture::GameEventSink> game_event_sink();
// The threads setup starts that reach the shell; run() keeps them, and they are stopped and
// joined before the shell goes.
using SetupThreads = std::vector<platform::StoppableThread>;
// Setup makes the capture session (with game_event_sink()) and starts its supervisor; run()
// keeps it and lets it go, with every capture thread, once the event loop has ended, before
// the event channel, the shell and the sinks go.
Status setup_app(platform::AppShell& shell, SetupThreads& threads,
                 std::optional<capture::CaptureSession>& capture);
void on_run_event(platform::AppShell& shell, const platform::RunEvent& event);
// Engine idle, current key cleared, exit 0 requested; ends the process at once when the shell
// cannot take the request.
void quit_sequence(platform::AppShell& shell);

// The main window's logical size from the work area (logical) and the remembered size.
struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};
LogicalSize main_window_size(std::optional<LogicalSize> work_area,
                             std::optional<LogicalSize> remembered);

// Where the window memory keeps placements: overlay-pos.json, window-state.json and the
// settings' ball_position (changed without raising the configuration generation, and
// written by the event channel's worker).
shell::PlacementStore placement_store();
// A change of the sense settings as the sense subsystem asks for it: under the settings
// lock without raising the configuration generation, then saved.
std::expected<base::SenseCfg, std::string>
change_sense_settings(const std::function<void(base::SenseCfg&)>& change);

// The sense windows that QNVX_SENSE_OPEN asks for: "buff", "cd" or "both" (trimmed).
std::vector<std::string> sense_open_labels(std::optional<std::string_view> value);

} // namespace qnvx::app

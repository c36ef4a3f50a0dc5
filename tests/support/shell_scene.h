// shell_scene.h - page commands run through the dispatcher against a headless shell whose loop
// runs on a thread of its own, as the event channel's worker meets it, on fresh settings
// below a fake data folder and one 1920 x 1080 monitor.
#pragma once

#include <filesystem>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/i18n.h"
#include "app/settings_files.h"
#include "app/ui_job_performer.h"
#include "emitted_events.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
#include "log_tail.h"
#include "own_event_channel.h"
#include "platform/headless_shell.h"
#include "run_command.h"

namespace qnvx::testing {

struct ShellScene {
  FakePlatform fake;
  FreshAppState fresh;
  platform::HeadlessShell shell;
  OwnEventChannel channel;
  LogTail log = LogTail::beside_executable(fake);

  // Every window reports `scale`.
  explicit ShellScene(double scale = 1.0) : shell({}, scale) {
    fake.single_monitor(1920, 1080, 1040);
    std::filesystem::create_directories(fake.paths.exe.parent_path());
    (void)app::app_state(); // made now, so that the debug mode a test sets stays
    (void)log.read();       // what making it wrote
    app::UI_LANGUAGE = 0;
    loop_ = std::thread([this] { (void)shell.run({}, {}); });
    app::start_ui_jobs(shell);
  }
  // The worker lets go of the shell before its loop ends.
  ~ShellScene() {
    base::stop_ui_job_worker();
    shell.request_exit(0);
    loop_.join();
    app::UI_LANGUAGE = 0;
  }
  ShellScene(const ShellScene&) = delete;
  ShellScene& operator=(const ShellScene&) = delete;

  web_host::Reply run(std::string_view command, web_host::Json args = web_host::Json::object()) {
    return run_command(command, args, shell);
  }
  // The reply as JSON text, or "error: " and its text.
  std::string reply(std::string_view command, web_host::Json args = web_host::Json::object()) {
    auto r = run(command, std::move(args));
    return r ? web_host::value_text(*r) : "error: " + r.error();
  }

  // A window of this physical size at a physical position.
  void open(std::string label, double x, double y, double w, double h, bool visible = true) {
    platform::WindowSpec spec;
    spec.label = std::move(label);
    spec.visible = visible;
    ASSERT_TRUE(shell.create_window(spec));
    ASSERT_TRUE(shell.resize(spec.label, {w, h, platform::Unit::physical}));
    ASSERT_TRUE(shell.move(spec.label, {x, y, platform::Unit::physical}));
  }

  // The events since the last look, as "event payload", once the worker has done every job
  // posted before.
  std::vector<std::string> events() {
    std::vector<std::string> all = emitted_events(shell);
    std::vector<std::string> fresh_ones(all.begin() + static_cast<std::ptrdiff_t>(seen_),
                                        all.end());
    seen_ = all.size();
    return fresh_ones;
  }

  // While blocked, config.json is a folder, which no save can replace.
  void block_settings_saves() {
    std::filesystem::remove(app::config_file_path());
    std::filesystem::create_directories(app::config_file_path());
  }
  void unblock_settings_saves() { std::filesystem::remove(app::config_file_path()); }

  // The settings as the application state holds them now.
  base::AppConfig settings() {
    app::AppState& state = app::app_state();
    std::shared_lock lock(state.config_mutex);
    return state.config;
  }

private:
  std::thread loop_;
  std::size_t seen_ = 0;
};

} // namespace qnvx::testing

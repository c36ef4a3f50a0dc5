// key_tool_scene.h - the key tool's page commands run through the dispatcher on fresh
// settings below a fake data folder, with every event the shell emits recorded at once.
#pragma once

#include <filesystem>
#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/i18n.h"
#include "app/settings_files.h"
#include "fake_platform.h"
#include "fresh_app_state.h"
#include "platform/headless_shell.h"
#include "run_command.h"

namespace qnvx::testing {

// A sequence of one step, on this trigger.
inline base::SkillSequenceConfig one_step_sequence(std::string trigger, bool enabled = true) {
  base::SkillSequenceConfig sequence;
  sequence.enabled = enabled;
  sequence.triggerKey = std::move(trigger);
  sequence.steps = {{"1", 100}};
  return sequence;
}

struct KeyToolScene {
  struct Event {
    std::string name;
    std::string payload;
  };

  FakePlatform fake;
  FreshAppState fresh;
  std::vector<Event> events;
  platform::HeadlessShell shell{
      {{}, [this](std::string_view name, std::string_view payload) -> Status {
         events.push_back({std::string(name), std::string(payload)});
         return {};
       }}};

  KeyToolScene() {
    std::filesystem::create_directories(fake.paths.exe.parent_path());
    app::UI_LANGUAGE = 0;
    (void)app::app_state();
  }
  ~KeyToolScene() { app::UI_LANGUAGE = 0; }
  KeyToolScene(const KeyToolScene&) = delete;
  KeyToolScene& operator=(const KeyToolScene&) = delete;

  // The reply as JSON text, or "error: " and its text.
  std::string reply(std::string_view command, web_host::Json args = web_host::Json::object()) {
    auto r = run_command(command, args, shell);
    return r ? web_host::value_text(*r) : "error: " + r.error();
  }
  // "error: " and the message of `key` in the current language, filled as i18n_format fills it.
  static std::string
  refusal(std::string_view key,
          std::initializer_list<std::pair<std::string_view, std::string_view>> pairs = {}) {
    return "error: " + app::i18n_format(key, pairs);
  }

  // The active profile changed in memory, as a hand-edited file would hold it.
  void change_profile(const std::function<void(base::Profile&)>& change) {
    app::change_settings([&](base::AppConfig& c) { change(base::active_profile(c)); });
  }
  void change_settings(const std::function<void(base::AppConfig&)>& change) {
    app::change_settings(change);
  }
  base::AppConfig settings() {
    app::AppState& state = app::app_state();
    std::shared_lock lock(state.config_mutex);
    return state.config;
  }
  // A copy of the active profile as the settings in memory hold it.
  base::Profile profile() { return base::active_profile(settings()); }

  // config.json as written; null when there is none.
  nlohmann::ordered_json stored() {
    if (!std::filesystem::exists(app::config_file_path())) return nullptr;
    return nlohmann::ordered_json::parse(read_file(app::config_file_path()));
  }
  // Forgets config.json, so that a test sees whether the next command writes it.
  void forget_file() { std::filesystem::remove(app::config_file_path()); }
  // A folder in config.json's place makes every save fail.
  void block_saves() {
    forget_file();
    std::filesystem::create_directories(app::config_file_path());
  }
  void unblock_saves() { std::filesystem::remove(app::config_file_path()); }
  // The names of the events since the last look.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const Event& event : events)
      names.push_back(event.name);
    events.clear();
    return names;
  }
};

} // namespace qnvx::testing

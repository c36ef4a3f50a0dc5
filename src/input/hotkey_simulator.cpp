#include "input/hotkey_simulator.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/debug_log.h"
#include "base/json_tree.h"
#include "base/ui_jobs.h"
#include "capture/character_names.h"
#include "input/chat_sender.h"
#include "input/chat_window.h"
#include "input/hotkeys.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::input {
namespace {

// A command is one letter; a larger file is no command file.
constexpr std::size_t kMaxCommandBytes = 4096;

void chat_hotkey() {
  (void)base::use_app_handle(toggle_chat_window);
}

void start_chat_selftest() {
  if (!base::app_handle()) return;
  // The send holds the shell as a job does, so that the shell cannot go meanwhile.
  auto started = platform::start_detached("", [] { (void)base::use_app_handle(chat_selftest); });
  if (!started) throw std::runtime_error("failed to spawn thread");
}

struct SimCommand {
  std::string_view command;
  std::string_view line;
  void (*run)();
};
constexpr SimCommand kSimCommands[] = {
    {"C", "[HOTKEY] chat 命中 key=C (sim)", chat_hotkey},
    {"H", "[HOTKEY] meter-overlay 命中 key=H (sim)", toggle_meter_window_hotkey},
    {"L", "[HOTKEY] meter-lock 命中 key=L (sim)", meter_lock_hotkey},
    {"R", "[HOTKEY] meter-reset 命中 key=R (sim)", reset_meter_hotkey},
    {"S", "[HOTKEY] chat send (sim)", start_chat_selftest},
};

// The command the file holds, which it gives up; none when it holds none.
std::optional<std::string> take_command(const std::filesystem::path& file) {
  auto text = platform::read_file(file, kMaxCommandBytes);
  if (!text || !base::json_form::valid_utf8(*text)) return std::nullopt;
  std::string command(capture::trim_white_space(*text));
  if (command.empty()) return std::nullopt;
  std::ranges::transform(command, command.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  std::error_code ignored;
  std::filesystem::resize_file(file, 0, ignored);
  return command;
}

} // namespace

bool hotkey_simulator_switch(const platform::Env& env) {
  return env.get("QNVX_HOTKEY_SIM") == "1" && env.get("QNVX_DEBUG") == "1";
}

void run_hotkey_simulator(platform::Stop stop) {
  const platform::Clock& clock = platform::clock();
  while (clock.sleep_unless_stopped(kHotkeySimPoll, stop)) {
    const std::filesystem::path folder = platform::paths().executable_dir();
    if (folder.empty()) continue;
    if (auto command = take_command(folder / kHotkeySimFile)) run_hotkey_sim_command(*command);
  }
}

void run_hotkey_sim_command(std::string_view command) {
  const auto known = std::ranges::find(kSimCommands, command, &SimCommand::command);
  if (known == std::end(kSimCommands)) {
    if (base::DEBUG_MODE) base::debug_log("[HOTKEY] sim unknown key: {}", command);
    return;
  }
  if (base::DEBUG_MODE) base::debug_log_str(known->line);
  known->run();
}

} // namespace qnvx::input

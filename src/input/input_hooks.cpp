#include "input/input_hooks.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "base/crash_log.h"
#include "base/debug_log.h"
#include "base/ui_jobs.h"
#include "input/emergency_stop.h"
#include "input/engine_state.h"
#include "input/hotkeys.h"
#include "input/key_events.h"
#include "platform/key_output.h"
#include "platform/services.h"
#include "platform/thread.h"

namespace qnvx::input {
namespace {

using platform::HookAnswer;
using platform::KeyMessage;
using platform::MouseMessage;

constexpr std::uint32_t kF12 = 0x7B;
constexpr std::uint8_t kAltState = 0x12;
constexpr std::uint8_t kCtrlState = 0x11;
// Milliseconds from 1601 to 1970, and 100 ns units to the millisecond.
constexpr std::uint64_t kFileTimeEpochMs = 11'644'473'600'000;
constexpr std::uint64_t kFileTimeUnitsPerMs = 10'000;

std::uint64_t file_time_now() {
  return (platform::clock().wall_ms() + kFileTimeEpochMs) * kFileTimeUnitsPerMs;
}

HookAnswer keyboard_hook(const platform::KeyHookRecord& record) {
  // Every injected key, the program's own and other programs', is invisible to the engine.
  if (record.injected) return HookAnswer::pass;
  const auto index = hook_key_index(record.virtual_key);
  if (!index) return HookAnswer::pass;
  const std::string name = key_name_of(*index);
  const auto bit = held_bit_of(name);
  const bool held = bit && is_held(PHYS_HELD, *bit);
  const bool swallow = should_swallow_key(name);
  const bool down =
      record.message == KeyMessage::key_down || record.message == KeyMessage::sys_key_down;
  const bool up = record.message == KeyMessage::key_up || record.message == KeyMessage::sys_key_up;
  if (down) {
    const platform::KeyState& keys = platform::key_state();
    if (record.virtual_key == kF12 && keys.is_down(kAltState) && keys.is_down(kCtrlState))
      arm_emergency_stop();
    post_hook_event(KeyHookEvent{*index, false, file_time_now()});
  } else if (up) {
    post_hook_event(KeyHookEvent{*index, true, file_time_now()});
  }
  if (swallow && !held) return HookAnswer::swallow;
  if (held && up && bit) {
    // The real release ends the mark: the next press is the engine's again.
    unmark_held(PHYS_HELD, *bit);
    platform::input_hooks().renew_swallowing();
  }
  return HookAnswer::pass;
}

// The button a mouse message names, and whether it is a press; none for the messages that pass
// unseen (double clicks, the wheel, moves).
struct ButtonEvent {
  std::string_view button;
  bool pressed = false;
};

std::optional<ButtonEvent> button_event(const platform::MouseHookRecord& record) {
  struct Message {
    MouseMessage message;
    std::string_view button; // empty: named by the mouse data alone
    bool pressed;
  };
  constexpr Message kMessages[] = {
      {MouseMessage::left_down, "LButton", true},
      {MouseMessage::left_up, "LButton", false},
      {MouseMessage::right_down, "RButton", true},
      {MouseMessage::right_up, "RButton", false},
      {MouseMessage::middle_down, "MButton", true},
      {MouseMessage::middle_up, "MButton", false},
      {MouseMessage::x_down, {}, true},
      {MouseMessage::x_up, {}, false},
  };
  const auto* message = std::ranges::find(kMessages, record.message, &Message::message);
  if (message == std::end(kMessages)) return std::nullopt;
  // The side button's number in the high word of the mouse data names it first.
  const std::uint32_t side = record.mouse_data >> 16;
  if (side == 1) return ButtonEvent{"XButton1", message->pressed};
  if (side == 2) return ButtonEvent{"XButton2", message->pressed};
  if (message->button.empty()) return std::nullopt;
  return ButtonEvent{message->button, message->pressed};
}

HookAnswer mouse_hook(const platform::MouseHookRecord& record) {
  if (record.injected && record.extra_info == platform::kInjectedMarker) return HookAnswer::pass;
  const auto event = button_event(record);
  if (!event) return HookAnswer::pass;
  const std::uint8_t phys_bit = mouse_phys_bit(event->button);
  if (event->pressed && !record.injected) MOUSE_PHYS_BUTTONS |= phys_bit;
  post_hook_event(MouseHookEvent{std::string(event->button), event->pressed});
  const auto bit = mouse_button_code(event->button);
  const bool held = bit && is_held(PHYS_HELD, *bit);
  const bool swallow = should_swallow_key(event->button);
  if (event->pressed) return swallow && !held ? HookAnswer::swallow : HookAnswer::pass;
  const bool swallowed = mouse_release_decision(
      {record.injected, held, bit, swallow, (MOUSE_PHYS_BUTTONS & phys_bit) != 0, event->button});
  if (held) platform::input_hooks().renew_swallowing();
  return swallowed ? HookAnswer::swallow : HookAnswer::pass;
}

template <class Hook, class Record>
HookAnswer guarded(Hook hook, const Record& record, std::string_view panic_line) {
  try {
    return hook(record);
  } catch (...) {
    base::append_crash_log(panic_line);
    return HookAnswer::pass;
  }
}

// The hook channel, and the dispatch thread while one runs; guarded by DISPATCH_MUTEX. Both
// are left to the end of the process, as the event channel's: a hook may still hold the
// channel just after the thread stopped.
std::mutex DISPATCH_MUTEX;
HookChannel* CHANNEL = nullptr;
platform::StoppableThread& dispatch_thread() {
  static auto* thread = new platform::StoppableThread();
  return *thread;
}

void dispatch(const HookEvent& event, platform::AppShell& shell) {
  if (const auto* key = std::get_if<KeyHookEvent>(&event)) {
    dispatch_key_hotkeys(*key, shell);
  } else {
    const auto& mouse = std::get<MouseHookEvent>(event);
    dispatch_mouse_hotkeys(mouse.button, mouse.pressed, shell);
  }
}

void hotkey_dispatch_thread(HookChannel& channel) {
  while (std::optional<HookEvent> event = channel.pop()) {
    platform::AppShell* shell = base::app_handle();
    if (!shell) continue;
    // One event's failure leaves the hotkeys of the next ones working.
    try {
      dispatch(*event, *shell);
    } catch (const std::exception& e) {
      platform::report_escape("hotkey-dispatch", e.what());
    } catch (...) {
      platform::report_escape("hotkey-dispatch", "unknown exception");
    }
  }
}

struct HookThreads {
  std::mutex mutex;
  platform::StoppableThread keyboard;
  platform::StoppableThread mouse;
};
HookThreads& hook_threads() {
  static auto* threads = new HookThreads(); // left to the end of the process, as the channel
  return *threads;
}

void report_hook_failure(std::string_view line, const std::string& reason) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  base::debug_log("{} ({})", line, reason);
  base::append_crash_log(fmt::format("{} ({})\n", line, reason));
}

void keyboard_hook_thread(platform::Stop stop) {
  auto ran = platform::input_hooks().run_keyboard_hook(keyboard_hook_proc, swallowed_keys,
                                                       std::move(stop));
  if (!ran) report_hook_failure("[DPSQuenvar] 低级键盘钩子安装失败", ran.error());
}

void mouse_hook_thread(platform::Stop stop) {
  auto ran =
      platform::input_hooks().run_mouse_hook(mouse_hook_proc, swallowed_buttons, std::move(stop));
  if (!ran) report_hook_failure("[DPSQuenvar] 低级鼠标钩子安装失败（侧键不可用）", ran.error());
}

} // namespace

void post_hook_event(HookEvent event) {
  if (HookChannel* channel = HOOK_EVENTS.load(std::memory_order_acquire))
    channel->push(std::move(event));
}

HookAnswer keyboard_hook_proc(const platform::KeyHookRecord& record) {
  return guarded(keyboard_hook, record, "[HOOK] hook_proc panicked -> event passed through\n");
}

HookAnswer mouse_hook_proc(const platform::MouseHookRecord& record) {
  return guarded(mouse_hook, record, "[HOOK] mouse_proc panicked -> event passed through\n");
}

void start_hook_dispatch() {
  std::lock_guard lock(DISPATCH_MUTEX);
  if (dispatch_thread().joinable()) return;
  if (!CHANNEL) CHANNEL = new HookChannel();
  CHANNEL->reopen();
  dispatch_thread() = platform::spawn_thread("", [channel = CHANNEL](platform::Stop stop) {
    platform::StopCallback close_on_stop(stop, [channel] { channel->close(); });
    hotkey_dispatch_thread(*channel);
  });
  HOOK_EVENTS.store(CHANNEL, std::memory_order_release);
}

void stop_hook_dispatch() {
  std::lock_guard lock(DISPATCH_MUTEX);
  HOOK_EVENTS.store(nullptr, std::memory_order_release);
  dispatch_thread() = {}; // asks the thread to stop and joins it
}

void start_input_hooks() {
  HookThreads& threads = hook_threads();
  std::lock_guard lock(threads.mutex);
  if (threads.keyboard.joinable()) return;
  threads.keyboard = platform::spawn_thread("", keyboard_hook_thread);
  threads.mouse = platform::spawn_thread("", mouse_hook_thread);
}

void stop_input_hooks() {
  HookThreads& threads = hook_threads();
  std::lock_guard lock(threads.mutex);
  threads.keyboard = {};
  threads.mouse = {};
}

} // namespace qnvx::input

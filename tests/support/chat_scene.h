// chat_scene.h - quick chat over the key engine's scene, for one test: the window "chat" in
// the scene's shell, a game window of another process with the keyboard and its caret
// showing, a G HUB virtual keyboard that takes every report, and the quick-chat state as at
// the start of the process before and after the test.
//
// send() runs the sender on a thread of its own and moves the manual clock until it ends, so
// that a whole send runs in no real time and its sleeps can be read back.
#pragma once

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "engine_scene.h"
#include "input/chat_flags.h"
#include "input/chat_sender.h"
#include "input/chat_window.h"
#include "input/lghub_output.h"

namespace qnvx::testing {

// The quick-chat flags and the remembered game window as at the start of the process, when
// this is made and again when it goes.
struct FreshQuickChat {
  FreshQuickChat() { forget(); }
  ~FreshQuickChat() { forget(); }
  FreshQuickChat(const FreshQuickChat&) = delete;
  FreshQuickChat& operator=(const FreshQuickChat&) = delete;
  static void forget() {
    input::CHAT_WINDOW_OPEN = false;
    input::CHAT_SENDING = false;
    input::CHAT_WAIT_MISSED = false;
    input::GAME_WINDOW.set({});
  }
};

struct ChatScene {
  static constexpr platform::NativeWindow kGame = 0x5A10;
  static constexpr std::uint32_t kGameProcess = 5150;
  static constexpr platform::NativeWindow kOtherWindow = 0x7700;

  FreshQuickChat fresh;
  EngineScene scene;
  platform::FakeForegroundWindows& windows = scene.fake.foreground_windows;
  platform::FakeVirtualKeyboard& device = scene.fake.virtual_keyboard;
  platform::FakeClipboard& clipboard = scene.fake.clipboard;

  explicit ChatScene(bool with_device = true) {
    platform::WindowSpec chat;
    chat.label = input::kChatWindowLabel;
    chat.visible = false;
    EXPECT_TRUE(scene.shell.create_window(chat));
    windows.put(kGame, {.process = kGameProcess, .caret = true});
    windows.put(kOtherWindow, {.process = 6000});
    windows.set_foreground(kGame);
    if (with_device) {
      const std::string path =
          std::string("\\??\\HID#VID_046D&PID_C232#1&") + std::string(input::kLghubInterfaceClass);
      device.set_entries({"##?#" + path.substr(4)});
      device.add_device(path);
    }
  }
  ChatScene(const ChatScene&) = delete;
  ChatScene& operator=(const ChatScene&) = delete;

  // The chat hotkey pressed over the game window: it is remembered and the chat window opens.
  void open_over_game() {
    windows.set_foreground(kGame);
    input::toggle_chat_window(scene.shell);
  }
  void change_settings(const std::function<void(base::AppConfig&)>& change) {
    app::change_settings(change);
  }

  struct Sent {
    Status result;
    std::uint64_t ms = 0; // the manual clock's time the send took
  };
  // One send from start to end, the clock moved from wake-up to wake-up meanwhile.
  Sent send(std::string text) {
    const std::uint64_t start = scene.fake.clock.monotonic_ms();
    auto done = std::async(std::launch::async, [this, text = std::move(text)] {
      return input::send_chat_text(scene.shell, text);
    });
    EXPECT_TRUE(scene.run_until(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return {done.get(), scene.fake.clock.monotonic_ms() - start};
  }

  // Every sleep of the clock so far, in milliseconds.
  std::vector<std::uint64_t> sleeps() const {
    std::vector<std::uint64_t> ms;
    for (const auto sleep : scene.fake.clock.sleeps())
      ms.push_back(static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(sleep).count()));
    return ms;
  }

  // Each report the device took, as "modifiers:usages" in hex ("00:28", "01:", "01:19").
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    for (const auto& report : device.reports()) {
      std::string text = fmt::format("{:02x}:", report.bytes[0]);
      for (std::size_t at = 2; at < report.bytes.size(); ++at)
        if (report.bytes[at] != 0) text += fmt::format("{:02x}", report.bytes[at]);
      out.push_back(std::move(text));
    }
    return out;
  }
};

} // namespace qnvx::testing

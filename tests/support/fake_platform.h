// fake_platform.h - every platform facility faked below one temporary folder, installed for
// the life of the object.
#pragma once

#include <fstream>
#include <string_view>

#include "base/debug_log.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_driver_service.h"
#include "platform/fake/fake_env.h"
#include "platform/fake/fake_file_dialogs.h"
#include "platform/fake/fake_foreground_windows.h"
#include "platform/fake/fake_input_hooks.h"
#include "platform/fake/fake_key_output.h"
#include "platform/fake/fake_key_state.h"
#include "platform/fake/fake_link_opener.h"
#include "platform/fake/fake_locale.h"
#include "platform/fake/fake_message_box.h"
#include "platform/fake/fake_packet_source.h"
#include "platform/fake/fake_paths.h"
#include "platform/fake/fake_process_terminator.h"
#include "platform/fake/fake_screens.h"
#include "platform/fake/fake_virtual_keyboard.h"
#include "platform/fake/fake_web_runtime.h"
#include "platform/fake/manual_clock.h"
#include "platform/services.h"
#include "temp_dir.h"

namespace qnvx::testing {

struct FakePlatform {
  TempDir dir;
  platform::ManualClock clock;
  platform::FakeEnv env;
  platform::FakePaths paths{dir.path()};
  platform::FakeScreens screens;
  platform::FakeMessageBox message_box;
  platform::FakeLocale locale;
  platform::FakeWebRuntime web_runtime{{std::string(
      "HKCU\\SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}")}};
  platform::FakeFileDialogs file_dialogs;
  platform::FakePacketSource packet_source;
  platform::FakeDriverService driver_service;
  platform::FakeClipboard clipboard;
  platform::FakeKeyState key_state;
  platform::FakeKeyOutput key_output;
  platform::FakeVirtualKeyboard virtual_keyboard;
  platform::FakeInputHooks input_hooks;
  platform::FakeProcessTerminator process_terminator;
  platform::FakeForegroundWindows foreground_windows;
  platform::FakeLinkOpener link_opener;
  platform::Services previous;

  FakePlatform()
      : previous(
            platform::install({&clock, &env, &paths, &screens, &message_box, &locale, &web_runtime,
                               &file_dialogs, &packet_source, &driver_service, &clipboard,
                               &key_state, &key_output, &virtual_keyboard, &input_hooks,
                               &process_terminator, &foreground_windows, &link_opener})) {}
  ~FakePlatform() {
    platform::install(previous);
    base::debug_log_writer().close_files(); // the log may hold files below the folder
  }
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // One monitor of this size at the origin, with a task bar below.
  void single_monitor(int width, int height, int work_height, double scale = 1.0) {
    platform::Monitor m;
    m.area = {0, 0, width, height};
    m.work_area = {0, 0, width, work_height};
    m.scale = scale;
    m.primary = true;
    screens.set({m});
  }
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// How often `part` stands in `text`, overlapping occurrences included.
inline std::size_t count_occurrences(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

} // namespace qnvx::testing

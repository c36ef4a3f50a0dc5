#include "platform/services.h"

#include <atomic>

namespace qnvx::platform {
namespace {

struct Installed {
  std::atomic<Clock*> clock;
  std::atomic<Env*> env;
  std::atomic<Paths*> paths;
  std::atomic<Screens*> screens;
  std::atomic<MessageBox*> message_box;
  std::atomic<Locale*> locale;
  std::atomic<WebRuntime*> web_runtime;
  std::atomic<FileDialogs*> file_dialogs;
  std::atomic<PacketSource*> packet_source;
  std::atomic<DriverService*> driver_service;
  std::atomic<Clipboard*> clipboard;
  std::atomic<KeyState*> key_state;
  std::atomic<KeyOutput*> key_output;
  std::atomic<VirtualKeyboard*> virtual_keyboard;
  std::atomic<InputHooks*> input_hooks;
  std::atomic<ProcessTerminator*> process_terminator;
  std::atomic<ForegroundWindows*> foreground_windows;
  std::atomic<LinkOpener*> link_opener;
};

Installed& installed() {
  static Installed set = [] {
    Services s = system_services();
    return Installed{{s.clock},
                     {s.env},
                     {s.paths},
                     {s.screens},
                     {s.message_box},
                     {s.locale},
                     {s.web_runtime},
                     {s.file_dialogs},
                     {s.packet_source},
                     {s.driver_service},
                     {s.clipboard},
                     {s.key_state},
                     {s.key_output},
                     {s.virtual_keyboard},
                     {s.input_hooks},
                     {s.process_terminator},
                     {s.foreground_windows},
                     {s.link_opener}};
  }();
  return set;
}

template <typename T> void replace(std::atomic<T*>& slot, T* value, T*& previous) {
  previous = value ? slot.exchange(value) : slot.load();
}

} // namespace

Clock& clock() {
  return *installed().clock.load(std::memory_order_acquire);
}
Env& env() {
  return *installed().env.load(std::memory_order_acquire);
}
Paths& paths() {
  return *installed().paths.load(std::memory_order_acquire);
}
Screens& screens() {
  return *installed().screens.load(std::memory_order_acquire);
}
MessageBox& message_box() {
  return *installed().message_box.load(std::memory_order_acquire);
}

Locale& locale() {
  return *installed().locale.load(std::memory_order_acquire);
}
WebRuntime& web_runtime() {
  return *installed().web_runtime.load(std::memory_order_acquire);
}
FileDialogs& file_dialogs() {
  return *installed().file_dialogs.load(std::memory_order_acquire);
}
PacketSource& packet_source() {
  return *installed().packet_source.load(std::memory_order_acquire);
}
DriverService& driver_service() {
  return *installed().driver_service.load(std::memory_order_acquire);
}
Clipboard& clipboard() {
  return *installed().clipboard.load(std::memory_order_acquire);
}
KeyState& key_state() {
  return *installed().key_state.load(std::memory_order_acquire);
}
KeyOutput& key_output() {
  return *installed().key_output.load(std::memory_order_acquire);
}
VirtualKeyboard& virtual_keyboard() {
  return *installed().virtual_keyboard.load(std::memory_order_acquire);
}
InputHooks& input_hooks() {
  return *installed().input_hooks.load(std::memory_order_acquire);
}
ProcessTerminator& process_terminator() {
  return *installed().process_terminator.load(std::memory_order_acquire);
}
ForegroundWindows& foreground_windows() {
  return *installed().foreground_windows.load(std::memory_order_acquire);
}

LinkOpener& link_opener() {
  return *installed().link_opener.load(std::memory_order_acquire);
}

Services install(const Services& s) {
  Installed& set = installed();
  Services previous;
  replace(set.clock, s.clock, previous.clock);
  replace(set.env, s.env, previous.env);
  replace(set.paths, s.paths, previous.paths);
  replace(set.screens, s.screens, previous.screens);
  replace(set.message_box, s.message_box, previous.message_box);
  replace(set.locale, s.locale, previous.locale);
  replace(set.web_runtime, s.web_runtime, previous.web_runtime);
  replace(set.file_dialogs, s.file_dialogs, previous.file_dialogs);
  replace(set.packet_source, s.packet_source, previous.packet_source);
  replace(set.driver_service, s.driver_service, previous.driver_service);
  replace(set.clipboard, s.clipboard, previous.clipboard);
  replace(set.key_state, s.key_state, previous.key_state);
  replace(set.key_output, s.key_output, previous.key_output);
  replace(set.virtual_keyboard, s.virtual_keyboard, previous.virtual_keyboard);
  replace(set.input_hooks, s.input_hooks, previous.input_hooks);
  replace(set.process_terminator, s.process_terminator, previous.process_terminator);
  replace(set.foreground_windows, s.foreground_windows, previous.foreground_windows);
  replace(set.link_opener, s.link_opener, previous.link_opener);
  return previous;
}

} // namespace qnvx::platform

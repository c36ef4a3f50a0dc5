// fake_input_hooks.h - hooks that a test feeds with records, every answer recorded.
//
// A running hook holds its procedure until its stop; feed() hands a record to it on the
// test's thread, as the system would on the hook's, and gives the answer. A test can make
// every installation fail. swallowed_keys() and swallowed_buttons() ask the hooks' own
// functions, as a hook that cannot withhold one event does after a renewal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/input_hooks.h"
#include "platform/stop.h"

namespace qnvx::platform {

class FakeInputHooks final : public InputHooks {
public:
  using Record = std::variant<KeyHookRecord, MouseHookRecord>;
  struct Fed {
    Record record;
    HookAnswer answer;
  };

  Status run_keyboard_hook(KeyboardProcedure procedure, SwallowedKeys swallowed,
                           Stop stop) override {
    return run(keyboard_, {procedure, swallowed}, stop);
  }
  Status run_mouse_hook(MouseProcedure procedure, SwallowedButtons swallowed, Stop stop) override {
    return run(mouse_, {procedure, swallowed}, stop);
  }
  void renew_swallowing() override {
    std::lock_guard lock(mutex_);
    ++renewals_;
  }

  // Every later installation fails with `reason` (none: they succeed again).
  void fail_installs_with(std::optional<std::string> reason) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reason);
  }
  // Waits, in real time up to `limit`, until both hooks run.
  bool wait_until_hooked(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return keyboard_ && mouse_; });
  }
  // Waits, in real time up to `limit`, until neither hook runs.
  bool wait_until_unhooked(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return !keyboard_ && !mouse_; });
  }

  // The answer of the running hook's procedure; pass when no such hook runs.
  HookAnswer feed(const KeyHookRecord& record) {
    const auto hook = running(keyboard_);
    return note(record, hook ? hook->procedure(record) : HookAnswer::pass);
  }
  HookAnswer feed(const MouseHookRecord& record) {
    const auto hook = running(mouse_);
    return note(record, hook ? hook->procedure(record) : HookAnswer::pass);
  }
  std::vector<Fed> fed() const {
    std::lock_guard lock(mutex_);
    return fed_;
  }
  std::size_t renewals() const {
    std::lock_guard lock(mutex_);
    return renewals_;
  }
  // What the running hooks would withhold now; nothing without them.
  std::vector<std::uint32_t> swallowed_keys() const {
    const auto hook = running(keyboard_);
    return hook ? hook->swallowed() : std::vector<std::uint32_t>{};
  }
  std::vector<MouseButton> swallowed_buttons() const {
    const auto hook = running(mouse_);
    return hook ? hook->swallowed() : std::vector<MouseButton>{};
  }

private:
  template <class Procedure, class Swallowed> struct Hook {
    Procedure procedure;
    Swallowed swallowed;
  };
  using KeyboardHook = Hook<KeyboardProcedure, SwallowedKeys>;
  using MouseHook = Hook<MouseProcedure, SwallowedButtons>;

  template <class H> Status run(std::optional<H>& slot, H hook, Stop stop) {
    std::unique_lock lock(mutex_);
    if (failure_) return fail(*failure_);
    slot = hook;
    changed_.notify_all();
    lock.unlock();
    stop.wait_until_stopped();
    lock.lock();
    slot.reset();
    changed_.notify_all();
    return {};
  }
  template <class H> std::optional<H> running(const std::optional<H>& slot) const {
    std::lock_guard lock(mutex_);
    return slot;
  }
  HookAnswer note(Record record, HookAnswer answer) {
    std::lock_guard lock(mutex_);
    fed_.push_back({std::move(record), answer});
    return answer;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> failure_;
  std::optional<KeyboardHook> keyboard_;
  std::optional<MouseHook> mouse_;
  std::vector<Fed> fed_;
  std::size_t renewals_ = 0;
};

} // namespace qnvx::platform

// fake_virtual_keyboard.h - virtual keyboard devices that a test puts in place, with every
// open, report and close recorded.
//
// A path opens when a device of that exact path is in place; each open gives a new handle.
// A report reaches the device of its handle and answers the device's report status, unless
// failures were scripted for the next reports; a report on a handle that is not open answers
// kInvalidDevice. A test can hold the next report inside the device until it lets it go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/virtual_keyboard.h"

namespace qnvx::platform {

class FakeVirtualKeyboard final : public VirtualKeyboard {
public:
  struct Report {
    DeviceHandle handle;
    std::string path; // of the handle; empty for one that was not open
    KeyboardReport bytes;
    DeviceStatus status;
  };

  InterfaceEntries interface_entries(std::string_view interface_class) override {
    std::lock_guard lock(mutex_);
    asked_classes_.emplace_back(interface_class);
    return entries_;
  }
  DeviceOpen open(std::string_view path) override {
    std::lock_guard lock(mutex_);
    opens_.emplace_back(path);
    auto device = devices_.find(std::string(path));
    if (device == devices_.end()) return {std::nullopt, kDeviceNotFound};
    const auto handle = static_cast<DeviceHandle>(++last_handle_);
    open_.emplace(handle, device->first);
    return {handle, 0};
  }
  DeviceStatus send_report(DeviceHandle handle, const KeyboardReport& bytes) override {
    std::unique_lock lock(mutex_);
    if (hold_next_) {
      hold_next_ = false;
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
      released_ = false;
      --held_;
    }
    Report report{handle, {}, bytes, kInvalidDevice};
    if (auto open = open_.find(handle); open != open_.end()) {
      report.path = open->second;
      report.status = devices_.contains(open->second) ? devices_[open->second] : kInvalidDevice;
      if (!scripted_.empty()) {
        report.status = scripted_.front();
        scripted_.erase(scripted_.begin());
      }
    }
    reports_.push_back(report);
    return report.status;
  }
  DeviceStatus close(DeviceHandle handle) override {
    std::lock_guard lock(mutex_);
    closes_.push_back(handle);
    return open_.erase(handle) ? 0 : kInvalidDevice;
  }

  // What the system lists for the interface class.
  void set_entries(std::vector<std::string> names, DeviceStatus status = 0) {
    std::lock_guard lock(mutex_);
    entries_ = {std::move(names), status};
  }
  // A device at `path` whose reports answer `report_status` (0: accepted).
  void add_device(std::string path, DeviceStatus report_status = 0) {
    std::lock_guard lock(mutex_);
    devices_[std::move(path)] = report_status;
  }
  // The device goes; its open handles stay open, and their reports fail.
  void remove_device(const std::string& path) {
    std::lock_guard lock(mutex_);
    devices_.erase(path);
  }
  // The next reports on open handles answer these statuses, in order.
  void script_reports(std::vector<DeviceStatus> statuses) {
    std::lock_guard lock(mutex_);
    scripted_ = std::move(statuses);
  }
  // The next report waits inside the device until release_held_report().
  void hold_next_report() {
    std::lock_guard lock(mutex_);
    hold_next_ = true;
  }
  // Waits, up to `limit`, until a report is held.
  bool wait_for_held_report(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return held_ > 0; });
  }
  void release_held_report() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::vector<std::string> asked_classes() const {
    std::lock_guard lock(mutex_);
    return asked_classes_;
  }
  // Every path an open was tried on, in order.
  std::vector<std::string> opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
  }
  std::vector<Report> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  std::vector<DeviceHandle> closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
  }
  // Handles opened and not closed yet.
  std::size_t open_handles() const {
    std::lock_guard lock(mutex_);
    return open_.size();
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  InterfaceEntries entries_;
  std::map<std::string, DeviceStatus> devices_;
  std::map<DeviceHandle, std::string> open_;
  std::uintptr_t last_handle_ = 0;
  std::vector<DeviceStatus> scripted_;
  bool hold_next_ = false;
  bool released_ = false;
  int held_ = 0;
  std::vector<std::string> asked_classes_;
  std::vector<std::string> opens_;
  std::vector<Report> reports_;
  std::vector<DeviceHandle> closes_;
};

} // namespace qnvx::platform

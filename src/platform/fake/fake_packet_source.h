// fake_packet_source.h - a capture driver that plays a script: the outcome of each open, and
// the packets and failures that receive() hands over.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <variant>
#include <vector>

#include "platform/packet_source.h"

namespace qnvx::platform {

class FakePacketSource final : public PacketSource {
  using Item = std::variant<std::vector<std::uint8_t>, DriverError>;
  struct Script {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::optional<DriverError>> opens; // none: the open succeeds
    std::optional<DriverError> later_opens;       // once `opens` is used up
    std::deque<Item> items;
    std::vector<std::string> calls;
    int waiting = 0; // receive() calls waiting for an item
  };

  class Handle final : public CaptureHandle {
  public:
    explicit Handle(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    ~Handle() override { note("close"); }
    std::expected<ReceivedPacket, DriverError> receive(std::span<std::uint8_t> buffer) override {
      std::unique_lock lock(script_->mutex);
      ++script_->waiting;
      script_->changed.notify_all();
      script_->changed.wait(lock, [&] { return shut_ || !script_->items.empty(); });
      --script_->waiting;
      if (shut_) return std::unexpected(DriverError{win_error::no_data, "capture shut down"});
      Item item = std::move(script_->items.front());
      script_->items.pop_front();
      if (auto* error = std::get_if<DriverError>(&item)) return std::unexpected(*error);
      auto& packet = std::get<std::vector<std::uint8_t>>(item);
      const std::size_t n = std::min(packet.size(), buffer.size());
      std::copy_n(packet.begin(), n, buffer.begin());
      return ReceivedPacket{n, std::nullopt};
    }
    Status set_param(CaptureParam, std::uint64_t value) override {
      note("set_param queue_length " + std::to_string(value));
      return {};
    }
    void shutdown() override {
      std::lock_guard lock(script_->mutex);
      shut_ = true;
      script_->calls.push_back("shutdown");
      script_->changed.notify_all();
    }

  private:
    void note(std::string call) {
      std::lock_guard lock(script_->mutex);
      script_->calls.push_back(std::move(call));
    }
    std::shared_ptr<Script> script_;
    bool shut_ = false; // under the script's mutex
  };

public:
  std::expected<std::unique_ptr<CaptureHandle>, DriverError>
  open(const std::string& filter) override {
    std::lock_guard lock(script_->mutex);
    script_->calls.push_back("open " + filter);
    std::optional<DriverError> outcome = script_->later_opens;
    if (!script_->opens.empty()) {
      outcome = script_->opens.front();
      script_->opens.pop_front();
    }
    if (outcome) return std::unexpected(*outcome);
    return std::make_unique<Handle>(script_);
  }

  // The next opens fail with these errors (none: succeeds), then every open as `later`.
  void script_opens(std::vector<std::optional<DriverError>> opens,
                    std::optional<DriverError> later = std::nullopt) {
    std::lock_guard lock(script_->mutex);
    script_->opens.assign(opens.begin(), opens.end());
    script_->later_opens = std::move(later);
  }
  void push_packet(std::vector<std::uint8_t> packet) { push(std::move(packet)); }
  void push_receive_error(DriverError error) { push(std::move(error)); }

  // Waits, in real time up to `limit`, until every item is taken and a receive() waits.
  bool wait_until_idle(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock lock(script_->mutex);
    return script_->changed.wait_for(
        lock, limit, [&] { return script_->items.empty() && script_->waiting > 0; });
  }
  // How many opens were asked for, successful or not.
  long opens() const {
    std::lock_guard lock(script_->mutex);
    return std::ranges::count_if(script_->calls,
                                 [](const std::string& c) { return c.starts_with("open "); });
  }
  // Every call on the source and its handles, oldest first.
  std::vector<std::string> calls() const {
    std::lock_guard lock(script_->mutex);
    return script_->calls;
  }

private:
  void push(Item item) {
    std::lock_guard lock(script_->mutex);
    script_->items.push_back(std::move(item));
    script_->changed.notify_all();
  }
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
};

} // namespace qnvx::platform

// fake_packet_source.h - a capture driver that plays a script: the outcome of each open, and
// the packets (with their stamps) and failures that receive() hands over, and the system's
// count of lost packets.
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
  struct Packet {
    std::vector<std::uint8_t> bytes;
    std::optional<std::chrono::nanoseconds> captured_at;
  };
  using Item = std::variant<Packet, DriverError>;
  struct Script {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::optional<DriverError>> opens; // none: the open succeeds
    std::optional<DriverError> later_opens;       // once `opens` is used up
    std::deque<Item> items;
    std::vector<std::string> calls;
    int waiting = 0; // receive() calls waiting for an item
    std::optional<std::uint64_t> kernel_drops;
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
      auto& packet = std::get<Packet>(item);
      const std::size_t n = std::min(packet.bytes.size(), buffer.size());
      std::copy_n(packet.bytes.begin(), n, buffer.begin());
      return ReceivedPacket{n, packet.captured_at};
    }
    std::optional<std::uint64_t> kernel_drops() override {
      std::lock_guard lock(script_->mutex);
      return script_->kernel_drops;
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
  void push_packet(std::vector<std::uint8_t> packet,
                   std::optional<std::chrono::nanoseconds> captured_at = std::nullopt) {
    push(Packet{std::move(packet), captured_at});
  }
  // What the handles report as lost by the system from now on.
  void set_kernel_drops(std::optional<std::uint64_t> total) {
    std::lock_guard lock(script_->mutex);
    script_->kernel_drops = total;
  }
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

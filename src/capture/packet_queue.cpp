#include "capture/packet_queue.h"

namespace qnvx::capture {

bool PacketQueue::try_send(CapturedPacket packet) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || (capacity_ && packets_.size() >= *capacity_)) return false;
    packets_.push_back(std::move(packet));
  }
  not_empty_.notify_one();
  return true;
}

std::optional<CapturedPacket>
PacketQueue::recv_timeout(std::optional<std::chrono::nanoseconds> timeout) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return !packets_.empty() || closed_; };
  if (!timeout)
    not_empty_.wait(lock, ready);
  else if (!not_empty_.wait_for(lock, *timeout, ready))
    return std::nullopt;
  if (packets_.empty()) return std::nullopt;
  CapturedPacket packet = std::move(packets_.front());
  packets_.pop_front();
  return packet;
}

std::size_t PacketQueue::depth() const {
  std::lock_guard lock(mutex_);
  return packets_.size();
}

void PacketQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  not_empty_.notify_all();
}

} // namespace qnvx::capture

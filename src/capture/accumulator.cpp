#include "capture/accumulator.h"

#include <algorithm>

#include "base/debug_log.h"

namespace qnvx::capture {

StreamAccumulator::StreamAccumulator(std::shared_ptr<CandidateBudget> budget)
    : budget_(std::move(budget)) {
  buffer_.reserve(kAccumulatorCapacity);
}

StreamAccumulator::~StreamAccumulator() {
  std::lock_guard lock(mutex_);
  release_counted(counted_);
}

void StreamAccumulator::release_counted(std::uint64_t n) {
  counted_ -= n;
  budget_->total.fetch_sub(n);
}

void StreamAccumulator::accumulate(std::span<const std::uint8_t> bytes, bool locked) {
  std::lock_guard lock(mutex_);
  const std::uint64_t limit = locked ? kLockedBufferLimit : kCandidateBufferLimit;
  const std::uint64_t length = bytes.size();
  if (!locked && length <= kCandidateBufferLimit) {
    const std::uint64_t total = budget_->total.load();
    if (total + length > kCandidateBudget) {
      if (base::DEBUG_MODE)
        base::debug_log("[METER-BUF] candidate buffer over global budget, drop {}B (global={}B)",
                        length, total);
      return;
    }
  }
  if (buffer_.size() + length <= limit) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (!locked) {
      counted_ += length;
      budget_->total.fetch_add(length);
    }
    return;
  }
  const std::size_t dropped_old = buffer_.size();
  const std::size_t kept = std::min(length, limit);
  release_counted(counted_);
  buffer_.assign(bytes.end() - static_cast<std::ptrdiff_t>(kept), bytes.end());
  if (!locked && kept > 0) {
    counted_ = kept;
    budget_->total.fetch_add(kept);
  }
  if (base::DEBUG_MODE)
    base::debug_log("[METER-BUF] overflow trimmed: locked={} dropped_old={}B kept={}B "
                    "incoming={}B limit={}B",
                    locked, dropped_old, kept, length, limit);
}

bool StreamAccumulator::takes_whole(std::span<const std::uint8_t> bytes, bool locked) const {
  std::lock_guard lock(mutex_);
  const std::uint64_t length = bytes.size();
  if (!buffer_.empty() || length > (locked ? kLockedBufferLimit : kCandidateBufferLimit))
    return false;
  return locked || budget_->total.load() + length <= kCandidateBudget;
}

void StreamAccumulator::consume(std::size_t n) {
  std::lock_guard lock(mutex_);
  const std::size_t dropped = std::min(n, buffer_.size());
  release_counted(std::min<std::uint64_t>(dropped, counted_));
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(dropped));
}

std::size_t StreamAccumulator::buffered_len() const {
  std::lock_guard lock(mutex_);
  return buffer_.size();
}

void StreamAccumulator::snapshot(std::vector<std::uint8_t>& out) const {
  std::lock_guard lock(mutex_);
  out.assign(buffer_.begin(), buffer_.end());
}

void StreamAccumulator::reset() {
  std::lock_guard lock(mutex_);
  release_counted(counted_);
  buffer_ = {};
  buffer_.reserve(kAccumulatorCapacity);
}

std::uint64_t StreamAccumulator::counted() const {
  std::lock_guard lock(mutex_);
  return counted_;
}

} // namespace qnvx::capture

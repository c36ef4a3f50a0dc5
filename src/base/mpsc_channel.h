// mpsc_channel.h - an unbounded first-in-first-out channel of any number of producers and one
// consumer, without a lock.
//
// A producer links its node in with one atomic exchange (a linked queue in the manner of
// Vyukov's intrusive MPSC queue) and wakes the consumer only when it sleeps. Pushing never
// blocks.
#pragma once

#include <atomic>
#include <optional>
#include <utility>

#include "platform/flag_wait.h"

namespace qnvx::base {

template <class T> class MpscChannel {
public:
  MpscChannel() : head_(&stub_), tail_(&stub_) {}
  ~MpscChannel() {
    while (try_pop()) {
    }
    if (tail_ != &stub_) delete tail_;
  }
  MpscChannel(const MpscChannel&) = delete;
  MpscChannel& operator=(const MpscChannel&) = delete;

  void push(T item) {
    auto* node = new Node{std::move(item)};
    Node* prev = head_.exchange(node, std::memory_order_acq_rel);
    // Paired with the consumer's store of sleeping_ and re-check of the queue: either the
    // producer sees the consumer asleep, or the consumer sees this node.
    prev->next.store(node, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst) && sleeping_.exchange(false))
      platform::wake_one(sleeping_);
  }

  // Waits for the next item, asleep while there is none: no spinning between bursts, so an
  // idle consumer costs nothing. None once the channel is closed. The consumer's call.
  std::optional<T> pop() {
    for (;;) {
      if (closed_.load()) return std::nullopt;
      if (auto item = try_pop()) return item;
      sleeping_.store(true, std::memory_order_seq_cst);
      // Paired with close() as with push(): either close sees the consumer asleep, or the
      // consumer sees the channel closed.
      if (closed_.load(std::memory_order_seq_cst)) return std::nullopt;
      if (auto item = try_pop()) {
        sleeping_.store(false);
        return item;
      }
      platform::wait_while(sleeping_, true);
    }
  }

  // The next item, when one is queued; never waits. The consumer's call.
  std::optional<T> try_pop() {
    // The tail is a spent node whose successor holds the next item; that successor becomes
    // the new spent tail.
    Node* next = tail_->next.load(std::memory_order_seq_cst);
    if (!next) return std::nullopt;
    std::optional<T> item = std::move(next->item);
    next->item.reset();
    if (tail_ != &stub_) delete tail_;
    tail_ = next;
    return item;
  }

  // Wakes the consumer, whose pop gives none from now on.
  void close() {
    closed_.store(true, std::memory_order_seq_cst);
    sleeping_.store(false, std::memory_order_seq_cst);
    platform::wake_one(sleeping_);
  }

  // Drops whatever is queued and opens the channel again; the consumer must not be running.
  void reopen() {
    while (try_pop()) {
    }
    closed_.store(false);
  }

private:
  struct Node {
    std::optional<T> item;
    std::atomic<Node*> next{nullptr};
  };

  Node stub_;
  std::atomic<Node*> head_; // newest node, where producers link in
  Node* tail_;              // touched by the consumer only
  std::atomic<bool> sleeping_{false};
  std::atomic<bool> closed_{false};
};

} // namespace qnvx::base

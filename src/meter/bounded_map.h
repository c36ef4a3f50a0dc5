// bounded_map.h - a capped map that keeps insertion order and drops its oldest keys.
//
// Most tables of the combat store grow with the entities the game shows, so each is capped:
//   insert(k, v)  k becomes the newest key with value v (an old value is dropped); then the
//                 oldest keys go while the map holds more than its limit
//   entry(k)      the value of k, updated in place (k keeps its place); an absent k first
//                 enters through insert with the neutral value, as accumulating tables need
//   erase(k)      removes k from the order and the map
// Iteration runs oldest first. Entries live in a list that the index points into, so moving
// a key to the newest end is a splice, never a scan of the order. The index is a table of
// list positions by the key's hash, open-addressed and kept at most three quarters full: the
// damage intake looks up several of these tables for every hit, and a lookup here is a
// multiply and a probe or two where the standard map's is a division and two more loads.
// Keys that follow one another are spread over the table, so a walk through thousands of
// consecutive ids reads it out of order where the standard map's buckets lay in order.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace qnvx::meter {

template <class Key, class Value> class BoundedMap {
public:
  using Entry = std::pair<const Key, Value>;
  using iterator = typename std::list<Entry>::iterator;
  using const_iterator = typename std::list<Entry>::const_iterator;

  // A limit of 0 counts as 1: the newest key always stays.
  explicit BoundedMap(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}
  BoundedMap(const BoundedMap& other) : limit_(other.limit_), entries_(other.entries_) {
    reindex();
  }
  // Through a copy: entries with a const key cannot be assigned over one another.
  BoundedMap& operator=(const BoundedMap& other) {
    if (this != &other) *this = BoundedMap(other);
    return *this;
  }
  // A moved list keeps its nodes, so the index stays valid.
  BoundedMap(BoundedMap&&) noexcept = default;
  BoundedMap& operator=(BoundedMap&&) noexcept = default;

  void insert(const Key& key, Value value = {}) {
    if (const std::size_t at = slot_of(key); !slots_.empty() && slots_[at].used) {
      const iterator found = slots_[at].entry;
      found->second = std::move(value);
      entries_.splice(entries_.end(), entries_, found);
    } else {
      entries_.emplace_back(key, std::move(value));
      index_newest();
    }
    while (entries_.size() > limit_) {
      unindex(slot_of(entries_.front().first));
      entries_.pop_front();
    }
  }

  Value& entry(const Key& key) {
    if (Value* found = find(key)) return *found;
    insert(key);
    return entries_.back().second;
  }

  bool erase(const Key& key) {
    const std::size_t at = slot_of(key);
    if (slots_.empty() || !slots_[at].used) return false;
    const iterator found = slots_[at].entry;
    unindex(at);
    entries_.erase(found);
    return true;
  }

  void clear() {
    slots_.clear();
    entries_.clear();
  }

  Value* find(const Key& key) {
    const std::size_t at = slot_of(key);
    return slots_.empty() || !slots_[at].used ? nullptr : &slots_[at].entry->second;
  }
  const Value* find(const Key& key) const {
    const std::size_t at = slot_of(key);
    return slots_.empty() || !slots_[at].used ? nullptr : &slots_[at].entry->second;
  }
  bool contains(const Key& key) const { return find(key) != nullptr; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::size_t limit() const { return limit_; }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

private:
  static constexpr std::size_t kFirstSlots = 8;

  // A key's place in the list, with 32 bits of its hash (the whole of an integer key's), so
  // that a search compares keys only where those bits agree and finds a key's first slot
  // again without reading its entry.
  struct Slot {
    iterator entry{};
    std::uint32_t hash = 0;
    bool used = false;
  };

  static std::uint32_t hash_of(const Key& key) {
    return static_cast<std::uint32_t>(std::hash<Key>{}(key));
  }
  // Where a key of `hash` goes first: the top bits of its product with 2^64 / golden ratio,
  // which spreads keys that differ only in their low bits, such as consecutive ids.
  std::size_t home(std::uint32_t hash) const {
    return static_cast<std::size_t>((std::uint64_t{hash} * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }

  // The slot that holds `key`, or the empty one where the search for it ends; 0 while the
  // table has no slots.
  std::size_t slot_of(const Key& key) const {
    if (slots_.empty()) return 0;
    const std::uint32_t hash = hash_of(key);
    std::size_t at = home(hash);
    while (slots_[at].used && (slots_[at].hash != hash || slots_[at].entry->first != key))
      at = next(at);
    return at;
  }
  void place(iterator entry) {
    const std::size_t at = slot_of(entry->first);
    slots_[at] = {entry, hash_of(entry->first), true};
  }

  // Indexes the newest entry, which is not in the table yet; a table that would be more than
  // three quarters full is first made twice as large, with every entry placed again.
  void index_newest() {
    if (4 * entries_.size() > 3 * slots_.size()) {
      reindex(std::max(kFirstSlots, 2 * slots_.size()));
      return;
    }
    place(std::prev(entries_.end()));
  }

  // Empties slot `at` and moves up the entries after it that their search would no longer
  // reach across the gap, so that no search ends early.
  void unindex(std::size_t at) {
    slots_[at] = {};
    for (std::size_t later = next(at); slots_[later].used; later = next(later)) {
      const std::size_t wanted = home(slots_[later].hash);
      // The entry stays where its home lies cyclically after the gap and up to it.
      const bool stays =
          at <= later ? at < wanted && wanted <= later : at < wanted || wanted <= later;
      if (stays) continue;
      slots_[at] = slots_[later];
      slots_[later] = {};
      at = later;
    }
  }

  void reindex(std::size_t slots) {
    slots_.assign(slots, Slot{});
    shift_ = 64 - static_cast<int>(std::countr_zero(slots));
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      place(it);
  }
  void reindex() {
    std::size_t slots = kFirstSlots;
    while (3 * slots < 4 * entries_.size())
      slots *= 2;
    if (entries_.empty())
      slots_.clear();
    else
      reindex(slots);
  }

  std::size_t limit_;
  std::list<Entry> entries_; // oldest first
  std::vector<Slot> slots_;  // a power of two of them, or none
  int shift_ = 64;           // 64 - log2 of the slots
};

// A plain copy of the pairs, for readers that work on a table outside the store's lock.
template <class Key, class Value>
std::unordered_map<Key, Value> plain_copy(const BoundedMap<Key, Value>& map) {
  return {map.begin(), map.end()};
}

// A capped set with the same order rules.
template <class Key> using BoundedSet = BoundedMap<Key, std::monostate>;

} // namespace qnvx::meter

// bounded_map.h - a capped map that keeps insertion order and drops its oldest keys.
//
// Most tables of the combat store grow with the entities the game shows, so each is capped:
//   insert(k, v)  k becomes the newest key with value v (an old value is dropped); then the
//                 oldest keys go while the map holds more than its limit
//   entry(k)      the value of k, updated in place (k keeps its place); an absent k first
//                 enters through insert with the neutral value, as accumulating tables need
//   erase(k)      removes k from the order and the map
// Iteration runs oldest first. Entries live in a list that the index points into, so moving
// a key to the newest end is a splice, never a scan of the order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>
#include <variant>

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
    if (auto found = index_.find(key); found != index_.end()) {
      found->second->second = std::move(value);
      entries_.splice(entries_.end(), entries_, found->second);
    } else {
      entries_.emplace_back(key, std::move(value));
      index_.emplace(key, std::prev(entries_.end()));
    }
    while (entries_.size() > limit_) {
      index_.erase(entries_.front().first);
      entries_.pop_front();
    }
  }

  Value& entry(const Key& key) {
    if (auto found = index_.find(key); found != index_.end()) return found->second->second;
    insert(key);
    return entries_.back().second;
  }

  bool erase(const Key& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return false;
    entries_.erase(found->second);
    index_.erase(found);
    return true;
  }

  void clear() {
    index_.clear();
    entries_.clear();
  }

  Value* find(const Key& key) {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : &found->second->second;
  }
  const Value* find(const Key& key) const {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : &found->second->second;
  }
  bool contains(const Key& key) const { return index_.contains(key); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::size_t limit() const { return limit_; }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

private:
  void reindex() {
    index_.clear();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      index_.emplace(it->first, it);
  }

  std::size_t limit_;
  std::list<Entry> entries_; // oldest first
  std::unordered_map<Key, iterator> index_;
};

// A plain copy of the pairs, for readers that work on a table outside the store's lock.
template <class Key, class Value>
std::unordered_map<Key, Value> plain_copy(const BoundedMap<Key, Value>& map) {
  return {map.begin(), map.end()};
}

// A capped set with the same order rules.
template <class Key> using BoundedSet = BoundedMap<Key, std::monostate>;

} // namespace qnvx::meter

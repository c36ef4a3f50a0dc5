// BoundedMap at 5,000 keys, full, against the naive form of the same rule: an order queue
// that is scanned for every occurrence of the key on each insertion.
//   insert            a new key: it enters as the newest and the oldest goes
//   move to newest    the oldest key inserted again: it becomes the newest
// Each benchmark times BoundedMap in its loop, then the naive map over as many operations (at
// most 20,000), and reports both in ns per operation and naive / bounded as "ratio".

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include <benchmark/benchmark.h>

#include "meter/bounded_map.h"

namespace {

using qnvx::meter::BoundedMap;

constexpr std::uint32_t kKeys = 5000;
constexpr std::int64_t kNaiveOperations = 20'000;

class NaiveOrderedMap {
public:
  explicit NaiveOrderedMap(std::size_t limit) : limit_(limit) {}

  void insert(std::uint32_t key, std::uint64_t value) {
    std::erase(order_, key);
    order_.push_back(key);
    map_[key] = value;
    while (map_.size() > limit_ && !order_.empty()) {
      map_.erase(order_.front());
      order_.pop_front();
    }
  }
  std::uint32_t oldest() const { return order_.front(); }

private:
  std::size_t limit_;
  std::deque<std::uint32_t> order_;
  std::unordered_map<std::uint32_t, std::uint64_t> map_;
};

std::uint32_t oldest(const BoundedMap<std::uint32_t, std::uint64_t>& map) {
  return map.begin()->first;
}
std::uint32_t oldest(const NaiveOrderedMap& map) {
  return map.oldest();
}

template <class Map> Map full_map() {
  Map map(kKeys);
  for (std::uint32_t key = 0; key < kKeys; ++key)
    map.insert(key, key);
  return map;
}

enum class Operation { insert, move_to_newest };

template <class Map> void run(Map& map, Operation operation, std::uint32_t& next_key) {
  if (operation == Operation::insert) {
    map.insert(next_key++, 1);
  } else {
    map.insert(oldest(map), 2);
  }
}

double naive_ns(Operation operation, std::int64_t count) {
  auto map = full_map<NaiveOrderedMap>();
  std::uint32_t next_key = kKeys;
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < count; ++i)
    run(map, operation, next_key);
  benchmark::DoNotOptimize(map);
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / static_cast<double>(count);
}

void compare(benchmark::State& state, Operation operation) {
  auto map = full_map<BoundedMap<std::uint32_t, std::uint64_t>>();
  std::uint32_t next_key = kKeys;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    run(map, operation, next_key);
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  benchmark::DoNotOptimize(map);

  const double bounded = took.count() / static_cast<double>(state.iterations());
  const double naive =
      naive_ns(operation, std::min<std::int64_t>(state.iterations(), kNaiveOperations));
  state.SetItemsProcessed(state.iterations());
  state.counters["bounded_ns"] = bounded;
  state.counters["naive_ns"] = naive;
  state.counters["ratio"] = naive / bounded;
}

void BM_InsertAt5000Keys(benchmark::State& state) {
  compare(state, Operation::insert);
}
BENCHMARK(BM_InsertAt5000Keys);

void BM_MoveToNewestAt5000Keys(benchmark::State& state) {
  compare(state, Operation::move_to_newest);
}
BENCHMARK(BM_MoveToNewestAt5000Keys);

} // namespace

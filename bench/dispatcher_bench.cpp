// Matching a page call's name to its command: over every command name and as many misses, in
// nanoseconds per lookup, with the allocations made while matching counted (there must be
// none).

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/dispatcher.h"

namespace {
std::atomic<std::uint64_t> allocations{0};
}

// The global allocation functions replaced by counting ones; g++ takes the free() inside the
// replacement delete for a mismatch with new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

void BM_FindCommand(benchmark::State& state) {
  std::vector<std::string> names;
  for (const auto& command : qnvx::app::command_table()) {
    names.emplace_back(command.name);
    std::string miss(command.name);
    miss.back() ^= 0x20; // same length, last byte differs
    names.push_back(std::move(miss));
  }
  names.insert(names.end(), {"sto", "Stop", "stop ", std::string(40, 'x')});
  std::uint64_t while_matching = 0; // the framework's own allocations are not counted
  std::size_t found = 0;
  for (auto _ : state) {
    const std::uint64_t before = allocations.load(std::memory_order_relaxed);
    for (const auto& name : names)
      found += qnvx::app::find_command(name) != nullptr;
    while_matching += allocations.load(std::memory_order_relaxed) - before;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
  state.counters["ns_per_lookup"] =
      benchmark::Counter(static_cast<double>(state.iterations() * names.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocations"] = static_cast<double>(while_matching);
}
BENCHMARK(BM_FindCommand);

} // namespace

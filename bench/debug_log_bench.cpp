// A debug-log call site while debug mode is off must cost no more than one flag test.

#include <benchmark/benchmark.h>

#include "base/debug_log.h"

namespace {

[[gnu::noinline]] void empty_function(int value) {
  benchmark::DoNotOptimize(value);
}

void BM_EmptyFunction(benchmark::State& state) {
  int n = 0;
  for (auto _ : state)
    empty_function(++n);
}
BENCHMARK(BM_EmptyFunction);

void BM_DebugLogCallSiteDebugOff(benchmark::State& state) {
  qnvx::base::DEBUG_MODE = false;
  int n = 0;
  for (auto _ : state) {
    ++n;
    if (qnvx::base::DEBUG_MODE.load(std::memory_order_relaxed))
      qnvx::base::debug_log("[BENCH] n={}", n);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_DebugLogCallSiteDebugOff);

} // namespace

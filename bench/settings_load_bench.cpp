// Loading config.json at start-up: one profile full to the caps against 17 of them, which
// come close to the 4 MiB above which the file is refused unread.

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "app/settings_files.h"
#include "base/settings_record.h"

namespace {

namespace fs = std::filesystem;
using namespace qnvx;

// The default settings with `profiles` profiles, each holding 20 sequences of 100 steps: the
// most a profile may hold.
std::string settings_text(int profiles) {
  base::AppConfig config = base::default_app_config();
  base::SkillSequenceConfig sequence;
  sequence.triggerKey = "F1";
  sequence.steps.assign(app::kMaxStepsPerSequence, {"1", 50, base::SeqStepAction::tap});
  base::Profile full = config.profiles.front();
  full.sequences.assign(app::kMaxSequencesPerProfile, sequence);
  config.profiles.assign(static_cast<std::size_t>(profiles), full);
  return base::serialize_app_config_pretty(config);
}

void BM_ReadConfigFile(benchmark::State& state) {
  const std::string text = settings_text(static_cast<int>(state.range(0)));
  const fs::path file =
      fs::temp_directory_path() / ("qnvx-settings-bench-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << text;
  for (auto _ : state) {
    base::AppConfig config = app::read_config_file(file);
    if (config.profiles.size() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("the settings did not load");
    benchmark::DoNotOptimize(config);
  }
  state.counters["file_KiB"] = static_cast<double>(text.size()) / 1024;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  fs::remove(file);
}
BENCHMARK(BM_ReadConfigFile)->Arg(1)->Arg(17)->Unit(benchmark::kMillisecond);

} // namespace

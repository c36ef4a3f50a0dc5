#include "sense/sense_watch.h"

#include <mutex>

namespace qnvx::sense {
namespace {

std::mutex source_mutex;
std::function<base::SenseCfg()> settings_source; // under source_mutex

} // namespace

void set_sense_settings_source(std::function<base::SenseCfg()> source) {
  std::lock_guard lock(source_mutex);
  settings_source = std::move(source);
}

SenseWatchSet sense_watch_set() {
  std::function<base::SenseCfg()> source;
  {
    std::lock_guard lock(source_mutex);
    source = settings_source;
  }
  if (!source) return {};
  const base::SenseCfg settings = source();
  return {settings.watchRev != 0 || !settings.watchBuffs.empty() || !settings.watchSkills.empty(),
          settings.watchExcludes, settings.watchBuffs};
}

} // namespace qnvx::sense

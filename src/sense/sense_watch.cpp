#include "sense/sense_watch.h"

namespace qnvx::sense {

SenseWatchSet sense_watch_set() {
  const base::SenseCfg settings = sense_settings();
  return {settings.watchRev != 0 || !settings.watchBuffs.empty() || !settings.watchSkills.empty(),
          settings.watchExcludes, settings.watchBuffs};
}

} // namespace qnvx::sense

#include "sense/sense_settings.h"

#include <mutex>

namespace qnvx::sense {
namespace {

std::mutex settings_access_mutex;
std::function<base::SenseCfg()> settings_source; // under settings_access_mutex
SenseSettingsChange settings_change;             // under settings_access_mutex

} // namespace

void set_sense_settings_source(std::function<base::SenseCfg()> source) {
  std::lock_guard lock(settings_access_mutex);
  settings_source = std::move(source);
}

void set_sense_settings_change(SenseSettingsChange change) {
  std::lock_guard lock(settings_access_mutex);
  settings_change = std::move(change);
}

base::SenseCfg sense_settings() {
  std::function<base::SenseCfg()> source;
  {
    std::lock_guard lock(settings_access_mutex);
    source = settings_source;
  }
  return source ? source() : base::SenseCfg{};
}

std::expected<base::SenseCfg, std::string> set_sense_open_flags(bool is_buff, bool open,
                                                                bool is_cd) {
  SenseSettingsChange change;
  {
    std::lock_guard lock(settings_access_mutex);
    change = settings_change;
  }
  if (!change) return std::unexpected("the sense settings cannot be changed before start-up");
  return change([&](base::SenseCfg& s) {
    if (is_buff) s.buffEnabled = open;
    if (is_cd) s.cdEnabled = open;
    if (open) s.enabled = true;
  });
}

} // namespace qnvx::sense

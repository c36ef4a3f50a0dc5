// sense_config.h - the battlefield-sense settings and their watch list.
//
// Kept in the application settings under the key "sense". Every key of both records may be
// absent and takes its default; values are kept as read, without range checks.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "base/json_form.h"

namespace qnvx::base {

// One watched buff or skill.
struct SenseWatchEntry {
  std::uint32_t id = 0; // the main page's binding number; 0 is no entry
  std::string name;
  std::string cls;                  // class key; empty: no class
  std::uint32_t short_code = 0;     // four-digit family code, key "short"; 0: taken from code
  std::uint32_t code = 0;           // the game code
  std::vector<std::uint32_t> exact; // the exact codes that count for the entry
  bool derived = false;             // derived by the back end, never received
  bool operator==(const SenseWatchEntry&) const = default;
};

struct SenseCfg {
  bool enabled = false;     // master switch
  bool buffEnabled = false; // the buff window is remembered open
  bool cdEnabled = false;   // the cooldown window is remembered open
  std::uint32_t iconSize = 40;
  std::uint32_t iconGap = 6;
  bool locked = false;
  bool clickThrough = false;
  bool showInactive = true;
  std::uint64_t maxBuffCells = 18;
  std::uint64_t maxCdCells = 18;
  std::vector<SenseWatchEntry> watchBuffs;
  std::vector<SenseWatchEntry> watchSkills;
  std::vector<std::uint32_t> watchExcludes;
  bool watchTargetDebuffs = false;
  std::uint32_t watchRev = 0; // revision of the list last pushed by the main page; 0: none
  bool operator==(const SenseCfg&) const = default;
};

constexpr auto json_form_of(std::type_identity<SenseWatchEntry>) {
  using namespace base::json_form;
  using E = SenseWatchEntry;
  return record("SenseWatchEntry", with_default("id", &E::id), with_default("name", &E::name),
                with_default("cls", &E::cls), with_default("short", &E::short_code),
                with_default("code", &E::code), with_default("exact", &E::exact),
                with_default("derived", &E::derived));
}

constexpr auto json_form_of(std::type_identity<SenseCfg>) {
  using namespace base::json_form;
  using S = SenseCfg;
  return record(
      "SenseCfg", with_default("enabled", &S::enabled),
      with_default("buffEnabled", &S::buffEnabled), with_default("cdEnabled", &S::cdEnabled),
      with_default("iconSize", &S::iconSize), with_default("iconGap", &S::iconGap),
      with_default("locked", &S::locked), with_default("clickThrough", &S::clickThrough),
      with_default("showInactive", &S::showInactive),
      with_default("maxBuffCells", &S::maxBuffCells), with_default("maxCdCells", &S::maxCdCells),
      with_default("watchBuffs", &S::watchBuffs), with_default("watchSkills", &S::watchSkills),
      with_default("watchExcludes", &S::watchExcludes),
      with_default("watchTargetDebuffs", &S::watchTargetDebuffs),
      with_default("watchRev", &S::watchRev));
}

} // namespace qnvx::base

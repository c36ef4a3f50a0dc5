// reference_data.h - the game facts that the traffic does not carry: boss codes, codes that
// are never bosses, healing skills, NPC and skill names, and the buff-monitor templates.
//
// Each table has a built-in default compiled into the program (data/meter/, in the game's
// file formats) and may be extended or corrected by a file of the same name in the data
// folder's "meter-data" folder. Code sets only grow (union), the name tables are
// replace-or-add per code, and templates are replaced per class: no override removes a
// default entry. Overrides are read only below the roaming application-data folder; without
// one none is read.
//
// Reading an override: an absent file is silent; a file that cannot be read (or is not
// UTF-8) gives "[METER-DATA] override read failed {path}: {error}" and one that is not the
// table's document gives "[METER-DATA] {table} override parse failed, skipped: {error}";
// both are written whatever the debug mode, and the table stays as it was. The other
// "[METER-DATA]" lines are written only in debug mode. A default that cannot be parsed
// leaves its part of the table empty without a word.
//
//   boss_ids.json            {"boss_ids": [u32 ...]}, read strictly: a missing or repeated
//                            "boss_ids" or one element that is no u32 fails the document
//   npc_non_boss_ids.json    "not_boss_ids", "user_confirmed_not_boss_ids" and (override
//                            only) "extra_not_boss_ids": arrays whose u32 elements count
//   npc_names_zh.json        {code: {"name": text, "mainCategory": text, "npcSubType": text,
//                            ...}}; the default's categories also name codes that are never
//                            bosses
//   healing_skill_code.json  {code: anything}: the keys are the healing skills
//   skill_names_zh.json      {code: text}; an override with any value not a text is refused
//   buff_templates.json      {"classes": {class key: [u32 ...]}}
// Keys that are codes follow the code-key rule; other keys are skipped without a word.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qnvx::meter {

class MeterStore;

// A built-in file of data/meter/ (compiled in); empty when there is none of that name.
std::string_view builtin_meter_data(std::string_view file);

// The code-key rule: an unsigned decimal number up to 4294967295, leading zeros allowed,
// optionally after one plus sign, and nothing else.
std::optional<std::uint32_t> code_from_key(std::string_view key);

struct ReferenceTables {
  std::unordered_set<std::uint32_t> boss_whitelist;      // mob codes that are bosses
  std::unordered_set<std::uint32_t> non_boss_exclusions; // mob codes never possible bosses
  std::unordered_set<std::uint32_t> healing_skill_codes;
  std::unordered_map<std::uint32_t, std::string> npc_names;   // mob code -> display name
  std::unordered_map<std::uint32_t, std::string> skill_names; // skill or buff code -> name
};

// Class key -> short buff codes.
using BuffTemplates = std::map<std::string, std::vector<std::uint32_t>>;

// The five tables with their overrides, in the order boss whitelist, exclusions, healing
// skills, NPC names, skill names. Never fails.
ReferenceTables load_reference_tables();
// A fresh combat state (combat_state.h), then the reference tables, then the store with its
// counters at zero.
std::shared_ptr<MeterStore> new_meter_store();

std::unordered_map<std::uint32_t, std::string> load_skill_names();
BuffTemplates load_buff_templates();

// The two training dummies, which no boss log line names.
bool is_training_dummy(std::uint32_t mob_code);

// The boss whitelist under the name the decoders know it by.
const std::unordered_set<std::uint32_t>& boss_ids(const MeterStore& store);

} // namespace qnvx::meter

#include "meter/reference_data.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <ranges>
#include <span>

#include "base/config_dir.h"
#include "base/debug_log.h"
#include "base/json_codec.h"
#include "meter/combat_state.h"
#include "platform/files.h"
#include "platform/services.h"
#include "web_host/assets.h"

namespace qnvx::web_host {
// The default tables of data/meter/, compiled in at build time.
std::span<const Asset> meter_data();
} // namespace qnvx::web_host

namespace qnvx::meter {
namespace {

namespace fs = std::filesystem;
using base::json_form::Codec;
using base::json_form::Node;
using Codes = std::unordered_set<std::uint32_t>;
using Names = std::unordered_map<std::uint32_t, std::string>;

// The default's categories of NPCs that are never bosses; the comparison is exact.
constexpr std::array<std::string_view, 4> kNonBossCategories{"npc", "bot", "citizen", "summon"};
constexpr std::array<std::string_view, 3> kNonBossSubTypes{"AbyssPortal", "Object", "Vessel"};
constexpr std::array<std::string_view, 3> kExclusionLists{
    "not_boss_ids", "user_confirmed_not_boss_ids", "extra_not_boss_ids"};

struct BossIdsDocument {
  std::vector<std::uint32_t> boss_ids;
};
constexpr auto json_form_of(std::type_identity<BossIdsDocument>) {
  using namespace base::json_form;
  return record("BossIdsDocument", required("boss_ids", &BossIdsDocument::boss_ids));
}

// Room for a whole table of the game (names of every NPC and skill) copied into the folder.
constexpr std::size_t kOverrideFileCap = 64u << 20;

template <class... Args> void debug_line(fmt::format_string<Args...> format, Args&&... args) {
  if (base::DEBUG_MODE) base::debug_log(format, std::forward<Args>(args)...);
}

// The text of the user's override of `file`; none when there is none or it cannot be read.
std::optional<std::string> read_override(std::string_view file) {
  if (!platform::paths().roaming_app_data()) return std::nullopt;
  const fs::path path = base::config_dir() / "meter-data" / file;
  auto text = platform::read_file(path, kOverrideFileCap);
  if (!text) {
    if (!text.error().missing)
      base::debug_log("[METER-DATA] override read failed {}: {}", path.string(), text.error().text);
    return std::nullopt;
  }
  if (!base::json_form::valid_utf8(*text)) {
    base::debug_log("[METER-DATA] override read failed {}: the file is not valid UTF-8",
                    path.string());
    return std::nullopt;
  }
  debug_line("[METER-DATA] override loaded: {}", path.string());
  return std::move(*text);
}

// Reads the user's override of `file` with `parse` (which answers a document or why there is
// none) and hands the document to `merge`; a refused document leaves the table as it was.
template <class Parse, class Merge>
void apply_override(std::string_view file, std::string_view table, Parse parse, Merge merge) {
  const auto text = read_override(file);
  if (!text) return;
  auto document = parse(*text);
  if (!document) {
    base::debug_log("[METER-DATA] {} override parse failed, skipped: {}", table, document.error());
    return;
  }
  merge(*document);
}

// A merge that replaces or adds the entries of a table key by key.
template <class Table> auto replacing_in(Table& table) {
  return [&table](auto& extra) {
    for (auto& [key, value] : extra)
      table.insert_or_assign(key, std::move(value));
  };
}

std::expected<Node, std::string> parse_object(std::string_view text) {
  auto node = base::json_form::parse_text(text);
  if (node && node->type != Node::Type::object)
    return base::json_form::invalid_type(*node, "a map");
  return node;
}

// The value of `key` in an object as a generic reading sees it: the last of a repeated key.
const Node* member(const Node& object, std::string_view key) {
  if (object.type != Node::Type::object) return nullptr;
  auto found =
      std::ranges::find(object.members | std::views::reverse, key, &base::json_form::Member::key);
  return found == object.members.rend() ? nullptr : &found->value;
}

bool is_text_in(const Node* node, std::span<const std::string_view> texts) {
  return node && node->type == Node::Type::string &&
         std::ranges::find(texts, node->text) != texts.end();
}

// The elements of an array that are codes; anything else, or no array, adds nothing.
void add_codes(Codes& codes, const Node* array) {
  if (!array || array->type != Node::Type::array) return;
  for (const Node& item : array->items)
    if (item.type == Node::Type::unsigned_int &&
        item.unsigned_int <= std::numeric_limits<std::uint32_t>::max())
      codes.insert(static_cast<std::uint32_t>(item.unsigned_int));
}

void add_key_codes(Codes& codes, const Node& object) {
  for (const auto& m : object.members)
    if (auto code = code_from_key(m.key)) codes.insert(*code);
}

// The names of an NPC table: entries whose value is an object with a text "name".
void add_npc_names(Names& names, const Node& object) {
  for (const auto& m : object.members) {
    const auto code = code_from_key(m.key);
    const Node* name = member(m.value, "name");
    if (code && name && name->type == Node::Type::string) names.insert_or_assign(*code, name->text);
  }
}

std::expected<Codes, std::string> parse_boss_ids(std::string_view text) {
  auto document = base::json_form::read_text<BossIdsDocument>(text);
  if (!document) return std::unexpected(std::move(document).error());
  return Codes(document->boss_ids.begin(), document->boss_ids.end());
}

// A skill-name document: an object whose values are all texts.
std::expected<Names, std::string> parse_skill_names(std::string_view text) {
  auto document = parse_object(text);
  if (!document) return std::unexpected(std::move(document).error());
  Names names;
  for (const auto& m : document->members) {
    auto name = Codec<std::string>::read(m.value);
    if (!name) return std::unexpected(std::move(name).error());
    if (auto code = code_from_key(m.key)) names.insert_or_assign(*code, std::move(*name));
  }
  return names;
}

std::expected<BuffTemplates, std::string> parse_buff_templates(std::string_view text) {
  auto document = parse_object(text);
  if (!document) return std::unexpected(std::move(document).error());
  const Node* classes = member(*document, "classes");
  if (!classes) return std::unexpected(std::string("missing field `classes`"));
  return Codec<BuffTemplates>::read(*classes);
}

Codes load_boss_whitelist() {
  Codes codes = parse_boss_ids(builtin_meter_data("boss_ids.json")).value_or(Codes{});
  apply_override("boss_ids.json", "boss_ids", parse_boss_ids,
                 [&](const Codes& extra) { codes.insert(extra.begin(), extra.end()); });
  return codes;
}

Codes load_non_boss_exclusions(const Node& default_npcs) {
  Codes codes;
  if (auto flags = base::json_form::parse_text(builtin_meter_data("npc_non_boss_ids.json")))
    for (std::string_view list : std::span(kExclusionLists).first(2))
      add_codes(codes, member(*flags, list));
  const std::size_t flag_table = codes.size();
  for (const auto& m : default_npcs.members) {
    const auto code = code_from_key(m.key);
    if (code && (is_text_in(member(m.value, "mainCategory"), kNonBossCategories) ||
                 is_text_in(member(m.value, "npcSubType"), kNonBossSubTypes)))
      codes.insert(*code);
  }
  apply_override("npc_non_boss_ids.json", "non_boss", parse_object, [&](const Node& document) {
    for (std::string_view list : kExclusionLists)
      add_codes(codes, member(document, list));
  });
  debug_line("[METER-DATA] non-boss exclusion loaded: {} codes total (builtin flag table {} + "
             "category rules)",
             codes.size(), flag_table);
  return codes;
}

Codes load_healing_skills() {
  Codes codes;
  if (auto defaults = parse_object(builtin_meter_data("healing_skill_code.json")))
    add_key_codes(codes, *defaults);
  apply_override("healing_skill_code.json", "healing", parse_object,
                 [&](const Node& document) { add_key_codes(codes, document); });
  return codes;
}

Names load_npc_names(const Node& default_npcs) {
  Names names;
  add_npc_names(names, default_npcs);
  apply_override("npc_names_zh.json", "npc_names", parse_object,
                 [&](const Node& document) { add_npc_names(names, document); });
  return names;
}

} // namespace

std::string_view builtin_meter_data(std::string_view file) {
  const web_host::Asset* asset = web_host::find_asset(web_host::meter_data(), file);
  return asset ? asset->bytes : std::string_view();
}

std::optional<std::uint32_t> code_from_key(std::string_view key) {
  if (key.starts_with('+')) key.remove_prefix(1);
  if (key.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

ReferenceTables load_reference_tables() {
  // The default NPC table serves both the category rules and the names.
  const Node default_npcs = parse_object(builtin_meter_data("npc_names_zh.json")).value_or(Node{});
  ReferenceTables tables;
  tables.boss_whitelist = load_boss_whitelist();
  tables.non_boss_exclusions = load_non_boss_exclusions(default_npcs);
  tables.healing_skill_codes = load_healing_skills();
  tables.npc_names = load_npc_names(default_npcs);
  tables.skill_names = load_skill_names();
  return tables;
}

std::shared_ptr<MeterStore> new_meter_store() {
  CombatState state = new_combat_state();
  ReferenceTables tables = load_reference_tables();
  return std::make_shared<MeterStore>(std::move(state), std::move(tables));
}

std::unordered_map<std::uint32_t, std::string> load_skill_names() {
  Names names = parse_skill_names(builtin_meter_data("skill_names_zh.json")).value_or(Names{});
  debug_line("[METER-DATA] skill names builtin: {}", names.size());
  apply_override("skill_names_zh.json", "skill_names", parse_skill_names, replacing_in(names));
  return names;
}

BuffTemplates load_buff_templates() {
  BuffTemplates templates =
      parse_buff_templates(builtin_meter_data("buff_templates.json")).value_or(BuffTemplates{});
  debug_line("[METER-DATA] buff templates builtin: {} classes", templates.size());
  apply_override("buff_templates.json", "buff_templates", parse_buff_templates,
                 replacing_in(templates));
  return templates;
}

bool is_training_dummy(std::uint32_t mob_code) {
  return mob_code == 2400032 || mob_code == 2400035;
}

const std::unordered_set<std::uint32_t>& boss_ids(const MeterStore& store) {
  return store.reference.boss_whitelist;
}

} // namespace qnvx::meter

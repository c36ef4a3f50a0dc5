#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/settings_files.h"
#include "base/debug_log.h"
#include "fake_platform.h"
#include "log_tail.h"
#include "meter/combat_state.h"
#include "meter/reference_data.h"

namespace qnvx::meter {
namespace {

namespace fs = std::filesystem;
using Codes = std::unordered_set<std::uint32_t>;

// Everything the overrides can change.
struct Loaded {
  ReferenceTables tables;
  BuffTemplates templates;
};

Loaded load_all() {
  return {load_reference_tables(), load_buff_templates()};
}

class ReferenceDataTest : public ::testing::Test {
protected:
  testing::FakePlatform fake;
  fs::path folder = base::config_dir() / "meter-data";
  Loaded defaults = load_all(); // no "meter-data" folder yet

  void SetUp() override { base::DEBUG_MODE = false; }
  void TearDown() override { base::DEBUG_MODE = false; }

  void write(const std::string& file, std::string_view text) {
    fs::create_directories(folder);
    std::ofstream(folder / file, std::ios::binary) << text;
  }
  testing::LogTail log_tail{fake};
};

Codes with(Codes codes, std::initializer_list<std::uint32_t> more) {
  codes.insert(more);
  return codes;
}

TEST_F(ReferenceDataTest, TheDefaultsHoldTheStandInTablesAndSayNothing) {
  const ReferenceTables& t = defaults.tables;
  EXPECT_TRUE(t.boss_whitelist.contains(2000895));
  EXPECT_TRUE(t.healing_skill_codes.contains(17100000));
  EXPECT_EQ(t.npc_names.at(2000000), "沙包");
  EXPECT_EQ(t.skill_names.at(100000), "基本攻击");
  // The flag table's lists, and the default NPC table's categories that are never bosses.
  for (std::uint32_t code : {2350307u, 2920190u, 2100000u /* npc */, 2103908u /* AbyssPortal */})
    EXPECT_TRUE(t.non_boss_exclusions.contains(code)) << code;
  // "monster", "normalmonster", "Citizen" and the sub-type "object" match no rule.
  for (std::uint32_t code : {2000000u, 2106839u, 2107816u, 2108793u})
    EXPECT_FALSE(t.non_boss_exclusions.contains(code)) << code;
  ASSERT_TRUE(defaults.templates.contains("cleric"));
  for (const auto& [class_key, codes] : defaults.templates)
    EXPECT_EQ(codes.front(), 1002u) << class_key;
  EXPECT_EQ(log_tail.read(), "");
}

TEST_F(ReferenceDataTest, OverridesExtendOrCorrectTheirTablesOrAreRefusedWhole) {
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    std::function<void(const Loaded& loaded, const Loaded& defaults)> check;
    std::string line; // written whatever the debug mode; "" for none
  };
  const auto unchanged = [](const Loaded& loaded, const Loaded& d) {
    EXPECT_EQ(loaded.tables.boss_whitelist, d.tables.boss_whitelist);
    EXPECT_EQ(loaded.tables.non_boss_exclusions, d.tables.non_boss_exclusions);
    EXPECT_EQ(loaded.tables.healing_skill_codes, d.tables.healing_skill_codes);
    EXPECT_EQ(loaded.tables.npc_names, d.tables.npc_names);
    EXPECT_EQ(loaded.tables.skill_names, d.tables.skill_names);
    EXPECT_EQ(loaded.templates, d.templates);
  };
  const std::string boss_failed = "[METER-DATA] boss_ids override parse failed, skipped: ";
  const Case cases[] = {
      {"boss ids are added", "boss_ids.json", R"({"description": "mine", "boss_ids": [5, 6]})",
       [](const Loaded& l, const Loaded& d) {
         EXPECT_EQ(l.tables.boss_whitelist, with(d.tables.boss_whitelist, {5, 6}));
       },
       ""},
      {"boss ids with a text element", "boss_ids.json", R"({"boss_ids": [5, "6", 7]})", unchanged,
       boss_failed + "invalid type: string \"6\", expected u32 at line 1 column 18"},
      {"boss ids named twice", "boss_ids.json", R"({"boss_ids": [5], "boss_ids": [6]})", unchanged,
       boss_failed + "duplicate field `boss_ids` at line 1 column 19"},
      {"boss ids missing", "boss_ids.json", R"({"ids": [5]})", unchanged,
       boss_failed + "missing field `boss_ids` at line 1 column 12"},
      {"boss ids out of range", "boss_ids.json", R"({"boss_ids": [4294967296]})", unchanged,
       boss_failed + "invalid value: integer `4294967296`, expected u32 at line 1 column 15"},
      {"only the u32 elements of the exclusion lists count", "npc_non_boss_ids.json",
       R"({"extra_not_boss_ids": [5, -1, 2.5, 4294967296, "x"], "not_boss_ids": 7,
           "user_confirmed_not_boss_ids": [8]})",
       [](const Loaded& l, const Loaded& d) {
         EXPECT_EQ(l.tables.non_boss_exclusions, with(d.tables.non_boss_exclusions, {5, 8}));
       },
       ""},
      {"an exclusion document that is no object", "npc_non_boss_ids.json", "[5]", unchanged,
       "[METER-DATA] non_boss override parse failed, skipped: invalid type: sequence, expected a "
       "map at line 1 column 1"},
      {"healing skills by their keys", "healing_skill_code.json",
       R"({"31": {"name": "x"}, "+32": 0, "x33": {}})",
       [](const Loaded& l, const Loaded& d) {
         EXPECT_EQ(l.tables.healing_skill_codes, with(d.tables.healing_skill_codes, {31, 32}));
       },
       ""},
      {"healing skills that are no object", "healing_skill_code.json", "[31", unchanged,
       "[METER-DATA] healing override parse failed, skipped: EOF while parsing a list at line 1 "
       "column 4"},
      {"npc names replace, add, or are skipped without a text name", "npc_names_zh.json",
       R"({"2000000": {"name": "假人"}, "41": {"name": "新", "mainCategory": "npc"},
           "42": {"level": 1}, "43": {"name": 5}, "44": "名"})",
       [](const Loaded& l, const Loaded& d) {
         auto names = d.tables.npc_names;
         names[2000000] = "假人";
         names[41] = "新";
         EXPECT_EQ(l.tables.npc_names, names);
         // An override's categories never reach the exclusions.
         EXPECT_EQ(l.tables.non_boss_exclusions, d.tables.non_boss_exclusions);
       },
       ""},
      {"skill names by decimal key, with a plus sign, not by letters", "skill_names_zh.json",
       R"({"100000": "重击", "abc": "x", "+42": "加"})",
       [](const Loaded& l, const Loaded& d) {
         auto names = d.tables.skill_names;
         names[100000] = "重击";
         names[42] = "加";
         EXPECT_EQ(l.tables.skill_names, names);
       },
       ""},
      {"skill names with one number among the values", "skill_names_zh.json",
       R"({"100000": "重击", "42": 5})", unchanged,
       "[METER-DATA] skill_names override parse failed, skipped: invalid type: integer `5`, "
       "expected a string at line 1 column 24"},
      {"templates of one class", "buff_templates.json", R"({"classes": {"cleric": [1, 2]}})",
       [](const Loaded& l, const Loaded& d) {
         auto templates = d.templates;
         templates["cleric"] = {1, 2};
         EXPECT_EQ(l.templates, templates);
       },
       ""},
      {"templates with a text in a list", "buff_templates.json",
       R"({"classes": {"cleric": [1, "2"]}})", unchanged,
       "[METER-DATA] buff_templates override parse failed, skipped: invalid type: string \"2\", "
       "expected u32 at line 1 column 28"},
      {"templates without classes", "buff_templates.json", R"({"cleric": [1]})", unchanged,
       "[METER-DATA] buff_templates override parse failed, skipped: missing field `classes`"},
      {"a file that is not UTF-8", "skill_names_zh.json", "{\"42\": \"\xff\"}", unchanged,
       "[METER-DATA] override read failed " +
           (base::config_dir() / "meter-data" / "skill_names_zh.json").string() +
           ": the file is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    write(c.file, c.text);
    const Loaded loaded = load_all();
    c.check(loaded, defaults);
    const std::string log = log_tail.read();
    if (c.line.empty()) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find(c.line + "\n"), std::string::npos) << log;
    }
  }
}

TEST_F(ReferenceDataTest, InDebugModeTheLoadingIsTraced) {
  base::DEBUG_MODE = true;
  write("boss_ids.json", R"({"boss_ids": [5]})");
  load_all();
  const std::string log = log_tail.read();
  for (const std::string& line :
       {"[METER-DATA] override loaded: " + (folder / "boss_ids.json").string(),
        std::string("[METER-DATA] non-boss exclusion loaded: "),
        std::string("[METER-DATA] skill names builtin: "),
        std::string("[METER-DATA] buff templates builtin: ")})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(ReferenceDataTest, WithoutARoamingFolderNoOverrideIsRead) {
  write("boss_ids.json", R"({"boss_ids": [5]})");
  fake.paths.roaming = std::nullopt;
  EXPECT_EQ(load_reference_tables().boss_whitelist, defaults.tables.boss_whitelist);
}

TEST_F(ReferenceDataTest, AStoreStartsWithTheTablesAndItsCountersAtZero) {
  write("healing_skill_code.json", R"({"31": {}})");
  auto store = new_meter_store();
  EXPECT_TRUE(store->reference.healing_skill_codes.contains(31));
  EXPECT_EQ(store->reference.npc_names, defaults.tables.npc_names);
  EXPECT_EQ(store->records_seen + store->records_counted + store->damage_sum, 0u);
  EXPECT_EQ(store->with_state([](const CombatState& s) { return s.max_player_count; }), 10u);
}

TEST(CodeKey, TakesUnsignedDecimalsWithOnePlusSign) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"0", 0},
      {"17100000", 17100000},
      {"+12", 12},
      {"007", 7},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"1.0", std::nullopt},
      {"x1", std::nullopt},
      {"00000000000000000001", 1},
  };
  for (const auto& [key, expected] : cases)
    EXPECT_EQ(code_from_key(key), expected) << key;
}

} // namespace
} // namespace qnvx::meter
